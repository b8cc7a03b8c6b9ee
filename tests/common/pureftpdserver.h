#pragma once

#include "ftptestserver.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's pure-ftpd as a third real FTP server for the tests, listening on
// a free port of 127.0.0.1 and serving a folder the test fills. Its package
// conflicts with vsftpd's, so scripts/setup.sh --tests never installs it:
// it unpacks the package into folder(), and the server runs from there.
// Where that has not been done, unavailable() says so, and the tests skip
// its rows.
//
// It touches no system-wide file, service or account, and writes only to
// its own temporary folder and the served one: everything it is told comes
// on its command line; its log, every command in it, goes to a file there
// (through the preloaded tests/common/pureftpd_preload.c, which also keeps
// it from making its session table below /var/run); and its one account,
// setAccount()'s, is a virtual one in a password database of its own.
// That account's sessions
// run, chrooted into the served folder, under the system account
// sessionAccount(), the one vsftpd's sessions run under: whatever
// VsftpdProcess::openForWriting() hands that account, they may write too.
// Chrooting and changing to that account need root, which the tests have
// in CI; a run without root fails with that reason.
//
// Passive data ports come from a range of their own; active mode is on.
// With setTls() it offers explicit TLS ("AUTH TLS") and protected data
// connections, which a session may also leave out. stop() (or the
// destructor) ends the listener and its sessions, which share its process
// group; the listener also ends when the test process dies.
class PureFtpdProcess : public FtpTestServer
{
public:
    // Where scripts/setup.sh --tests unpacks the package.
    static QString folder() { return QStringLiteral("/opt/zev-test-peers/pure-ftpd"); }
    static QString program() { return folder() + QStringLiteral("/usr/sbin/pure-ftpd"); }
    // Why the server cannot be started on this machine, "" when it can.
    static QString unavailable();
    static QString sessionAccount();

    explicit PureFtpdProcess(const QString &rootFolder);
    ~PureFtpdProcess() override;

    PureFtpdProcess(const PureFtpdProcess &) = delete;
    PureFtpdProcess &operator=(const PureFtpdProcess &) = delete;

    // The account to log on with; set before start().
    void setAccount(const QString &name, const QString &password);
    // Offers explicit TLS with this certificate chain and key (PEM files);
    // set before start().
    void setTls(const QString &certificateFile, const QString &keyFile);

    // Starts the server and waits until it greets. False with a reason
    // (also kept in errorString()) when it did not come up.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;

    QString rootFolder() const { return mRoot; }
    quint16 port() const override { return mPort; }
    QString logOnUser() const override { return mUser; }
    QString logOnPassword() const override { return mPassword; }
    // The server's log of commands and transfers so far, and what it
    // printed.
    QString log() override;
    int commandsReceived(const QString &verb) override;
    QString errorString() const { return mError; }

private:
    bool writeAccountDatabase(QString *errorText);
    QStringList commandLine(quint16 port) const;
    QString runFile(const QString &name) const { return mRunFolder.filePath(name); }

    QString mRoot;
    QString mUser = QStringLiteral("zevuser");
    QString mPassword = QStringLiteral("zev-secret");
    QString mTlsCertificate;
    QString mTlsKey;
    QTemporaryDir mRunFolder;
    QProcess mProcess;
    quint16 mPort = 0;
    QString mError;
    QByteArray mOutput;
};
