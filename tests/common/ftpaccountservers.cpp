#include "ftpaccountservers.h"

#include "ftpfixturetree.h"
#include "ftptransferrig.h"
#include "testcertificates.h"

#include <QDir>

bool FtpAccountServers::start(QString *errorText, bool withVsftpd)
{
    if (!mRoot.isValid()) {
        *errorText = QStringLiteral("no temporary folder for the served tree");
        return false;
    }
    if (!FtpFixtureTree::create(mRoot.path(), errorText))
        return false;
    const TestCertificates &certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        *errorText = certificates.errorString();
        return false;
    }
    const QString certificate = certificates.certificateFile(TestCertificates::Server::Trusted);
    const QString key = certificates.keyFile(TestCertificates::Server::Trusted);
    mPlain = std::make_unique<FtpServerProcess>(mRoot.path());
    mTls = std::make_unique<FtpServerProcess>(mRoot.path());
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        server->addUser(user(), password());
        server->addReadOnlyFolder(FtpFixtureTree::readOnlyFolder());
    }
    mTls->setTls(certificate, key);
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        if (!server->start()) {
            *errorText = server->errorString();
            return false;
        }
    }
    if (!withVsftpd)
        return true;
    mVsftpd = std::make_unique<VsftpdProcess>(mRoot.path());
    mVsftpd->setTls(certificate, key);
    if (!mVsftpd->openForWriting(QDir(mRoot.path()).filePath(QStringLiteral("incoming")), errorText))
        return false;
    if (!mVsftpd->start()) {
        *errorText = mVsftpd->errorString();
        return false;
    }
    return true;
}

FtpTestServer &FtpAccountServers::server(FtpServerKind kind, bool tls)
{
    if (kind == FtpServerKind::Pyftpdlib)
        return server(tls);
    if (!mVsftpd)
        qFatal("vsftpd was not started: FtpAccountServers::start(..., true)");
    return *mVsftpd;
}

QString FtpAccountServers::makeWritableFolder(const QString &name)
{
    const QString folder = ::makeWritableFolder(mRoot.path(), name);
    return openForWriting(folder) ? folder : QString();
}

bool FtpAccountServers::openForWriting(const QString &relativePath)
{
    QString error;
    if (mVsftpd && !mVsftpd->openForWriting(QDir(mRoot.path()).filePath(relativePath), &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}
