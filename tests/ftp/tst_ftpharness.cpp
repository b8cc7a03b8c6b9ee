// The FTP test harness itself (the fixture tree, the certificates, the
// servers' accounts and TLS) and the first sessions against the real
// servers.

#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "recordingftplog.h"
#include "testcertificates.h"
#include "vsftpdserver.h"
#include "zevtest.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one session operation as reported by its finished signal. When the operation does not
// start, or no signal comes within 15 seconds, finished stays false and the other fields keep
// their defaults.
struct Outcome
{
    bool finished = false;
    bool success = false;
    QString text;
};

// Runs a session operation such as &FTPSessionClass::Logon to completion. The spy is attached
// before the call so that an emission during the call's event processing is not lost. A false
// return from the entry means the operation never started.
Outcome runToEnd(FTPSessionClass &session, bool (FTPSessionClass::*entry)())
{
    Outcome outcome;
    QSignalSpy spy(&session, &FTPSessionClass::finished);
    if (!(session.*entry)())
        return outcome;
    if (!spy.wait(15000))
        return outcome;
    outcome.finished = true;
    // The finished signal carries the success flag first and the message text second. Only the
    // first emission is read.
    outcome.success = spy.first().at(0).toBool();
    outcome.text = spy.first().at(1).toString();
    return outcome;
}

// Reads one reply line from a raw control connection. The event loop runs
// meanwhile: the scripted server lives in this thread.
QByteArray readLine(QTcpSocket &socket)
{
    // Gives up after 5 seconds and returns whatever is buffered, trimmed, which may be empty. The
    // caller's comparison then fails rather than hanging.
    QDeadlineTimer deadline(5000);
    while (!socket.canReadLine() && !deadline.hasExpired())
        QTest::qWait(5);
    return socket.readLine().trimmed();
}

// The data port of a 227 reply: the last two of the six numbers.
quint16 passivePort(const QByteArray &reply)
{
    // For example, "227 Entering Passive Mode (127,0,0,1,195,80)" gives 195 * 256 + 80 = 50000. A
    // reply without exactly six numbers gives 0.
    const qsizetype open = reply.indexOf('(');
    const qsizetype close = reply.indexOf(')', open);
    const QList<QByteArray> fields = reply.mid(open + 1, close - open - 1).split(',');
    return fields.size() == 6 ? quint16(fields.at(4).toInt() * 256 + fields.at(5).toInt()) : 0;
}

// Polls with qWait instead of waitForConnected so the event loop keeps turning for a scripted
// server living in this thread. Returns whether the socket reached ConnectedState within 5
// seconds.
bool connectLive(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(5000);
    while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QTest::qWait(5);
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

// Registers the reaction type so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

class TestFtpHarness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fixtureTree();
    void certificates_data();
    void certificates();
    void tlsServer_data();
    void tlsServer();
    void anonymousLogOnAndOff();
    void accounts_data();
    void accounts();
    void vsftpdServer();
    void scriptedDataConnections_data();
    void scriptedDataConnections();
    void scriptedUpload();

private:
    // Temporary folder holding the fixture tree. It is built once in initTestCase and served by
    // every server the tests start, and it is deleted with the test object.
    QTemporaryDir mRoot;
};

// Runs once before all test functions. A failure here stops the remaining tests, so nothing runs
// against a missing tree or missing certificates.
void TestFtpHarness::initTestCase()
{
    QVERIFY(mRoot.isValid());
    QString error;
    QVERIFY2(FtpFixtureTree::create(mRoot.path(), &error), qPrintable(error));
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
}

