#include "ftptransferrig.h"

#include "ftpaccountservers.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>

FtpTransferRig::FtpTransferRig(const FtpServerProcess &server, bool passive, bool tls, const Factory &make)
    : FtpSessionRig(make)
{
    FTPSessionClass &s = session();
    s.SetLoginInfo(server.host(), FtpAccountServers::user(), FtpAccountServers::password());
    s.CommandPort = server.port();
    s.PassiveMode = passive;
    s.FTPS = tls;
    s.TrustedCAFile = TestCertificates::instance().authorityFile();
    s.SetLocalDirectoryPathName(local.path());
    // The program's log shows its first retrieval as a note of its own in
    // place of the command; here every command is to be seen as sent.
    log.retrievalClaimed = true;
}

bool FtpTransferRig::logOnTo(const QString &folder)
{
    if (!run(session().Logon()) || !lastSuccess())
        return false;
    session().SetServerDirectoryPathName(folder);
    return run(session().ChangeDir()) && lastSuccess();
}

QString FtpTransferRig::localPath(const QString &name) const
{
    return QDir(local.path()).filePath(name);
}

QStringList FtpTransferRig::localFiles() const
{
    return QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeWholeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}
