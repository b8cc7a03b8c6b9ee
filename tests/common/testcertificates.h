#pragma once

#include <QString>

// Certificates for the TLS tests, made once per test process with openssl
// into a temporary folder that lives until the process ends. Nothing of it
// is ever stored in the repository.
// - authorityFile(): the test authority the tests tell the client to trust;
// - Trusted: a server certificate from that authority for 127.0.0.1 and
//   localhost;
// - UnknownAuthority: the same names, from an authority nobody trusts;
// - WrongHost: from the trusted authority, but for another host name.
class TestCertificates
{
public:
    enum class Server { Trusted, UnknownAuthority, WrongHost };

    static TestCertificates &instance();

    // False (with a reason) when openssl could not make them.
    bool isValid() const { return mError.isEmpty(); }
    QString errorString() const { return mError; }

    QString authorityFile() const;
    QString certificateFile(Server server) const;
    QString keyFile(Server server) const;

private:
    TestCertificates();
    bool openssl(const QStringList &arguments);
    bool makeAuthority(const QString &name, const QString &subject);
    bool makeServer(const QString &name, const QString &authority, const QString &altNames);

    QString mFolder;
    QString mError;
};
