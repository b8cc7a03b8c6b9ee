/*
 * Runs the FTP server as a child process for the tests. start checks that the program is unpacked
 * and that the test runs as root, opens the served folder, writes a one-account password database
 * and then launches the server through FtpDaemon::start, with the preload library and the log path
 * in its environment. Its pid file, account files and log live in the temporary run folder. stop
 * kills the server's whole process group; log joins the preload's log file with the captured
 * output, and commandsReceived counts command lines in that text.
 */
#include "pureftpdserver.h"

#include "ftpdaemon.h"
#include "vsftpdserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// Applies to each wait in runTool separately: start, finish, and the wait after a kill.
constexpr int kToolTimeoutMs = 10000;

// Runs a short tool with input on its standard input; its output, or a
// reason in *errorText.
bool runTool(const QString &program, const QStringList &arguments, const QByteArray &input, QByteArray *output,
             QString *errorText)
{
    QProcess process;
    // Merged so that the failure text also holds what the tool wrote to its error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        *errorText = program + QStringLiteral(" could not be started: ") + process.errorString();
        return false;
    }
    process.write(input);
    // Closing the write channel gives the tool end of input, which a tool reading its standard
    // input waits for.
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // A timeout, a crash and a nonzero exit all end here; the output is read after the kill,
        // so the reason holds what the tool printed.
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        *errorText = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    *output = process.readAll();
    return true;
}

} // namespace

QString PureFtpdProcess::unavailable()
{
    // Only checks that the program file is executable; root and the account are checked in start
    // and writeAccountDatabase.
    if (!QFileInfo(program()).isExecutable())
        return QStringLiteral("pure-ftpd is not unpacked in ") + folder()
               + QStringLiteral(": scripts/setup.sh --tests unpacks it there");
    return QString();
}

QString PureFtpdProcess::sessionAccount()
{
    // Both servers' sessions run under the same system account.
    return VsftpdProcess::sessionAccount();
}

// Made absolute because it goes into the account line and into setPermissions whatever the working
// folder is.
PureFtpdProcess::PureFtpdProcess(const QString &rootFolder)
    : mRoot(QDir(rootFolder).absolutePath())
{
}

PureFtpdProcess::~PureFtpdProcess()
{
    // Kills the listener's group, so no session outlives the object.
    stop();
}

void PureFtpdProcess::setAccount(const QString &name, const QString &password)
{
    mUser = name;
    mPassword = password;
}

void PureFtpdProcess::setTls(const QString &certificateFile, const QString &keyFile)
{
    mTlsCertificate = certificateFile;
    mTlsKey = keyFile;
}

bool PureFtpdProcess::writeAccountDatabase(QString *errorText)
{
    // The virtual account borrows this system account's user and group ids.
    const passwd *account = ::getpwnam(sessionAccount().toLocal8Bit().constData());
    if (!account) {
        *errorText = QStringLiteral("the account \"") + sessionAccount()
                     + QStringLiteral("\" that the vsftpd package makes is missing.");
        return false;
    }
    // A SHA-512 crypt() hash: the hash pure-pw makes by default costs
    // seconds for every log-on.
    QByteArray hash;
    // The password is sent on standard input followed by a newline, so it never appears on the
    // tool's command line.
    if (!runTool(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")},
                 mPassword.toUtf8() + '\n', &hash, errorText))
        return false;
    // name:hash:uid:gid:gecos:home; "/./" in the home chroots the session
    // into what stands before it.
    const QByteArray line = mUser.toUtf8() + ':' + hash.trimmed() + ':' + QByteArray::number(account->pw_uid) + ':'
                            + QByteArray::number(account->pw_gid) + "::" + QFile::encodeName(mRoot) + "/./\n";
    // Rewritten in the run folder on each start.
    QFile accounts(runFile(QStringLiteral("pureftpd.passwd")));
    // A short write counts as failure, as does a failed open.
    if (!accounts.open(QIODevice::WriteOnly) || accounts.write(line) != line.size()) {
        *errorText = QStringLiteral("cannot write the pure-ftpd accounts: ") + accounts.errorString();
        return false;
    }
    // Closed before the tool reads it, so that all of the line is on disk.
    accounts.close();
    QByteArray ignored;
    // Builds from the text file the database that --login names in commandLine.
    return runTool(folder() + QStringLiteral("/usr/bin/pure-pw"),
                   {QStringLiteral("mkdb"), runFile(QStringLiteral("pureftpd.pdb")), QStringLiteral("-f"),
                    accounts.fileName()},
                   QByteArray(), &ignored, errorText);
}

