#pragma once

#include <QString>

// What a session test needs of a real FTP server on 127.0.0.1, whichever
// program it is (FtpServerProcess, VsftpdProcess): where it listens, the
// account to log on with, and what it logged, for failure messages.
class FtpTestServer
{
public:
    virtual ~FtpTestServer() = default;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    virtual quint16 port() const = 0;
    virtual QString logOnUser() const = 0;
    virtual QString logOnPassword() const = 0;
    virtual QString log() = 0;
};
