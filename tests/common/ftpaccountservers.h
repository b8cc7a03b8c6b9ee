#pragma once

#include "ftpserver.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The pair of pyftpdlib servers the data-connection tests talk to: both
// serve one fixture tree (FtpFixtureTree) to the account user() with
// password(), its read-only folder included; one speaks plain FTP, the
// other offers explicit TLS with the trusted test certificate.
class FtpAccountServers
{
public:
    static QString user() { return QStringLiteral("zevuser"); }
    static QString password() { return QStringLiteral("zev-secret"); }

    // Makes the tree in a temporary folder and starts both servers. False
    // with *errorText when something could not be set up.
    bool start(QString *errorText);

    FtpServerProcess &server(bool tls) { return tls ? *mTls : *mPlain; }
    QString root() const { return mRoot.path(); }

private:
    QTemporaryDir mRoot;
    std::unique_ptr<FtpServerProcess> mPlain;
    std::unique_ptr<FtpServerProcess> mTls;
};
