#pragma once

#include <QString>

#include <sys/types.h>

// An X server of the test's own (Xvfb) for the few tests that need a real
// keyboard path: key presses that go through the X server and Qt's X11 key
// mapper, as a user's keys do, and keyboard layouts switched per test.
//
// Started before QApplication exists (so the test's QApplication can be
// made on it), it picks a free display number itself (-displayfd), accepts
// no TCP connections, and is ended by its destructor.
//
//     XvfbServer server;
//     if (!server.start())  ... server.errorString()
//     qputenv("DISPLAY", server.display().toLocal8Bit());
//     qputenv("QT_QPA_PLATFORM", "xcb");
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb and waits (at most timeoutMs) until it accepts clients.
    bool start(int timeoutMs = 10000);
    // ":N"; empty before start().
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};
