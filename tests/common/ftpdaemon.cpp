/*
 * Shared start-up for the system FTP daemons. A free loopback port is found by binding a throwaway
 * QTcpServer, and the caller's Arguments callback turns that port into a command line. The process
 * is then launched and probed until it sends a 220 greeting. Because the port is released before
 * the daemon binds it, start() makes up to three attempts and calls the caller's stop between
 * them. drawPassivePorts picks one of ten 1000-port blocks at random on each call.
 */
#include "ftpdaemon.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kPassiveLow = 20000;
constexpr int kPassiveBlocks = 10;
constexpr int kPassiveBlockSize = 1000;
constexpr int kStartAttempts = 3;

quint16 freePort()
{
    // Port 0 asks the system for any free port. The probe closes on return, so the port is likely
    // but not certain to stay free; a result of 0 signals failure.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool waitForGreeting(QProcess &process, const QString &name, quint16 port, int timeoutMs, QByteArray *output,
                     QString *errorText)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A daemon that exited, for example because its port was taken, is reported with whatever
        // it printed, and start() then tries again.
        if (process.state() != QProcess::Running) {
            process.waitForFinished(100);
            *output += process.readAll();
            *errorText = name + QStringLiteral(" did not come up: ") + QString::fromLocal8Bit(*output).trimmed();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            QByteArray greeting;
            // Reads until one full line arrives or the deadline passes. Each wait is clamped to
            // 1..1000 ms so that it never outruns the overall deadline.
            while (!greeting.contains('\n') && !deadline.hasExpired()
                   && probe.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000)))))
                greeting += probe.readAll();
            if (greeting.startsWith("220"))
                return true;
            *errorText = name + QStringLiteral(" greeted with: ") + QString::fromLocal8Bit(greeting).trimmed();
            return false;
        }
        // The connection was refused, so the daemon may not be listening yet. This pauses 50 ms,
        // which also lets an exit be noticed, and then probes again.
        process.waitForFinished(50);
    }
    *errorText = name + QStringLiteral(" did not answer on port %1 in time").arg(port);
    return false;
}

} // namespace

namespace FtpDaemon {

PassivePorts drawPassivePorts()
{
    // Example: bounded(10) returning 3 gives first 23000 and last 23999; together the blocks span
    // 20000..29999.
    const int first = kPassiveLow + int(QRandomGenerator::global()->bounded(kPassiveBlocks)) * kPassiveBlockSize;
    return {first, first + kPassiveBlockSize - 1};
}

bool start(QProcess &process, const QString &name, const QString &program, const Arguments &arguments,
           const std::function<void()> &stop, int timeoutMs, quint16 *port, QByteArray *output,
           QString *errorText)
{
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const quint16 candidate = freePort();
        if (candidate == 0) {
            *errorText = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        QStringList commandLine;
        if (!arguments(candidate, &commandLine, errorText))
            return false;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // This runs in the child before exec. setsid gives it a session and process group of its
        // own, and PR_SET_PDEATHSIG sends it SIGTERM when the parent dies.
        process.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        process.start(program, commandLine);
        // A failure to launch is not a port clash, so it ends the attempts at once.
        if (!process.waitForStarted(timeoutMs)) {
            *errorText = name + QStringLiteral(" could not be started: ") + process.errorString();
            return false;
        }
        *port = candidate;
        if (waitForGreeting(process, name, candidate, timeoutMs, output, errorText))
            return true;
        // The caller's stop ends this daemon before the next port is tried; after the last
        // attempt, the greeting's reason remains in *errorText.
        stop();
    }
    return false;
}

} // namespace FtpDaemon