void TestFtpHarness::fixtureTree()
{
    const QDir root(mRoot.path());
    // The odd size 70001 and the empty file are what later transfers are compared against.
    QCOMPARE(QFileInfo(root.filePath(QStringLiteral("pub/data70001.bin"))).size(), 70001);
    QCOMPARE(QFileInfo(root.filePath(QStringLiteral("pub/empty.bin"))).size(), 0);
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("pub/release notes.txt"))).isFile());
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("pub/nested/inner/deep.txt"))).isFile());
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("pub/nested/empty folder"))).isDir());
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("incoming"))).isDir());
    const QFileInfo link(root.filePath(QStringLiteral("pub/data-link")));
    QVERIFY(link.isSymLink());
    // symLinkTarget yields an absolute path, so it is compared with the full path of the data
    // file.
    QCOMPARE(link.symLinkTarget(), root.filePath(QStringLiteral("pub/data70001.bin")));
    QFile data(root.filePath(QStringLiteral("pub/data70001.bin")));
    QVERIFY(data.open(QIODevice::ReadOnly));
    // The content must equal pattern(70001) so that downloads can be checked byte for byte against
    // the same generator.
    QCOMPARE(data.readAll(), FtpFixtureTree::pattern(70001));
}

void TestFtpHarness::certificates_data()
{
    QTest::addColumn<TestCertificates::Server>("server");
    QTest::addColumn<QSslError::SslError>("expected");
    QTest::newRow("trusted") << TestCertificates::Server::Trusted << QSslError::NoError;
    QTest::newRow("unknown authority") << TestCertificates::Server::UnknownAuthority
                                       << QSslError::UnableToGetLocalIssuerCertificate;
    QTest::newRow("wrong host") << TestCertificates::Server::WrongHost << QSslError::HostNameMismatch;
}

void TestFtpHarness::certificates()
{
    QFETCH(TestCertificates::Server, server);
    QFETCH(QSslError::SslError, expected);
    const TestCertificates &certificates = TestCertificates::instance();
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificates.certificateFile(server));
    // Each certificate file holds only the leaf certificate.
    QCOMPARE(chain.size(), 1);
    QVERIFY(QFileInfo(certificates.keyFile(server)).size() > 0);

    // Verified as a client that trusts the test authority would.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates.authorityFile());
    // QSslCertificate::verify checks against the default configuration's CA list, so the test
    // authority is added there. The change lasts for the rest of the process.
    QSslConfiguration::setDefaultConfiguration(configuration);
    QList<QSslError::SslError> found;
    for (const QSslError &error : QSslCertificate::verify(chain, QStringLiteral("127.0.0.1")))
        found.append(error.error());
    if (expected == QSslError::NoError)
        QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.value(0))));
    else
        QVERIFY2(found.contains(expected), qPrintable(QString::number(found.value(0))));
}

void TestFtpHarness::tlsServer_data()
{
    QTest::addColumn<int>("throttle");
    QTest::newRow("plain speed") << 0;
    QTest::newRow("throttled") << 4096;
}

void TestFtpHarness::tlsServer()
{
    QFETCH(int, throttle);
    const TestCertificates &certificates = TestCertificates::instance();
    FtpServerProcess server(mRoot.path());
    // Each row runs the same handshake with and without the throttle.
    server.setThrottle(throttle);
    server.setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                  certificates.keyFile(TestCertificates::Server::Trusted));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QSslSocket socket;
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(certificates.authorityFile()));
    // With VerifyPeer the handshake fails unless the server certificate chains to the test
    // authority and matches server.host().
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(configuration);
    socket.connectToHost(server.host(), server.port());
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(readLine(socket).startsWith("220 "));
    socket.write("AUTH TLS\r\n");
    QVERIFY(readLine(socket).startsWith("234 "));
    // The handshake starts only after the 234 reply, so the plain-text greeting and AUTH exchange
    // are read before encryption.
    socket.startClientEncryption();
    // The server log is appended to the message so a failed handshake can be diagnosed.
    QVERIFY2(socket.waitForEncrypted(5000), qPrintable(socket.errorString() + server.log()));
    socket.write("PBSZ 0\r\n");
    // This reply arrives over the encrypted channel, which proves the server keeps talking after
    // the handshake.
    QVERIFY(readLine(socket).startsWith("200 "));
}

