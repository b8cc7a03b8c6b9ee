#include "app/app.h"

#include "app/appftphost.h"
#include "app/appftplog.h"
#include "app/window1.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"

#include <QDir>
#include <QIcon>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ZEV Utility"));
    setApplicationVersion(QStringLiteral(ZEV_VERSION));
    FileTypes1::_Initialize();
}

void App::Event_Open()
{
    Globals::appHelpFolder = QDir(applicationDirPath()).filePath(QStringLiteral("Help"));
    setWindowIcon(QIcon(QDir(Globals::appHelpFolder).filePath(QStringLiteral("icon-48.png"))));
    // The engine places the first help window by the main window's frame
    // corner (pos()), the kind of position it gives the help window; the
    // main window is made here, running its start-up.
    const QPoint mainWindowAt = Window1::instance()->pos();
    static VorUravEngine engine(Globals::appHelpFolder, mainWindowAt);
    VorUravGlobals::setVorUrav(&engine);
    FTPLogSink::setDefaultSink(&AppFTPLog::instance());
    FTP::setHost(&AppFTPHost::instance());
}

int App::run()
{
    Event_Open();
    Window1 *window = Window1::instance();
    switch (window->startupResult()) {
    case Window1::StartupResult::QuitNow:
        return window->startupExitCode();
    case Window1::StartupResult::QuitLater:
        return exec();
    case Window1::StartupResult::Running:
        break;
    }
    window->show();
    return exec();
}
