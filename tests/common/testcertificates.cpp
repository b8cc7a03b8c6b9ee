/*
 * Builds a certificate set for the TLS tests by running the openssl tool in a temporary folder,
 * once per process through a function-local singleton. The constructor makes two self-signed
 * authorities and then three server certificates signed by them, stopping at the first failing
 * openssl run with its reason in mError. Every file is <name>.pem or <name>.key in that folder,
 * and the accessors only build those paths, so they mean something only when isValid() holds.
 */
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

QString serverName(TestCertificates::Server server)
{
    // The names double as file stems: WrongHost gives wronghost.pem and wronghost.key.
    switch (server) {
    case TestCertificates::Server::Trusted:
        return QStringLiteral("trusted");
    case TestCertificates::Server::UnknownAuthority:
        return QStringLiteral("unknown");
    case TestCertificates::Server::WrongHost:
        return QStringLiteral("wronghost");
    }
    return QString();
}

// Short-lived elliptic-curve keys: quick to make, and the certificates
// expire long before anyone could misuse them.
const QStringList kKeyOptions{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

} // namespace

TestCertificates &TestCertificates::instance()
{
    // Made on the first call and shared afterwards; the constructor runs once, so a failure stays
    // and is not retried.
    static TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // Static, so the folder outlives the constructor and is removed only when the pointer is
    // destroyed at process exit; XXXXXX becomes a unique suffix.
    static std::unique_ptr<QTemporaryDir> folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zevcerts-XXXXXX"));
    if (!folder->isValid()) {
        mError = QStringLiteral("no temporary folder for the test certificates");
        return;
    }
    mFolder = folder->path();
    // Trusted and UnknownAuthority carry the same names and differ only in their signer; WrongHost
    // is signed by the trusted authority but names only another host. The authorities come first
    // because signing reads their .pem and .key files.
    const QString hosts = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    // Each step stops the chain at its first failure, which keeps its reason.
    makeAuthority(QStringLiteral("authority"), QStringLiteral("/CN=ZEV Test Authority"))
        && makeAuthority(QStringLiteral("stranger"), QStringLiteral("/CN=ZEV Unknown Authority"))
        && makeServer(serverName(Server::Trusted), QStringLiteral("authority"), hosts)
        && makeServer(serverName(Server::UnknownAuthority), QStringLiteral("stranger"), hosts)
        && makeServer(serverName(Server::WrongHost), QStringLiteral("authority"),
                      QStringLiteral("DNS:wronghost.invalid"));
}

QString TestCertificates::authorityFile() const
{
    return mFolder + QStringLiteral("/authority.pem");
}

QString TestCertificates::certificateFile(Server server) const
{
    return mFolder + QLatin1Char('/') + serverName(server) + QStringLiteral(".pem");
}

QString TestCertificates::keyFile(Server server) const
{
    return mFolder + QLatin1Char('/') + serverName(server) + QStringLiteral(".key");
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(mFolder);
    // Merged channels let readAll() below return openssl's error text together with its normal
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000)) {
        mError = QStringLiteral("openssl could not be started: ") + process.errorString();
        return false;
    }
    // A time-out, a crash and a non-zero exit are reported alike, with the full command line and
    // whatever openssl printed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        mError = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
                 + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TestCertificates::makeAuthority(const QString &name, const QString &subject)
{
    // A self-signed certificate with a fresh key, valid for 3 days; the CA and keyCertSign
    // extensions mark it as an issuer.
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kKeyOptions
                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                 name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                 QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::makeServer(const QString &name, const QString &authority, const QString &altNames)
{
    // The extensions file must exist before the signing step below, which reads it through
    // -extfile.
    QFile extensions(mFolder + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        mError = QStringLiteral("cannot write ") + extensions.fileName();
        return false;
    }
    extensions.write("subjectAltName=" + altNames.toLatin1()
                     + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\n");
    extensions.close();
    // Two runs: a request with a new key into <name>.csr, then its signature with the authority's
    // key for 3 days; -CAcreateserial creates the authority's serial file in the folder when it is
    // missing.
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kKeyOptions
                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                 name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=ZEV test server")})
           && openssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                  name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                                  authority + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                                  authority + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                                  QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                                  QStringLiteral("3"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
}
