#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

// An X server of the test's own (Xvfb) for the few tests that need a real
// keyboard path: key presses that go through the X server and Qt's X11 key
// mapper, as a user's keys do, and keyboard layouts switched per test; and,
// on request, a window manager on it (openbox), for the tests of where
// windows stand once a real window manager has framed them.
//
// Started before QApplication exists (so the test's QApplication can be
// made on it), it picks a free display number itself (-displayfd), accepts
// no TCP connections, and is ended by its destructor, the window manager
// first.
//
//     XvfbServer server;
//     if (!server.serveThisProcess(XvfbServer::WindowManager::None))
//         return 1;
//     QApplication app(argc, argv);
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    enum class WindowManager { None, Openbox };
    // What a test's main() does before its application object exists:
    // starts the server (and the window manager when asked), and points
    // this process's X11 platform at it. False, with the reason on standard
    // error, when either cannot be started.
    bool serveThisProcess(WindowManager windowManager);

    // Starts Xvfb and waits (at most timeoutMs) until it accepts clients.
    bool start(int timeoutMs = 10000);
    // Starts openbox on the display, with a configuration of the test's
    // own (a window's title bar drags it; a new window takes the focus),
    // and waits (at most timeoutMs) until it manages the screen. Only after
    // start().
    bool startWindowManager(int timeoutMs = 10000);
    // Runs an X client (setxkbmap, xdotool, xwininfo) on the display that
    // DISPLAY names, waiting at most ten seconds; false, with its output in
    // errorText, when it fails. Its output (both channels) goes to output
    // when that is given.
    static bool runClient(const QString &program, const QStringList &arguments, QString *errorText,
                          QString *output = nullptr);
    // ":N"; empty before start().
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

private:
    pid_t m_pid = -1;
    pid_t m_windowManager = -1;
    // The window manager's configuration and its ready mark.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_display;
    QString m_error;
};
