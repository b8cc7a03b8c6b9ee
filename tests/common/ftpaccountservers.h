#pragma once

#include "ftpserver.h"
#include "pureftpdserver.h"
#include "vsftpdserver.h"

#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The real servers the data-connection tests talk to, all serving one
// fixture tree (FtpFixtureTree): a pair of pyftpdlib servers for the
// account user() with password(), its read-only folder included, one
// speaking plain FTP, the other offering explicit TLS with the trusted
// test certificate; when asked for, vsftpd, which offers TLS with the
// same certificate to sessions that want it and serves its anonymous
// account (VsftpdProcess), for whom the read-only folder is read-only as
// well; and when asked for, pure-ftpd (PureFtpdProcess), which offers TLS
// in the same way and serves the account user() as vsftpd's account,
// where setup.sh has unpacked it.
enum class FtpServerKind { Pyftpdlib, Vsftpd, PureFtpd };
Q_DECLARE_METATYPE(FtpServerKind)

class FtpAccountServers
{
public:
    static QString user() { return QStringLiteral("zevuser"); }
    static QString password() { return QStringLiteral("zev-secret"); }

    // Makes the tree in a temporary folder and starts the servers. False
    // with *errorText when something could not be set up. pure-ftpd
    // missing on this machine is not a failure: unavailable() says so.
    bool start(QString *errorText, bool withVsftpd = false, bool withPureFtpd = false);

    FtpServerProcess &server(bool tls) { return tls ? *mTls : *mPlain; }
    FtpTestServer &server(FtpServerKind kind, bool tls);
    // Why a server of that kind, asked for, is not running here ("" when
    // it is), for the test to skip its rows with.
    QString unavailable(FtpServerKind kind) const;
    QString root() const { return mRoot.path(); }

    // A fresh folder below the writable "incoming" folder, named after name
    // (blanks and commas made "_"), that every server may write to; its
    // path relative to the root, "" when it could not be made.
    QString makeWritableFolder(const QString &name);
    // Lets every server write in the folder or file (relative to the root)
    // and everything in it, as it does in makeWritableFolder's folders.
    bool openForWriting(const QString &relativePath);

private:
    QTemporaryDir mRoot;
    std::unique_ptr<FtpServerProcess> mPlain;
    std::unique_ptr<FtpServerProcess> mTls;
    std::unique_ptr<VsftpdProcess> mVsftpd;
    std::unique_ptr<PureFtpdProcess> mPureFtpd;
    QString mPureFtpdMissing;
};
