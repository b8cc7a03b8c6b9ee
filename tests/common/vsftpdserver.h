#pragma once

#include "ftptestserver.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// Debian's vsftpd as a second real FTP server for the tests, started from
// /usr/sbin/vsftpd with a configuration written for each run, listening on
// a free port of 127.0.0.1 and serving a folder the test fills.
//
// It touches no system-wide file, service or account. Its sessions log on
// anonymously (any password) and run, chrooted into the served folder,
// under the account "ftp" that the vsftpd package makes for anonymous use:
// logging on with a name and password would go through PAM and a system
// account. The anonymous user may read everything, and write (upload,
// make folders, delete, rename) where "ftp" may write: the served folder
// itself must not be writable by it (vsftpd refuses such a chroot), so
// openForWriting() hands it the folders it is to write to. This needs
// root, which the tests have in CI; a run without root fails with that
// reason.
//
// Passive data ports come from a range of their own; active mode is on
// without binding port 20. With setTls() the server offers explicit TLS
// ("AUTH TLS") and protected data connections, which a session may also
// leave out. stop() (or the destructor) ends the listener and every process
// it started, the sessions too, which run in process groups of their own;
// the listener also ends when the test process dies.
class VsftpdProcess : public FtpTestServer
{
public:
    static QString program() { return QStringLiteral("/usr/sbin/vsftpd"); }
    // The account the sessions run under.
    static QString sessionAccount() { return QStringLiteral("ftp"); }

    explicit VsftpdProcess(const QString &rootFolder);
    ~VsftpdProcess() override;

    VsftpdProcess(const VsftpdProcess &) = delete;
    VsftpdProcess &operator=(const VsftpdProcess &) = delete;

    // Offers explicit TLS with this certificate chain and key (PEM files);
    // set before start().
    void setTls(const QString &certificateFile, const QString &keyFile);
    // Moves file and listing data at most this many bytes per second in
    // either direction (0: no limit); set before start().
    void setMaxRate(int bytesPerSecond) { mMaxRate = bytesPerSecond; }
    // Deletes an upload the server saw fail (the connection reset, say)
    // instead of keeping what arrived; an upload whose connection was
    // closed in order counts as complete. Set before start().
    void setDeleteFailedUploads(bool deleted) { mDeleteFailedUploads = deleted; }
    // Ends a session, with "421 Timeout.", that has sent no command for this
    // many seconds (0: vsftpd's own five minutes); set before start().
    void setIdleSessionTimeout(int seconds) { mIdleSessionTimeout = seconds; }

    // Starts the server and waits until it greets. False with a reason
    // (also kept in errorString()) when it did not come up.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;

    // Lets the sessions write in path (below the root) and everything in
    // it: hands it to sessionAccount(). False with *errorText when it could
    // not.
    static bool openForWriting(const QString &path, QString *errorText);

    QString rootFolder() const { return mRoot; }
    quint16 port() const override { return mPort; }
    QString logOnUser() const override { return QStringLiteral("anonymous"); }
    QString logOnPassword() const override { return QStringLiteral("zev@example.invalid"); }
    // The server's log of commands, replies and transfers so far, and what
    // it printed.
    QString log() override;
    int commandsReceived(const QString &verb) override;
    QString errorString() const { return mError; }

private:
    struct ProcessState
    {
        char state = 0; // as /proc shows it; 0 for a process that is gone
        pid_t parent = 0;
    };
    // Stops root and every process descended from it (SIGSTOP) and returns
    // them all.
    static QList<pid_t> stopProcessTree(pid_t root);
    static ProcessState processState(pid_t process);

    bool writeConfiguration(quint16 port, QString *errorText);

    QString mRoot;
    QString mTlsCertificate;
    QString mTlsKey;
    int mMaxRate = 0;
    bool mDeleteFailedUploads = false;
    int mIdleSessionTimeout = 0;
    QTemporaryDir mRunFolder;
    QProcess mProcess;
    quint16 mPort = 0;
    QString mError;
    QByteArray mOutput;
};
