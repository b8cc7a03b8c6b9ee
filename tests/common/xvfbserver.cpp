#include "xvfbserver.h"

#include <QFile>
#include <QtGlobal>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The window manager's configuration: only what the tests rely on, so that
// the system's own configuration plays no part. A press on the title bar
// raises and focuses, a drag there moves the window, a new window takes
// the focus, and no edge holds a dragged window back.
constexpr char kOpenboxConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// In a child: standard input, output and error go to /dev/null.
void silenceChild()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
}

// Ends a child of ours: SIGTERM, then SIGKILL for one that has not ended
// within two seconds.
void stopChild(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

XvfbServer::~XvfbServer()
{
    // The window manager first: it is a client of the server.
    stopChild(m_windowManager);
    stopChild(m_pid);
}

bool XvfbServer::serveThisProcess(WindowManager windowManager)
{
    if (!start() || (windowManager == WindowManager::Openbox && !startWindowManager())) {
        std::fprintf(stderr, "%s\n", qPrintable(m_error));
        return false;
    }
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    return true;
}

bool XvfbServer::start(int timeoutMs)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_error = systemError("cannot make a pipe");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = systemError("cannot fork");
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (pid == 0) {
        // The child: the write end becomes descriptor 3 (without
        // close-on-exec), where Xvfb writes its display number once it
        // accepts clients. Its messages go nowhere.
        if (ready[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(ready[1], 3);
        silenceChild();
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    m_pid = pid;
    ::close(ready[1]);

    QByteArray number;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!number.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd descriptor{ready[0], POLLIN, 0};
        if (::poll(&descriptor, 1, int(left.count())) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // Xvfb ended (not installed, or it failed) without a number.
        number.append(buffer, int(n));
    }
    ::close(ready[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start (scripts/setup.sh installs it)");
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool XvfbServer::startWindowManager(int timeoutMs)
{
    if (m_display.isEmpty() || m_windowManager > 0) {
        m_error = QStringLiteral("the window manager starts once, after the X server");
        return false;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    const QString config = m_folder->filePath(QStringLiteral("rc.xml"));
    const QString mark = m_folder->filePath(QStringLiteral("managing"));
    QFile file(config);
    if (!m_folder->isValid() || !file.open(QIODevice::WriteOnly) || file.write(kOpenboxConfig) < 0 || !file.flush()) {
        m_error = QStringLiteral("cannot write the window manager's configuration in %1").arg(m_folder->path());
        return false;
    }
    file.close();

    // Everything the child needs is made before the fork.
    const QByteArray display = m_display.toLocal8Bit();
    const QByteArray configPath = QFile::encodeName(config);
    // openbox runs its --startup command once it manages the screen; the
    // command is split like a shell's words, and the temporary folder's
    // path holds no space or quote.
    const QByteArray startup = "touch " + QFile::encodeName(mark);
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = systemError("cannot fork");
        return false;
    }
    if (pid == 0) {
        ::setenv("DISPLAY", display.constData(), 1);
        silenceChild();
        ::execlp("openbox", "openbox", "--sm-disable", "--config-file", configPath.constData(), "--startup",
                 startup.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    m_windowManager = pid;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!QFile::exists(mark)) {
        if (Clock::now() >= deadline || ::waitpid(pid, nullptr, WNOHANG) == pid) {
            m_error = QStringLiteral("openbox did not start (scripts/setup.sh installs it)");
            if (::waitpid(pid, nullptr, WNOHANG) == 0)
                stopChild(pid);
            m_windowManager = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool XvfbServer::runClient(const QString &program, const QStringList &arguments, QString *errorText, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *errorText = QStringLiteral("%1 %2 failed: %3 %4")
                         .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(), text);
        return false;
    }
    return true;
}
