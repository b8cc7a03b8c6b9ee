// Log-on with explicit TLS: a verified certificate against pyftpdlib,
// refused certificates, and refusals and tricks of a scripted server.

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftpsessionrig.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;
using Server = TestCertificates::Server;

// Registering Reaction lets QTest carry it as a data column in scriptedServer_data.
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

// The closing success text of a completed log-on.
const QString kConnected = QStringLiteral("Connected to Quorvane server.");

// Sets up explicit FTPS with the test authority file as the only trusted CA file. Tests that
// expect a refusal clear or replace TrustedCAFile afterwards.
void setUpTls(FTPSessionClass &session, const QString &host, quint16 port, const QString &user,
              const QString &password)
{
    session.SetLoginInfo(host, user, password);
    session.CommandPort = port;
    session.FTPS = true;
    session.TrustedCAFile = TestCertificates::instance().authorityFile();
}

// The account zevuser and explicit TLS with these certificates on the
// control and on the data connections.
void offerTls(FtpServerProcess &server, Server control, Server data)
{
    const TestCertificates &certificates = TestCertificates::instance();
    server.addUser(QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    server.setTls(certificates.certificateFile(control), certificates.keyFile(control));
    // A separate data certificate is set only when it differs from the control certificate. This
    // lets dataCertificateRefused pair a trusted control connection with a bad data certificate.
    if (data != control)
        server.setDataTls(certificates.certificateFile(data), certificates.keyFile(data));
}

// The commands the log shows as sent, in order (echoes of commands are
// the trace lines that are not replies).
QStringList commandsLogged(const RecordingFtpLog &log)
{
    // Only these verbs count as sent commands, so replies and status lines are skipped. PASS is
    // expected alone because the log masks the password.
    static const QStringList verbs{"AUTH", "PBSZ", "PROT", "USER", "PASS", "SYST", "QUIT"};
    QStringList commands;
    for (const QString &text : log.texts()) {
        if (verbs.contains(text.section(QLatin1Char(' '), 0, 0)))
            commands.append(text);
    }
    return commands;
}

} // namespace

// Each test logs on either to a pyftpdlib process started by FtpServerProcess or to the scripted
// FakeFtpServer, and drives the session through FtpSessionRig.
class TestFtpTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void verifiedLogOn();
    void refusedCertificates_data();
    void refusedCertificates();
    void unreadableAuthorityFile();
    void dataCertificateRefused_data();
    void dataCertificateRefused();
    void scriptedServer_data();
    void scriptedServer();

private:
    // Holds the fixture tree that every FtpServerProcess in these tests serves from. It is created
    // once in initTestCase.
    QTemporaryDir mRoot;
};

// QtTest runs this once before all test functions. It fails the whole run if the fixture tree or
// the test certificates can't be made.
void TestFtpTls::initTestCase()
{
    QVERIFY(mRoot.isValid());
    QString error;
    QVERIFY2(FtpFixtureTree::create(mRoot.path(), &error), qPrintable(error));
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
}

