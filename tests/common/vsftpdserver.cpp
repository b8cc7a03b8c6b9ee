#include "vsftpdserver.h"

#include "ftpdaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

VsftpdProcess::VsftpdProcess(const QString &rootFolder)
    : mRoot(QDir(rootFolder).absolutePath())
{
}

VsftpdProcess::~VsftpdProcess()
{
    stop();
}

void VsftpdProcess::setTls(const QString &certificateFile, const QString &keyFile)
{
    mTlsCertificate = certificateFile;
    mTlsKey = keyFile;
}

bool VsftpdProcess::writeConfiguration(quint16 port, QString *errorText)
{
    const FtpDaemon::PassivePorts passive = FtpDaemon::drawPassivePorts();
    QStringList lines{
        // One listener in the foreground on 127.0.0.1 only.
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(port),
        QStringLiteral("background=NO"),
        // Anonymous sessions only, chrooted into the served folder as the
        // package's anonymous account; no PAM, no system account logs on.
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("ftp_username=") + sessionAccount(),
        QStringLiteral("anon_root=") + mRoot,
        QStringLiteral("no_anon_password=NO"),
        QStringLiteral("anon_world_readable_only=NO"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_umask=022"),
        // The empty folder the unprivileged parts chroot into, instead of
        // the system-wide /var/run/vsftpd/empty.
        QStringLiteral("secure_chroot_dir=") + mRunFolder.filePath(QStringLiteral("empty")),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_min_port=%1").arg(passive.first),
        QStringLiteral("pasv_max_port=%1").arg(passive.last),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("dirmessage_enable=NO"),
        QStringLiteral("syslog_enable=NO"),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("xferlog_std_format=NO"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("vsftpd_log_file=") + mRunFolder.filePath(QStringLiteral("vsftpd.log")),
        QStringLiteral("anon_max_rate=%1").arg(mMaxRate),
        QStringLiteral("delete_failed_uploads=") + (mDeleteFailedUploads ? QStringLiteral("YES") : QStringLiteral("NO")),
    };
    if (mIdleSessionTimeout > 0)
        lines << QStringLiteral("idle_session_timeout=%1").arg(mIdleSessionTimeout);
    if (!mTlsCertificate.isEmpty()) {
        lines << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
              << QStringLiteral("force_anon_logins_ssl=NO") << QStringLiteral("force_anon_data_ssl=NO")
              << QStringLiteral("rsa_cert_file=") + mTlsCertificate
              << QStringLiteral("rsa_private_key_file=") + mTlsKey
              // As by default: a data connection must resume the control
              // connection's TLS session.
              << QStringLiteral("require_ssl_reuse=YES")
              // The built-in default names a cipher current OpenSSL no
              // longer offers.
              << QStringLiteral("ssl_ciphers=HIGH");
    }
    QFile file(mRunFolder.filePath(QStringLiteral("vsftpd.conf")));
    const QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        *errorText = QStringLiteral("cannot write the vsftpd configuration: ") + file.errorString();
        return false;
    }
    return true;
}

bool VsftpdProcess::start(int timeoutMs)
{
    stop();
    mError.clear();
    mOutput.clear();
    if (!QFileInfo(program()).isExecutable()) {
        mError = program() + QStringLiteral(" is missing: scripts/setup.sh installs the vsftpd package.");
        return false;
    }
    if (::geteuid() != 0) {
        mError = QStringLiteral("vsftpd needs root to chroot its sessions into the served folder; run the tests as "
                                "root.");
        return false;
    }
    const passwd *account = ::getpwnam(sessionAccount().toLocal8Bit().constData());
    // vsftpd changes into the account's home folder before its chroot.
    if (!account || !QFileInfo(QString::fromLocal8Bit(account->pw_dir)).isDir()) {
        mError = QStringLiteral("the account \"") + sessionAccount()
                 + QStringLiteral("\" that the vsftpd package makes, or its home folder, is missing.");
        return false;
    }
    if (!mRunFolder.isValid() || !QDir(mRunFolder.path()).mkpath(QStringLiteral("empty"))) {
        mError = QStringLiteral("no temporary folder for the vsftpd configuration");
        return false;
    }
    // The sessions, running as the account, list the served folder and
    // pass through the run folder's empty one.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(mRoot, open) || !QFile::setPermissions(mRunFolder.path(), open)
        || !QFile::setPermissions(mRunFolder.filePath(QStringLiteral("empty")), open)) {
        mError = QStringLiteral("cannot open the served folder to the account ") + sessionAccount();
        return false;
    }

    return FtpDaemon::start(
        mProcess, QStringLiteral("vsftpd"), program(),
        [this](quint16 port, QStringList *arguments, QString *errorText) {
            *arguments = {mRunFolder.filePath(QStringLiteral("vsftpd.conf"))};
            return writeConfiguration(port, errorText);
        },
        [this] { stop(); }, timeoutMs, &mPort, &mOutput, &mError);
}

