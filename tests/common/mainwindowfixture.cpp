/*
 * Starts, restarts and discards the program's main window for tests and resets the shared state
 * between them. startMainWindow writes a preferences file and hands over to restartMainWindow,
 * which discards any earlier window before making a new one. connectSimulator uses either the
 * window's serial port or one the caller owns.
 */
#include "mainwindowfixture.h"

#include "foundation/activitylog.h"
#include "app/easyprefs.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "app/window1.h"
#include "device/devicelink.h"
#include "device/radiostate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSerialPort>
#include <QTabWidget>
#include <QStandardPaths>

namespace ZevTest {

QStringList logLines(Window1 *window)
{
    QStringList lines;
    // Empty lines are dropped, and mid(9) removes the first nine characters of each line, the time
    // stamp.
    const QStringList raw = window->StatusField()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : raw)
        lines.append(line.mid(9));
    return lines;
}

QString prefsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/.ZEVUtilPrefs");
}

void discardMainWindow()
{
    if (Window1::exists()) {
        // Closing would save the preferences; a test that wants them saved
        // calls close() itself first.
        Window1 *window = Window1::instance();
        window->mStartup = true;
        Window1::destroyInstance();
    }
    // These resets run whether or not a window existed, so a test that used the device link
    // without a window also leaves nothing behind.
    Globals::reset();
    EasyPrefs::Reset();
    DeviceLink::reset();
    RadioState::reset();
}

Window1 *startMainWindow(const QList<QPair<QString, QString>> &prefs)
{
    // The configuration folder may not exist yet in a fresh test environment.
    QDir().mkpath(QFileInfo(prefsFilePath()).path());
    QFile file(prefsFilePath());
    // Each preference takes two lines, name then value; when the file cannot be opened, the window
    // starts on whatever file stood there.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QByteArray contents("First\n1\n");
        for (const auto &pair : prefs)
            contents += pair.first.toUtf8() + '\n' + pair.second.toUtf8() + '\n';
        file.write(contents);
        file.close();
    }
    return restartMainWindow();
}

Window1 *restartMainWindow()
{
    discardMainWindow();
    // Version, file types and help folder are set before instance(), which creates the window.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEV_VERSION));
    FileTypes1::_Initialize();
    Globals::appHelpFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
    return Window1::instance();
}

bool connectSimulator(const QString &devicePath, bool withMainWindow, std::unique_ptr<QSerialPort> &ownPort,
                      Window1 **window, QString *errorText)
{
    *window = nullptr;
    if (withMainWindow) {
        *window = startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), devicePath}});
        // The port is opened by the window's start-up from the PortCheck and PortField preferences
        // passed above.
        if (!(*window)->Serial1()->isOpen()) {
            *errorText = QStringLiteral("the main window did not open ") + devicePath;
            return false;
        }
        (*window)->TabPanel1()->setCurrentIndex(3);
        DeviceLink::reset();
        return true;
    }
    ownPort = std::make_unique<QSerialPort>();
    ownPort->setPortName(devicePath);
    // A failure of either step is reported with the port's own error text; the port stays in
    // ownPort.
    if (!ownPort->open(QIODevice::ReadWrite) || !ownPort->setBaudRate(38400)) {
        *errorText = ownPort->errorString();
        return false;
    }
    DeviceLink::reset();
    // The device link gets a raw pointer, so the caller must keep ownPort alive for as long as the
    // link uses it.
    DeviceLink::setPort(ownPort.get());
    return true;
}

} // namespace ZevTest