// The expected order is AUTH TLS, PBSZ 0 and PROT P before any credentials are sent, ending with a
// socket that reports itself encrypted and with data protection turned on.
void TestFtpTls::verifiedLogOn()
{
    FtpServerProcess server(mRoot.path());
    offerTls(server, Server::Trusted, Server::Trusted);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FtpSessionRig rig;
    setUpTls(rig.session(), server.host(), server.port(), QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    QVERIFY(rig.run(rig.session().Logon()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + server.log()));
    QCOMPARE(rig.lastText(), kConnected);
    QVERIFY(rig.session().commandSocket()->isEncrypted());
    QVERIFY(rig.session().dataProtection());
    QCOMPARE(commandsLogged(rig.log), QStringList({"AUTH TLS", "PBSZ 0", "PROT P", "USER zevuser", "PASS"}));
    // The status line for the AUTH step is logged inside quotes.
    QVERIFY(rig.log.texts().contains(QStringLiteral("\"Sending AUTH\"")));
    QVERIFY(!rig.session().tlsConfiguration().caCertificates().isEmpty());

    // The session works over the secured connection.
    QVERIFY(rig.run(rig.session().GetSystemInfo()));
    QCOMPARE(rig.lastText(), QStringLiteral("System information received."));
    QVERIFY(rig.run(rig.session().Logoff()));
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
    // all() covers every logged text, traces included, and the password must appear in none of
    // them.
    QVERIFY(!rig.log.all().contains(QLatin1String("zev-secret")));
}

// Each row gives the server certificate, whether the test authority is trusted, and a text the
// error must contain, compared without regard to case.
void TestFtpTls::refusedCertificates_data()
{
    QTest::addColumn<Server>("certificate");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown authority") << Server::UnknownAuthority << true << "issuer certificate";
    QTest::newRow("wrong host name") << Server::WrongHost << true << "host name";
    // A good certificate still fails when no CA file is given, because its issuer can't be found.
    QTest::newRow("test authority not trusted") << Server::Trusted << false << "issuer certificate";
}

void TestFtpTls::refusedCertificates()
{
    QFETCH(Server, certificate);
    QFETCH(bool, trustTestAuthority);
    QFETCH(QString, reason);

    FtpServerProcess server(mRoot.path());
    offerTls(server, certificate, certificate);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // The refusal closes the connection: nothing may read from it after that.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QIODevice")));

    FtpSessionRig rig;
    setUpTls(rig.session(), server.host(), server.port(), QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    if (!trustTestAuthority)
        rig.session().TrustedCAFile.clear();
    QVERIFY(rig.run(rig.session().Logon()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: The server's certificate was not accepted: ")),
             qPrintable(rig.lastText()));
    QVERIFY2(rig.lastText().contains(reason, Qt::CaseInsensitive), qPrintable(rig.lastText()));
    QVERIFY(rig.log.shownTexts().contains(rig.lastText()));
    // Neither the user name nor the password left the client.
    QCOMPARE(commandsLogged(rig.log), QStringList({"AUTH TLS"}));
    QVERIFY(!server.log().contains(QLatin1String("USER")));
    // The failed log-on must end the session exactly once.
    QCOMPARE(rig.endings(), 1);
}

// Reading the CA file fails before any connection is made, so nothing ever contacts port 21 and no
// command socket exists.
void TestFtpTls::unreadableAuthorityFile()
{
    FtpSessionRig rig;
    setUpTls(rig.session(), QStringLiteral("127.0.0.1"), 21, QStringLiteral("zev"), QStringLiteral("s3cret"));
    rig.session().TrustedCAFile = mRoot.filePath(QStringLiteral("no-such-authority.pem"));
    QVERIFY(rig.run(rig.session().Logon()));
    QCOMPARE(rig.lastText(), QStringLiteral("Error: The trusted certificate authorities could not be read from ")
                                 + rig.session().TrustedCAFile + QLatin1Char('.'));
    QVERIFY(rig.session().commandSocket() == nullptr);
}

// 3 operations by 2 certificates by 2 modes give 12 rows.
void TestFtpTls::dataCertificateRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Server>("certificate");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QString>("reason");
    for (const bool passive : {true, false}) {
        const char *mode = passive ? "passive" : "active";
        for (const char *operation : {"listing", "download", "tree download"}) {
            QTest::addRow("%s, %s, unknown authority", operation, mode)
                << operation << Server::UnknownAuthority << passive << "issuer certificate";
            QTest::addRow("%s, %s, wrong host name", operation, mode)
                << operation << Server::WrongHost << passive << "host name";
        }
    }
}

// The control connection is what it should be, the data connection is not:
// its certificate is checked all the same, and nothing it carries is used.
void TestFtpTls::dataCertificateRefused()
{
    QFETCH(QString, operation);
    QFETCH(Server, certificate);
    QFETCH(bool, passive);
    QFETCH(QString, reason);

    FtpServerProcess server(mRoot.path());
    offerTls(server, Server::Trusted, certificate);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QTemporaryDir local;

    FtpSessionRig rig;
    setUpTls(rig.session(), server.host(), server.port(), QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    rig.session().PassiveMode = passive;
    rig.session().SetLocalDirectoryPathName(local.path());
    // The log-on uses the trusted control certificate and must succeed, so any later failure comes
    // from the data connection alone.
    QVERIFY(rig.run(rig.session().Logon()) && rig.lastSuccess());
    if (operation == QLatin1String("listing")) {
        rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
        QVERIFY(rig.run(rig.session().ChangeDir()) && rig.lastSuccess());
        QVERIFY(rig.run(rig.session().GetDirList()));
    } else if (operation == QLatin1String("download")) {
        rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
        QVERIFY(rig.run(rig.session().ChangeDir()) && rig.lastSuccess());
        rig.session().AddFileName(QStringLiteral("data70001.bin"));
        QVERIFY(rig.run(rig.session().GetSingleFile()));
    } else {
        // The tree download walks /pub/nested rather than a single file.
        rig.session().SetServerDirectoryPathName(QStringLiteral("/pub/nested"));
        QVERIFY(rig.run(rig.session().GetDir()));
    }
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error while receiving the "))
                 && rig.lastText().contains(QLatin1String("The server's certificate was not accepted on the data "
                                                          "connection: "))
                 && rig.lastText().contains(reason, Qt::CaseInsensitive),
             qPrintable(rig.lastText()));
    // The refused listing leaves DirectoryFileList empty.
    QVERIFY(rig.session().DirectoryFileList.isEmpty());
    // The whole local folder, hidden and system files included, must stay empty, so no partial
    // download is kept.
    QStringList files;
    for (QDirIterator it(local.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();)
        files.append(it.next());
    QCOMPARE(files, QStringList());
}

// Each row names the verb whose default reply is replaced, the reaction used instead, the
// session's final text, and the commands the fake server must have received in order.
void TestFtpTls::scriptedServer_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<Fake::Reaction>("reaction");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");

    const Fake::Reaction tls{Fake::reply("234 Go ahead."), Fake::startTls()};
    // The expected error texts keep the reply's carriage return.
    QTest::newRow("AUTH refused") << "AUTH" << Fake::Reaction{Fake::reply("502 No TLS here.")}
                                  << "Error: 502 No TLS here.\r" << QStringList({"AUTH TLS"});
    QTest::newRow("PBSZ refused") << "PBSZ" << Fake::Reaction{Fake::reply("503 Not now.")}
                                  << "Error: 503 Not now.\r" << QStringList({"AUTH TLS", "PBSZ 0"});
    QTest::newRow("PROT P refused") << "PROT" << Fake::Reaction{Fake::reply("534 Protection refused.")}
                                    << "Error: 534 Protection refused.\r"
                                    << QStringList({"AUTH TLS", "PBSZ 0", "PROT P"});
    // Both replies arrive in one write, so the 230 line follows the 234 unencrypted, before any
    // handshake. The session must reject this.
    QTest::newRow("clear text behind 234")
        << "AUTH" << Fake::Reaction{Fake::send("234 Go ahead.\r\n230 Logged in.\r\n")}
        << "Error: The server sent clear text after agreeing to TLS." << QStringList({"AUTH TLS"});
    // The server agrees to TLS but never starts a handshake, so the log-on ends only through the
    // 3000 ms Timeout set in scriptedServer.
    QTest::newRow("handshake that never ends") << "AUTH" << Fake::Reaction{Fake::reply("234 Go ahead.")}
                                               << "Error: The connection timed out. Ending session."
                                               << QStringList({"AUTH TLS"});
    // Re-registers PROT with its default reply, so the full log-on runs and the password reaches
    // the fake server only after PROT P.
    QTest::newRow("all agreed") << "PROT" << Fake::Reaction{Fake::reply("200 Protection set.")}
                                << "Connected to Quorvane server."
                                << QStringList({"AUTH TLS", "PBSZ 0", "PROT P", "USER zev", "PASS s3cret"});
}

void TestFtpTls::scriptedServer()
{
    QFETCH(QString, verb);
    QFETCH(Fake::Reaction, reaction);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);

    const TestCertificates &certificates = TestCertificates::instance();
    Fake fake;
    QVERIFY(fake.listen());
    fake.setTls(certificates.certificateFile(Server::Trusted), certificates.keyFile(Server::Trusted));
    // Default replies for each log-on step. The row's reaction, registered last for its verb,
    // replaces one of them.
    fake.on(QStringLiteral("AUTH"), {Fake::reply("234 Go ahead."), Fake::startTls()});
    fake.on(QStringLiteral("PBSZ"), {Fake::reply("200 PBSZ=0.")});
    fake.on(QStringLiteral("PROT"), {Fake::reply("200 Protection set.")});
    fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
    fake.on(verb, reaction);

    FtpSessionRig rig;
    setUpTls(rig.session(), QStringLiteral("127.0.0.1"), fake.port(), QStringLiteral("zev"), QStringLiteral("s3cret"));
    // A short time-out keeps the row with the endless handshake quick.
    rig.session().Timeout = 3000;
    QVERIFY(rig.run(rig.session().Logon()));
    QCOMPARE(rig.lastText(), text);
    // Data protection must be on exactly when the log-on succeeded.
    QCOMPARE(rig.session().dataProtection(), rig.lastSuccess());
    QCOMPARE(fake.received(), sent);
    // The password bytes may reach the server only in a successful log-on, never in one that
    // stopped early.
    QVERIFY(!fake.receivedBytes().contains("s3cret") || rig.lastSuccess());
    QCOMPARE(rig.endings(), 1);
}

ZEV_TEST_MAIN(TestFtpTls)
#include "tst_ftptls.moc"