void VsftpdProcess::stop()
{
    const qint64 leader = mProcess.processId();
    if (mProcess.state() != QProcess::NotRunning && leader > 0) {
        // The listener and every process it started: a logged-on session
        // runs in a process group of its own, so the listener's group is
        // not all of them.
        const QList<pid_t> run = stopProcessTree(pid_t(leader));
        for (pid_t process : run)
            ::kill(process, SIGKILL);
        mProcess.waitForFinished(3000);
    }
    if (mProcess.isOpen())
        mOutput += mProcess.readAll();
    mPort = 0;
}

QList<pid_t> VsftpdProcess::stopProcessTree(pid_t root)
{
    // Each process is stopped as it is found, so that none can start
    // another behind the walk's back; the walk is over once every process
    // found has stopped and a last look at the parents finds no new one.
    QList<pid_t> found{root};
    ::kill(root, SIGSTOP);
    QDeadlineTimer deadline(3000);
    for (;;) {
        bool grown = false;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool number = false;
            const pid_t process = pid_t(entry.toInt(&number));
            if (!number || found.contains(process))
                continue;
            const ProcessState state = processState(process);
            if (found.contains(state.parent)) {
                found.append(process);
                ::kill(process, SIGSTOP);
                grown = true;
            }
        }
        const bool allStopped = std::all_of(found.cbegin(), found.cend(), [](pid_t process) {
            const char state = processState(process).state;
            // Gone, a zombie, or stopped.
            return state == 0 || state == 'Z' || state == 'X' || state == 'T' || state == 't';
        });
        if ((!grown && allStopped) || deadline.hasExpired())
            return found;
        QThread::msleep(1);
    }
}

VsftpdProcess::ProcessState VsftpdProcess::processState(pid_t process)
{
    // "pid (name) state ppid ...": the name may hold blanks and brackets,
    // so the fields are read after its last closing bracket.
    QFile file(QStringLiteral("/proc/%1/stat").arg(process));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return {};
    return {fields.at(0).at(0), pid_t(fields.at(1).toInt())};
}

bool VsftpdProcess::isRunning() const
{
    return mProcess.state() == QProcess::Running;
}

bool VsftpdProcess::openForWriting(const QString &path, QString *errorText)
{
    const passwd *account = ::getpwnam(sessionAccount().toLocal8Bit().constData());
    if (!account) {
        *errorText = QStringLiteral("no account ") + sessionAccount();
        return false;
    }
    QStringList paths{path};
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString &entry : std::as_const(paths)) {
        // A link is handed over itself, never what it points at.
        if (::lchown(QFile::encodeName(entry).constData(), account->pw_uid, account->pw_gid) != 0) {
            *errorText = QStringLiteral("cannot hand ") + entry + QStringLiteral(" to ") + sessionAccount();
            return false;
        }
    }
    return true;
}

QString VsftpdProcess::log()
{
    if (mProcess.isOpen())
        mOutput += mProcess.readAll();
    QFile file(mRunFolder.filePath(QStringLiteral("vsftpd.log")));
    const QByteArray logged = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return QString::fromLocal8Bit(logged + mOutput);
}

int VsftpdProcess::commandsReceived(const QString &verb)
{
    // With log_ftp_protocol: FTP command: Client "<address>", "<command line>"
    const QRegularExpression command(QStringLiteral("FTP command: Client \"[^\"]*\", \"")
                                     + QRegularExpression::escape(verb) + QStringLiteral("( [^\"]*)?\"$"));
    return int(log().split(QLatin1Char('\n')).filter(command).size());
}
