#pragma once

#include <QString>

// What a session test needs of a real FTP server on 127.0.0.1, whichever
// program it is (FtpServerProcess, VsftpdProcess, PureFtpdProcess): where
// it listens, the account to log on with, what it logged, for failure
// messages, and the commands its log shows.
class FtpTestServer
{
public:
    virtual ~FtpTestServer() = default;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    virtual quint16 port() const = 0;
    virtual QString logOnUser() const = 0;
    virtual QString logOnPassword() const = 0;
    virtual QString log() = 0;
    // How many commands of verb its log shows it received so far. vsftpd
    // and pure-ftpd log every command; the pyftpdlib script only ABOR and
    // the few that pyftpdlib logs of its own accord (CWD and those that
    // change files).
    virtual int commandsReceived(const QString &verb) = 0;
};
