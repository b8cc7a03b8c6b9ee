#include "help/voruravengine.h"

#include "app/globals.h"
#include "app/window1.h"
#include "help/voruravviewer.h"

#include <QDir>

VorUravEngine::VorUravEngine()
{
    // Reading the main window's place is its first use: it is created, and
    // its start-up runs, here.
    Window1 *window = Window1::instance();
    mWindowRect = QRect(0, 0, 800, 400);
    mWindowRect.moveTop(window->y() + 80);
    mWindowRect.moveLeft(window->x() + 80);
    mHelpFolder = Globals::appHelpFolder;
    mHomePage = QDir(mHelpFolder).filePath(QStringLiteral("ZEV900Utility.html"));
    mTitle = QStringLiteral("ZEV900 Utility Help");
}

void VorUravEngine::Run(const QString &page)
{
    VorUravViewer::closeOpenViewer();
    auto *viewer = new VorUravViewer(mTitle, mHomePage);
    viewer->setGeometry(mWindowRect);
    viewer->show();
    viewer->openPage(page);
}