void TestFtpHarness::anonymousLogOnAndOff()
{
    FtpServerProcess server(mRoot.path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    RecordingFtpLog log;
    // The log's host name is the one shown in the connecting message, which is why that text names
    // it rather than the server address.
    log.host = QStringLiteral("ftp.quorvane.test");
    FTPSessionClass session(&log);
    session.SetLoginInfo(server.host(), QStringLiteral("anonymous"), QStringLiteral("guest-pass@"));
    session.CommandPort = server.port();

    const Outcome logon = runToEnd(session, &FTPSessionClass::Logon);
    QVERIFY2(logon.finished, qPrintable(log.all()));
    QVERIFY2(logon.success, qPrintable(logon.text));
    QCOMPARE(logon.text, QStringLiteral("Connected to Quorvane server."));
    // shownTexts holds only the two user-facing messages, while texts also records raw server
    // replies such as the 220 greeting.
    QCOMPARE(log.shownTexts(),
             QStringList({"Connecting to ftp.quorvane.test. Please be patient, this takes a few seconds.",
                          "Connected to Quorvane server."}));
    QVERIFY(log.texts().contains(QStringLiteral("220 ZEV test server ready.")));

    const Outcome logoff = runToEnd(session, &FTPSessionClass::Logoff);
    QVERIFY(logoff.success);
    QCOMPARE(logoff.text, QStringLiteral("Logoff Complete."));
    // Neither the password nor the user-facing log may reveal the password.
    QVERIFY(!log.all().contains(QLatin1String("guest-pass")));
    QVERIFY(!log.error);
}

void TestFtpHarness::accounts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("anonymousAllowed");
    QTest::addColumn<QString>("text");
    QTest::newRow("account") << "zevuser" << "zev-secret" << true << "Connected to Quorvane server.";
    // Refusals come back as "Error: " plus the server reply and a trailing newline.
    QTest::newRow("wrong password") << "zevuser" << "wrong-secret" << true << "Error: 530 Authentication failed.\n";
    QTest::newRow("account without a password") << "nopass" << "" << true << "Connected to Quorvane server.";
    QTest::newRow("anonymous refused") << "anonymous" << "guest@" << false
                                       << "Error: 530 Anonymous access not allowed.\n";
}

void TestFtpHarness::accounts()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, anonymousAllowed);
    QFETCH(QString, text);

    FtpServerProcess server(mRoot.path());
    // Every row gets the same accounts and read-only folder. Only whether anonymous logon is
    // allowed changes.
    server.setAnonymous(anonymousAllowed);
    server.addUser(QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    server.addUser(QStringLiteral("nopass"), QString());
    server.addReadOnlyFolder(FtpFixtureTree::readOnlyFolder());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    session.SetLoginInfo(server.host(), user, password);
    session.CommandPort = server.port();
    const Outcome logon = runToEnd(session, &FTPSessionClass::Logon);
    QVERIFY(logon.finished);
    QCOMPARE(logon.text, text);
    // The check is skipped for an empty password, because every string contains the empty string.
    if (!password.isEmpty())
        QVERIFY(!log.all().contains(password));
}

