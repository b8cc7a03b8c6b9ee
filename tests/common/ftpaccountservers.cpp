#include "ftpaccountservers.h"

#include "ftpfixturetree.h"
#include "testcertificates.h"

bool FtpAccountServers::start(QString *errorText)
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
    mPlain = std::make_unique<FtpServerProcess>(mRoot.path());
    mTls = std::make_unique<FtpServerProcess>(mRoot.path());
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        server->addUser(user(), password());
        server->addReadOnlyFolder(FtpFixtureTree::readOnlyFolder());
    }
    mTls->setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                 certificates.keyFile(TestCertificates::Server::Trusted));
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        if (!server->start()) {
            *errorText = server->errorString();
            return false;
        }
    }
    return true;
}
