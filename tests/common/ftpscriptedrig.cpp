/*
 * The constructor binds the fake server first, so the session can be given its port, and then
 * registers one reply list per verb. useTls adds the AUTH, PBSZ and PROT replies and points the
 * session at the test authority.
 */
#include "ftpscriptedrig.h"

#include "testcertificates.h"
#include "zevtest.h"

using Fake = FakeFtpServer;

FtpScriptedRig::FtpScriptedRig(const QHostAddress &address)
{
    // Listening comes first so that fake.port() below gives the bound port; the outcome is kept in
    // listening for the test to check.
    listening = fake.listen(address);
    session().SetLoginInfo(address.toString(), QStringLiteral("zev"), QStringLiteral("s3cret"));
    session().CommandPort = fake.port();
    // Short, for the rows that wait for a time-out, yet scaled: a sanitizer
    // build that is only slow must not see one.
    session().Timeout = 3000 * ZevTest::kSanitizerSlowdown;
    // Each later on() call for the same verb is assumed to take the place of these defaults for
    // that verb.
    fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
    fake.on(QStringLiteral("PWD"), {Fake::reply("257 \"/pub\" is the current folder.")});
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    fake.on(QStringLiteral("PORT"), {Fake::reply("200 PORT command successful.")});
}

void FtpScriptedRig::useTls()
{
    const TestCertificates &certificates = TestCertificates::instance();
    fake.setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                certificates.keyFile(TestCertificates::Server::Trusted));
    // In this reaction list, Fake::startTls follows the 234 reply, so the client reads the reply
    // before the handshake begins.
    fake.on(QStringLiteral("AUTH"), {Fake::reply("234 Go ahead."), Fake::startTls()});
    fake.on(QStringLiteral("PBSZ"), {Fake::reply("200 PBSZ=0.")});
    fake.on(QStringLiteral("PROT"), {Fake::reply("200 Protection set.")});
    session().FTPS = true;
    session().TrustedCAFile = certificates.authorityFile();
}

QByteArray FtpScriptedRig::listing()
{
    // Each line ends in CRLF, and the link line uses the "name -> target" form.
    return "drwxr-xr-x   2 ftp ftp      4096 Jan  5 12:00 nested\r\n"
           "-rw-r--r--   1 ftp ftp        33 Jan  5 12:00 release notes.txt\r\n"
           "lrwxrwxrwx   1 ftp ftp        13 Jan  5 12:00 data-link -> data70001.bin\r\n";
}