void TestFtpHarness::vsftpdServer()
{
    // Started from its package by the fixture, vsftpd greets, lets a
    // session log on with TLS, list and fetch, keeps the read-only folder
    // read-only, and its stop ends the server and every session it runs.
    const TestCertificates &certificates = TestCertificates::instance();
    VsftpdProcess server(mRoot.path());
    server.setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                  certificates.keyFile(TestCertificates::Server::Trusted));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.isRunning());

    QTemporaryDir local;
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    session.SetLoginInfo(server.host(), server.logOnUser(), server.logOnPassword());
    session.CommandPort = server.port();
    // With FTPS set the session negotiates TLS and trusts only the test authority given by
    // TrustedCAFile.
    session.FTPS = true;
    session.TrustedCAFile = certificates.authorityFile();
    session.SetLocalDirectoryPathName(local.path());
    const Outcome logon = runToEnd(session, &FTPSessionClass::Logon);
    QVERIFY2(logon.success, qPrintable(logon.text + QLatin1Char('\n') + server.log()));
    // Logging on with FTPS must also turn on protection of the data connections.
    QVERIFY(session.dataProtection());
    session.SetServerDirectoryPathName(QStringLiteral("/pub"));
    QVERIFY(runToEnd(session, &FTPSessionClass::ChangeDir).success);
    session.AddFileName(QStringLiteral("data70001.bin"));
    const Outcome download = runToEnd(session, &FTPSessionClass::GetSingleFile);
    QVERIFY2(download.success, qPrintable(download.text + QLatin1Char('\n') + server.log()));
    QFile fetched(QDir(local.path()).filePath(QStringLiteral("data70001.bin")));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    // The fetched copy lands in the local folder and must match the fixture byte for byte.
    QCOMPARE(fetched.readAll(), FtpFixtureTree::pattern(70001));
    session.AddFileName(QStringLiteral("data70001.bin"));
    // Uploading the same name into /pub must be refused with a 5xx reply.
    const Outcome upload = runToEnd(session, &FTPSessionClass::PutSingleFile);
    QVERIFY(!upload.success);
    QVERIFY2(upload.text.startsWith(QLatin1String("Error: 5")), qPrintable(upload.text));
    // The server-side file keeps its 70001 bytes, which shows the refused upload wrote nothing.
    QCOMPARE(QFileInfo(QDir(mRoot.path()).filePath(QStringLiteral("pub/data70001.bin"))).size(), 70001);

    // A session still logged on when the server stops is ended with it.
    QTcpSocket other;
    QVERIFY(connectLive(other, server.port()));
    QVERIFY(readLine(other).startsWith("220"));
    // The port is kept so the refusal check after stop targets the same port.
    const quint16 port = server.port();
    server.stop();
    QVERIFY(!server.isRunning());
    // Waits until the server's stop drops the raw control connection.
    QTRY_COMPARE(other.state(), QAbstractSocket::UnconnectedState);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // After stop, nothing listens on that port any more.
    QVERIFY(!late.waitForConnected(1000));
}

void TestFtpHarness::scriptedDataConnections_data()
{
    using Fake = FakeFtpServer;
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QString>("source");
    QTest::addColumn<FakeFtpServer::Reaction>("retrieve");
    QTest::addColumn<QList<QByteArray>>("replies");

    const QByteArray body("listing line one\r\nline two\r\n");
    QTest::newRow("passive")
        << true << "127.0.0.1"
        << Fake::Reaction{Fake::reply("150 Here it comes."), Fake::dataSend(body), Fake::dataClose(),
                          Fake::pause(50), Fake::reply("226 Done.")}
        << QList<QByteArray>{"150 Here it comes.", "226 Done."};
    // Both replies arrive in one write before any data. The client must accept completion that
    // comes ahead of the payload.
    QTest::newRow("226 before the data")
        << true << "127.0.0.1"
        << Fake::Reaction{Fake::send("150 Here it comes.\r\n226 Done.\r\n"), Fake::pause(100), Fake::dataSend(body),
                          Fake::dataClose()}
        << QList<QByteArray>{"150 Here it comes.", "226 Done."};
    QTest::newRow("active")
        << false << "127.0.0.1"
        << Fake::Reaction{Fake::reply("150 Connecting."), Fake::active(), Fake::dataSend(body), Fake::dataClose(),
                          Fake::pause(50), Fake::reply("226 Done.")}
        << QList<QByteArray>{"150 Connecting.", "226 Done."};
    QTest::newRow("active from another address")
        << false << "127.0.0.2"
        << Fake::Reaction{Fake::reply("150 Connecting."), Fake::active(QHostAddress(QStringLiteral("127.0.0.2"))),
                          Fake::dataSend(body), Fake::dataClose(), Fake::pause(50), Fake::reply("226 Done.")}
        << QList<QByteArray>{"150 Connecting.", "226 Done."};
}

