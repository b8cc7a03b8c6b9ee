#pragma once

#include "ftptestserver.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// A real FTP server on 127.0.0.1 for tests: Debian's pyftpdlib, run by
// tests/common/ftpserver.py with the system interpreter, rooted at a folder
// the test fills. By default anonymous users may read everything and write
// nothing; accounts, read-only folders and explicit TLS are knobs. It
// listens on a port the system picks, so tests never collide. The
// destructor stops it.
class FtpServerProcess : public FtpTestServer
{
public:
    // Readies the environment for curl talking to a server on 127.0.0.1:
    // no proxy settings in the way. False when curl is not installed.
    static bool prepareCurl();

    explicit FtpServerProcess(const QString &rootFolder);
    ~FtpServerProcess() override;

    FtpServerProcess(const FtpServerProcess &) = delete;
    FtpServerProcess &operator=(const FtpServerProcess &) = delete;

    // Knobs, set before start().
    // Sends file and listing data at this many bytes per second (0: no limit).
    void setThrottle(int bytesPerSecond) { mThrottle = bytesPerSecond; }
    // Adds a name to every folder listing, one that no file holds (for
    // example one with "/" in it).
    void addListingName(const QString &name) { mExtraNames.append(name); }
    // Refuses anonymous log-ons.
    void setAnonymous(bool allowed) { mAnonymous = allowed; }
    // An account that may read and write everywhere below the root, except
    // in the read-only folders. The password may be empty.
    void addUser(const QString &name, const QString &password);
    // A folder (relative to the root) the accounts may only read.
    void addReadOnlyFolder(const QString &relativePath) { mReadOnly.append(relativePath); }
    // Offers "AUTH TLS" with this certificate chain and key (PEM files).
    void setTls(const QString &certificateFile, const QString &keyFile);
    // Lets a client begin a data connection's TLS handshake before it sends
    // the transfer command (curl does); pyftpdlib otherwise closes such a
    // connection.
    void setEarlyDataHandshake(bool allowed) { mEarlyDataHandshake = allowed; }
    // With TLS: the data connections present this certificate chain and
    // key instead of the control connection's.
    void setDataTls(const QString &certificateFile, const QString &keyFile);

    // Starts the server and waits until it accepts connections. False with
    // a reason (also kept in errorString()) when it did not come up.
    bool start(int timeoutMs = 10000);
    // Stops the server; connections in progress are cut.
    void stop();
    bool isRunning() const;

    QString rootFolder() const { return mRoot; }
    quint16 port() const override { return mPort; }
    // The first account added, or the anonymous one.
    QString logOnUser() const override;
    QString logOnPassword() const override;
    // "ftp://127.0.0.1:<port>"
    QUrl url() const;
    // What the server printed to its log so far (for failure messages).
    QString log() override;
    int commandsReceived(const QString &verb) override;
    QString errorString() const { return mError; }

private:
    QString mRoot;
    int mThrottle = 0;
    QStringList mExtraNames;
    bool mAnonymous = true;
    QStringList mUsers;
    QStringList mReadOnly;
    QString mTlsCertificate;
    QString mTlsKey;
    bool mEarlyDataHandshake = false;
    QString mDataTlsCertificate;
    QString mDataTlsKey;
    QProcess mProcess;
    quint16 mPort = 0;
    QString mError;
    QByteArray mLog;
};
