/*
 * Brings up the servers that share one fixture tree. start() fills the temporary root, then
 * launches the plain and TLS pyftpdlib processes and, on request, vsftpd and pure-ftpd. All of
 * them are rooted at that same path and use the trusted test certificate. start() must run before
 * server(), which ends the test with qFatal when asked for a kind that was not started. The
 * writable-folder helpers pass paths to VsftpdProcess::openForWriting only when vsftpd or
 * pure-ftpd was started, so with pyftpdlib alone they only make the folder.
 */
#include "ftpaccountservers.h"

#include "ftpfixturetree.h"
#include "ftptransferrig.h"
#include "testcertificates.h"

#include <QDir>

bool FtpAccountServers::start(QString *errorText, bool withVsftpd, bool withPureFtpd)
{
    // An invalid QTemporaryDir leaves no root to fill, so nothing else is tried.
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
    // This is set before the start loop below because start() turns the knobs into the command
    // line; the plain and TLS processes differ only in this call.
    mTls->setTls(certificate, key);
    // If the plain server fails, the TLS one is never started; one that already runs is stopped
    // later by its destructor.
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        if (!server->start()) {
            *errorText = server->errorString();
            return false;
        }
    }
    // Both run their sessions as one system account, to whom the writable
    // folder is handed.
    if ((withVsftpd || withPureFtpd)
        && !VsftpdProcess::openForWriting(QDir(mRoot.path()).filePath(QStringLiteral("incoming")), errorText))
        return false;
    if (withVsftpd) {
        mVsftpd = std::make_unique<VsftpdProcess>(mRoot.path());
        mVsftpd->setTls(certificate, key);
        if (!mVsftpd->start()) {
            *errorText = mVsftpd->errorString();
            return false;
        }
    }
    // An empty reason means pure-ftpd can run here. When it was not asked for, the reason stays
    // empty too, so unavailable() reports nothing.
    mPureFtpdMissing = withPureFtpd ? PureFtpdProcess::unavailable() : QString();
    if (withPureFtpd && mPureFtpdMissing.isEmpty()) {
        mPureFtpd = std::make_unique<PureFtpdProcess>(mRoot.path());
        mPureFtpd->setAccount(user(), password());
        mPureFtpd->setTls(certificate, key);
        if (!mPureFtpd->start()) {
            *errorText = mPureFtpd->errorString();
            return false;
        }
    }
    return true;
}

FtpTestServer &FtpAccountServers::server(FtpServerKind kind, bool tls)
{
    switch (kind) {
    case FtpServerKind::Pyftpdlib:
        break;
    case FtpServerKind::Vsftpd:
        if (!mVsftpd)
            qFatal("vsftpd was not started: FtpAccountServers::start(..., true)");
        return *mVsftpd;
    case FtpServerKind::PureFtpd:
        if (!mPureFtpd)
            qFatal("pure-ftpd was not started: FtpAccountServers::start(..., ..., true), and skip where "
                   "unavailable() says why not");
        return *mPureFtpd;
    }
    // Pyftpdlib breaks out of the switch to the bool overload, which picks the plain or TLS
    // process; for vsftpd and pure-ftpd the tls argument plays no part.
    return server(tls);
}

QString FtpAccountServers::unavailable(FtpServerKind kind) const
{
    // Only pure-ftpd can be reported missing; every other kind yields an empty reason.
    return kind == FtpServerKind::PureFtpd ? mPureFtpdMissing : QString();
}

QString FtpAccountServers::makeWritableFolder(const QString &name)
{
    const QString folder = ::makeWritableFolder(mRoot.path(), name);
    // Example: name "a, b" becomes "incoming/a__b". If opening it for writing fails, the caller
    // gets "" and the folder may remain.
    return openForWriting(folder) ? folder : QString();
}

bool FtpAccountServers::openForWriting(const QString &relativePath)
{
    QString error;
    // With only pyftpdlib running nothing needs opening. A failure is reported only as a warning,
    // since the bool has no room for a reason.
    if ((mVsftpd || mPureFtpd) && !VsftpdProcess::openForWriting(QDir(mRoot.path()).filePath(relativePath), &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}