void TestFtpHarness::scriptedDataConnections()
{
    using Fake = FakeFtpServer;
    QFETCH(bool, passive);
    QFETCH(QString, source);
    QFETCH(FakeFtpServer::Reaction, retrieve);
    QFETCH(QList<QByteArray>, replies);

    Fake fake;
    QVERIFY(fake.listen());
    // Each command name maps to its scripted reaction. RETR takes the row's reaction.
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    fake.on(QStringLiteral("PORT"), {Fake::reply("200 PORT ok.")});
    fake.on(QStringLiteral("RETR"), retrieve);

    QTcpSocket control;
    QVERIFY(connectLive(control, fake.port()));
    QCOMPARE(readLine(control), QByteArray("220 Fake server ready."));

    QTcpSocket passiveData;
    QTcpServer listener;
    // A QPointer because in active mode the socket comes from nextPendingConnection and stays null
    // until the server connects. The QTRY_VERIFY below checks it before use.
    QPointer<QTcpSocket> data;
    QHostAddress peer;
    QByteArray received;
    if (passive) {
        control.write("PASV\r\n");
        const QByteArray reply = readLine(control);
        QVERIFY(reply.startsWith("227 Entering Passive Mode (127,0,0,1,"));
        QVERIFY(connectLive(passiveData, passivePort(reply)));
        data = &passiveData;
        peer = passiveData.peerAddress();
        // Data is collected as it arrives, since the server may close before the test reads.
        connect(data, &QIODevice::readyRead, data, [&] { received += data->readAll(); });
    } else {
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            data = listener.nextPendingConnection();
            peer = data->peerAddress();
            connect(data, &QIODevice::readyRead, data, [&] { received += data->readAll(); });
        });
        const quint16 port = listener.serverPort();
        // The port is split into high and low bytes, so 50000 is sent as 195,80.
        control.write("PORT 127,0,0,1," + QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256)
                      + "\r\n");
        QCOMPARE(readLine(control), QByteArray("200 PORT ok."));
    }
    control.write("RETR x\r\n");
    QList<QByteArray> got;
    // Reads exactly as many reply lines as the row expects, each with the 5-second limit.
    for (int i = 0; i < replies.size(); ++i)
        got.append(readLine(control));
    QCOMPARE(got, replies);
    // Waiting for the data connection to close ensures all of the body has been received before it
    // is compared.
    QTRY_VERIFY(data && data->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(peer, QHostAddress(source));
    QCOMPARE(received, QByteArray("listing line one\r\nline two\r\n"));
    // The server logged exactly the two commands, without their line endings. The greeting is not
    // counted.
    QCOMPARE(fake.received().size(), 2);
    QVERIFY(fake.received().first().startsWith(passive ? QLatin1String("PASV") : QLatin1String("PORT 127,0,0,1,")));
    QCOMPARE(fake.received().last(), QStringLiteral("RETR x"));
}

void TestFtpHarness::scriptedUpload()
{
    using Fake = FakeFtpServer;
    Fake fake;
    QVERIFY(fake.listen());
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    // STOR answers only 150. The upload's end is marked by the client closing the data connection.
    fake.on(QStringLiteral("STOR"), {Fake::reply("150 Send it.")});
    QTcpSocket control;
    QVERIFY(connectLive(control, fake.port()));
    QVERIFY(readLine(control).startsWith("220 "));
    control.write("PASV\r\n");
    QTcpSocket data;
    QVERIFY(connectLive(data, passivePort(readLine(control))));
    control.write("STOR up.bin\r\n");
    QCOMPARE(readLine(control), QByteArray("150 Send it."));
    const QByteArray body = FtpFixtureTree::pattern(5000);
    // A 5000-byte pattern gives a body long enough that it need not arrive in one read.
    data.write(body);
    data.disconnectFromHost();
    QTRY_COMPARE(fake.dataReceived(), body);
    // The fake must see the close as coming from the client, not from itself.
    QTRY_VERIFY(fake.dataClosedByClient());
}

ZEV_TEST_MAIN(TestFtpHarness)
#include "tst_ftpharness.moc"
