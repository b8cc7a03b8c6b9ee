/*
 * Runs pyftpdlib through a Python script as a child process. The knobs only fill fields; start()
 * turns them into command-line options, launches the interpreter and reads the first stdout line,
 * which must be "PORT <n>". Standard error is the server's log: stop() and log() collect it into
 * mLog, and commandsReceived searches it. start() first stops any previous run, and stop() resets
 * the port to 0.
 */
#include "ftpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString serverScript()
{
    // ZEV_TEST_SOURCE_DIR is a string macro joined to the path by literal concatenation.
    return QStringLiteral(ZEV_TEST_SOURCE_DIR "/common/ftpserver.py");
}

// Debian's interpreter by its full path: another python3 earlier on PATH
// may lack pyftpdlib.
QString interpreter()
{
    return QStringLiteral("/usr/bin/python3");
}

} // namespace

FtpServerProcess::FtpServerProcess(const QString &rootFolder)
    : mRoot(QDir(rootFolder).absolutePath())
{
}

FtpServerProcess::~FtpServerProcess()
{
    stop();
}

void FtpServerProcess::addUser(const QString &name, const QString &password)
{
    mUsers.append(name + QLatin1Char(':') + password);
}

QString FtpServerProcess::logOnUser() const
{
    // Only the first account is used, split at its first colon. Example: "bob:a:b" gives user
    // "bob" and password "a:b".
    return mUsers.isEmpty() ? QStringLiteral("anonymous") : mUsers.first().section(QLatin1Char(':'), 0, 0);
}

QString FtpServerProcess::logOnPassword() const
{
    return mUsers.isEmpty() ? QStringLiteral("zev@example.invalid") : mUsers.first().section(QLatin1Char(':'), 1);
}

void FtpServerProcess::setTls(const QString &certificateFile, const QString &keyFile)
{
    mTlsCertificate = certificateFile;
    mTlsKey = keyFile;
}

void FtpServerProcess::setDataTls(const QString &certificateFile, const QString &keyFile)
{
    mDataTlsCertificate = certificateFile;
    mDataTlsKey = keyFile;
}

bool FtpServerProcess::start(int timeoutMs)
{
    // Restarting discards the previous run's log and reason.
    stop();
    mError.clear();
    mLog.clear();
    QStringList arguments{serverScript(), QStringLiteral("--root"), mRoot};
    if (mThrottle > 0)
        arguments << QStringLiteral("--throttle") << QString::number(mThrottle);
    for (const QString &name : mExtraNames)
        arguments << QStringLiteral("--extra-name") << name;
    if (!mAnonymous)
        arguments << QStringLiteral("--no-anonymous");
    for (const QString &user : mUsers)
        arguments << QStringLiteral("--user") << user;
    for (const QString &folder : mReadOnly)
        arguments << QStringLiteral("--read-only") << folder;
    // The key is passed only together with a certificate, so setTls with an empty certificate
    // leaves TLS off.
    if (!mTlsCertificate.isEmpty())
        arguments << QStringLiteral("--tls-cert") << mTlsCertificate << QStringLiteral("--tls-key") << mTlsKey;
    if (mEarlyDataHandshake)
        arguments << QStringLiteral("--early-data-handshake");
    if (!mDataTlsCertificate.isEmpty())
        arguments << QStringLiteral("--data-tls-cert") << mDataTlsCertificate << QStringLiteral("--data-tls-key")
                  << mDataTlsKey;
    // Stdout carries only the port line, while stderr stays separate as the log.
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.start(interpreter(), arguments);
    if (!mProcess.waitForStarted(timeoutMs)) {
        mError = QStringLiteral("the FTP server could not be started: ") + mProcess.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    // Waits for one whole line on stdout in slices of at most 100 ms, failing if the deadline
    // passes or the interpreter exits first. Stderr is gathered so the reason can be reported.
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || mProcess.state() != QProcess::Running) {
            mLog += mProcess.readAllStandardError();
            mError = QStringLiteral("the FTP server did not come up: ") + QString::fromUtf8(mLog);
            stop();
            return false;
        }
        mProcess.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
        output += mProcess.readAllStandardOutput();
    }
    // Example: "PORT 41235\n" yields port 41235; any other first line, or "PORT 0", is a failure
    // that carries that line.
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    bool ok = false;
    if (line.startsWith("PORT "))
        mPort = quint16(line.mid(5).toUInt(&ok));
    if (!ok || mPort == 0) {
        mError = QStringLiteral("the FTP server said: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    return true;
}

void FtpServerProcess::stop()
{
    if (mProcess.state() != QProcess::NotRunning) {
        // Closing its input ends the server; a kill is the fall-back.
        mProcess.closeWriteChannel();
        // Allows up to 6 s in all: 3 s for a clean exit, then 3 s more after the kill.
        if (!mProcess.waitForFinished(3000)) {
            mProcess.kill();
            mProcess.waitForFinished(3000);
        }
    }
    // Stderr is drained even after the exit, which keeps the last log lines for failure messages.
    if (mProcess.isOpen())
        mLog += mProcess.readAllStandardError();
    // Zeroing the port lets port() and url() show that no server is listening.
    mPort = 0;
}

bool FtpServerProcess::isRunning() const
{
    return mProcess.state() == QProcess::Running;
}

QUrl FtpServerProcess::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(host());
    url.setPort(mPort);
    return url;
}

QString FtpServerProcess::log()
{
    if (mProcess.isOpen())
        mLog += mProcess.readAllStandardError();
    return QString::fromUtf8(mLog);
}

int FtpServerProcess::commandsReceived(const QString &verb)
{
    // pyftpdlib's line for a command: "<address>:<port>-[<user>] <verb>
    // [<argument>] <reply code>".
    const QRegularExpression command(QStringLiteral("\\] ") + QRegularExpression::escape(verb)
                                     + QStringLiteral(" (.* )?\\d{3}( |$)"));
    return int(log().split(QLatin1Char('\n')).filter(command).size());
}

bool FtpServerProcess::prepareCurl()
{
    // Both spellings of each proxy variable are cleared, since either may be set; the return value
    // only checks PATH for curl.
    for (const char *name : {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    return !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty();
}