QStringList PureFtpdProcess::commandLine(quint16 port) const
{
    // Called for each command line, so each start gets whatever range FtpDaemon draws then.
    const FtpDaemon::PassivePorts passive = FtpDaemon::drawPassivePorts();
    QStringList arguments{
        // One listener in the foreground on 127.0.0.1 only.
        QStringLiteral("--bind"), QStringLiteral("127.0.0.1,%1").arg(port),
        QStringLiteral("--pidfile"), runFile(QStringLiteral("pure-ftpd.pid")),
        // The virtual account only, chrooted; no anonymous log-on, whose
        // folder would be the system account's home.
        QStringLiteral("--login"), QStringLiteral("puredb:") + runFile(QStringLiteral("pureftpd.pdb")),
        QStringLiteral("--noanonymous"), QStringLiteral("--chrooteveryone"),
        // The session account is a system account, whose user id is low.
        QStringLiteral("--minuid"), QStringLiteral("1"),
        QStringLiteral("--passiveportrange"), QStringLiteral("%1:%2").arg(passive.first).arg(passive.last),
        QStringLiteral("--dontresolve"),
        // Every command in the log.
        QStringLiteral("--verboselog"),
    };
    // TLS is offered only when setTls gave a certificate; the key is joined to it with a comma in
    // one argument.
    if (!mTlsCertificate.isEmpty()) {
        // 1: TLS offered, plain sessions still allowed.
        arguments << QStringLiteral("--tls") << QStringLiteral("1") << QStringLiteral("--certfile")
                  << mTlsCertificate + QLatin1Char(',') + mTlsKey;
    }
    return arguments;
}

bool PureFtpdProcess::start(int timeoutMs)
{
    // Stopping first lets a second start replace a running server; output and error from the
    // earlier run are cleared.
    stop();
    mError.clear();
    mOutput.clear();
    mError = unavailable();
    if (!mError.isEmpty())
        return false;
    // The effective user id is what chroot and the switch of account require.
    if (::geteuid() != 0) {
        mError = QStringLiteral("pure-ftpd needs root to chroot its sessions into the served folder; run the tests "
                                "as root.");
        return false;
    }
    // QTemporaryDir may have failed to make its folder, and every run file lives there.
    if (!mRunFolder.isValid()) {
        mError = QStringLiteral("no temporary folder for the pure-ftpd configuration");
        return false;
    }
    // The sessions, running as the account, list the served folder.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Sets mode 0755 on the served folder itself only, not on what lies below it.
    if (!QFile::setPermissions(mRoot, open)) {
        mError = QStringLiteral("cannot open the served folder to the account ") + sessionAccount();
        return false;
    }
    if (!writeAccountDatabase(&mError))
        return false;

    // The system environment plus two variables; the log path is the same file that log() reads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZEV_PUREFTPD_PRELOAD));
    environment.insert(QStringLiteral("ZEV_PUREFTPD_LOG"), runFile(QStringLiteral("pure-ftpd.log")));
    mProcess.setProcessEnvironment(environment);
    // FtpDaemon::start builds the arguments for the port it picks through the first lambda, calls
    // stop as its cleanup, and fills the port, output and error members.
    return FtpDaemon::start(
        mProcess, QStringLiteral("pure-ftpd"), program(),
        [this](quint16 port, QStringList *arguments, QString *) {
            *arguments = commandLine(port);
            return true;
        },
        [this] { stop(); }, timeoutMs, &mPort, &mOutput, &mError);
}

void PureFtpdProcess::stop()
{
    // Read before the state check, so a process that has ended gives no group to signal.
    const qint64 leader = mProcess.processId();
    if (mProcess.state() != QProcess::NotRunning && leader > 0) {
        // The listener's group: its sessions stay in it.
        ::kill(-pid_t(leader), SIGKILL);
        mProcess.waitForFinished(3000);
    }
    // Appended, so the output stays available to log() after the process has gone.
    if (mProcess.isOpen())
        mOutput += mProcess.readAll();
    // 0 is what port() reports while nothing is listening.
    mPort = 0;
}

bool PureFtpdProcess::isRunning() const
{
    return mProcess.state() == QProcess::Running;
}

QString PureFtpdProcess::log()
{
    // Output is collected into mOutput on each call, so none is lost between calls; the log file
    // is read whole again each time.
    if (mProcess.isOpen())
        mOutput += mProcess.readAll();
    QFile file(runFile(QStringLiteral("pure-ftpd.log")));
    const QByteArray logged = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return QString::fromLocal8Bit(logged + mOutput);
}

int PureFtpdProcess::commandsReceived(const QString &verb)
{
    // With --verboselog: "(<account>@<address>) [DEBUG] Command [<verb in
    // lower case>] [<argument>]"
    const QRegularExpression command(QStringLiteral("\\[DEBUG\\] Command \\[")
                                     + QRegularExpression::escape(verb.toLower()) + QStringLiteral("\\] \\["));
    // Counts lines of the log file and the captured output together.
    return int(log().split(QLatin1Char('\n')).filter(command).size());
}
