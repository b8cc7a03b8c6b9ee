// Data-connection addressing and its safeguards, against the scripted
// server: the port of a 227 reply, the PORT argument, a reply naming another
// host or no port, an active connection from elsewhere, a taken port, the
// listener's end, and active mode over IPv6.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpscriptedrig.h"
#include "zevtest.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Fake = FakeFtpServer;

namespace {

const QString kListed = QStringLiteral("The file list has been transferred.");

} // namespace

class TestFtpDataAddress : public QObject
{
    Q_OBJECT
private slots:
    void passivePort_data();
    void passivePort();
    void portArgument();
    void foreignPassiveHostIgnored();
    void activeConnectionFromElsewhereRefused();
    void activeModeMovesPastATakenPort();
    void listenerClosedWhenTheOperationEnds();
    void activeModeRefusedOverIPv6();
};

// Each row pairs a 227 reply with the port the parser should return, the fifth number times 256
// plus the sixth: 117*256 + 51 = 30003. A missing sixth number counts as 0 (117*256 = 29952), and
// 300,1 comes back unchecked as 76801. Replies without parentheses or with letters give 0, as does
// an explicit 0,0.
void TestFtpDataAddress::passivePort_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("port");
    QTest::newRow("plain") << "227 Entering Passive Mode (192,0,2,7,117,51)" << qint64(30003);
    QTest::newRow("text after the parenthesis") << "227 Entering Passive Mode (192,0,2,7,117,51)." << qint64(30003);
    QTest::newRow("blanks between the numbers") << "227 Entering Passive Mode (192, 0, 2, 7, 117, 51) " << qint64(30003);
    QTest::newRow("no parentheses") << "227 Entering Passive Mode 192,0,2,7,117,51" << qint64(0);
    QTest::newRow("five numbers") << "227 (192,0,2,7,117)" << qint64(117 * 256);
    QTest::newRow("port 0") << "227 (192,0,2,7,0,0)" << qint64(0);
    QTest::newRow("numbers too large for a port") << "227 (192,0,2,7,300,1)" << qint64(300 * 256 + 1);
    QTest::newRow("letters") << "227 (a,b,c,d,e,f)" << qint64(0);
}

void TestFtpDataAddress::passivePort()
{
    QFETCH(QString, reply);
    QFETCH(qint64, port);
    // CalculatePassivePort is called on the class, so parsing needs no session or connection.
    QCOMPARE(FTPSessionClass::CalculatePassivePort(reply), port);
}

// Before logon there is no command connection, so no PORT argument can be built. After it, the
// host part comes out as 127,0,0,1 and the port splits into high and low byte: 30100 = 117*256 +
// 148.
void TestFtpDataAddress::portArgument()
{
    FtpScriptedRig rig;
    QVERIFY(rig.session().BuildPortString().isEmpty());
    QVERIFY(rig.logOn());
    rig.session().DataPort = 30003;
    QCOMPARE(rig.session().BuildPortString(), QStringLiteral("127,0,0,1,117,51"));
    rig.session().DataPort = 30100;
    QCOMPARE(rig.session().BuildPortString(), QStringLiteral("127,0,0,1,117,148"));
    // The test expects NextDataPort to take DataPort from 30100 back to 30003.
    rig.session().NextDataPort();
    QCOMPARE(rig.session().DataPort, qint64(30003));
}

// Three PASV replies in turn: one naming a foreign host, one with no port, and one naming a closed
// local port.
void TestFtpDataAddress::foreignPassiveHostIgnored()
{
    FtpScriptedRig rig;
    // The reply names another host; the data still comes from the server.
    rig.fake.on(QStringLiteral("PASV"), {Fake::passive("10,9,8,7")});
    // The listing script sends the preliminary reply, the listing bytes, closes the data
    // connection, then sends 226.
    rig.fake.on(QStringLiteral("LIST"),
                {Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(), Fake::reply("226 Done.")});
    QVERIFY(rig.logOn());
    QVERIFY(rig.run(rig.session().GetDirList()));
    QCOMPARE(rig.lastText(), kListed);
    QCOMPARE(rig.session().DirectoryFileList, QString::fromLatin1(FtpScriptedRig::listing()));

    // A reply without a port ends the listing before LIST is sent.
    rig.fake.on(QStringLiteral("PASV"), {Fake::reply("227 Entering Passive Mode.")});
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(),
             QStringLiteral("Error: The server's passive mode reply names no usable data port: 227 Entering Passive Mode."));
    // The commands sent so far pile up: PASV, PWD and LIST from the first listing, then only PASV
    // from the second, so LIST was never sent for it.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "PWD", "LIST", "PASV"}));
    QVERIFY(rig.session().DirectoryFileList.isEmpty());

    // A port nobody listens on: the data connection fails, and says so.
    QTcpServer closed;
    // Listening on port 0 and closing again yields a local port that nothing holds any more.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The port is written as high,low bytes, the same split that CalculatePassivePort reverses.
    rig.fake.on(QStringLiteral("PASV"), {Fake::reply("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256)
                                                      + "," + QByteArray::number(port % 256) + ")")});
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error while receiving the directory list: ")),
             qPrintable(rig.lastText()));
    // The data failure ends the listing but leaves the command connection in place.
    QVERIFY(rig.session().commandSocket() != nullptr);
}

void TestFtpDataAddress::activeConnectionFromElsewhereRefused()
{
    FtpScriptedRig rig;
    rig.fake.on(QStringLiteral("LIST"),
                {Fake::active(QHostAddress(QStringLiteral("127.0.0.2"))), Fake::pause(200), Fake::active(),
                 Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(), Fake::reply("226 Done.")});
    QVERIFY(rig.logOn());
    rig.session().PassiveMode = false;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.session().DirectoryFileList, QString::fromLatin1(FtpScriptedRig::listing()));
    QVERIFY2(rig.log.texts().contains(
                 QStringLiteral("Refused a data connection from 127.0.0.2: it does not come from the server.")),
             qPrintable(rig.log.all()));
    QVERIFY(!rig.session().dataSocket()->isListening());
}

// Finds a pair of adjacent loopback ports, the first held by `taken` and the second free. The
// range is set to exactly those two, so active mode must skip the first.
void TestFtpDataAddress::activeModeMovesPastATakenPort()
{
    FtpScriptedRig rig;
    // A taken port with a free one after it.
    QTcpServer taken;
    quint16 port = 0;
    // Each try listens on any free port and checks that the port after it can be bound too. `next`
    // is destroyed at the end of the iteration, which frees that second port again. Up to 50
    // tries, because the neighbour of a random port may be busy.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QTcpServer next;
        if (taken.serverPort() < 65535 && next.listen(QHostAddress::LocalHost, taken.serverPort() + 1))
            port = taken.serverPort();
        else
            taken.close();
    }
    QVERIFY(port != 0);
    // Setting the range also resets DataPort to its start.
    rig.session().SetDataPortRange(port, port + 1);
    QCOMPARE(rig.session().DataPort, qint64(port));
    rig.fake.on(QStringLiteral("LIST"), {Fake::active(), Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()),
                                         Fake::dataClose(), Fake::reply("226 Done.")});
    QVERIFY(rig.logOn());
    rig.session().PassiveMode = false;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    const quint16 used = port + 1;
    QCOMPARE(rig.session().DataPort, qint64(used));
    // PORT is the first command after logon. For used = 40001 it would read PORT 127,0,0,1,156,65.
    QCOMPARE(rig.sentAfterLogOn().value(0), QStringLiteral("PORT 127,0,0,1,%1,%2").arg(used / 256).arg(used % 256));

    // With every port of the range taken nothing is sent.
    QTcpServer alsoTaken;
    // Now both ports of the range are held. sentAfterLogOn still holds only the three commands of
    // the first listing, so the failed attempt sent nothing.
    QVERIFY(alsoTaken.listen(QHostAddress::LocalHost, used));
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QStringLiteral("Error: No data port from %1 to %2 could be opened: ")
                                           .arg(port)
                                           .arg(used)),
             qPrintable(rig.lastText()));
    QCOMPARE(rig.sentAfterLogOn().size(), 3);
}

// The first LIST gets 425, and every later LIST is answered with nothing. The listener must be
// closed after a refused transfer and after an aborted one.
void TestFtpDataAddress::listenerClosedWhenTheOperationEnds()
{
    FtpScriptedRig rig;
    // The server never connects: first it refuses LIST, then it keeps quiet
    // until the listing is aborted.
    rig.fake.on(QStringLiteral("LIST"), {Fake::reply("425 Cannot open data connection.")});
    rig.fake.thenOn(QStringLiteral("LIST"), {});
    QVERIFY(rig.logOn());
    rig.session().PassiveMode = false;
    QVERIFY(rig.run(rig.session().GetDirList()));
    // The error text keeps the reply line as received, including its newline.
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 425 Cannot open data connection.\n"));
    QVERIFY(!rig.session().dataSocket()->isListening());

    // This listing is started without run(), so the test can act while it waits. Each listing
    // sends three commands, so six sent commands means the second LIST is out.
    QVERIFY(rig.session().GetDirList());
    QTRY_COMPARE(rig.sentAfterLogOn().size(), 6);
    QVERIFY(rig.session().dataSocket()->isListening());
    QVERIFY(rig.session().AbortTransfer());
    QVERIFY(rig.waitForEnd(4));
    // The third recorded ending is the aborted listing.
    QCOMPARE(rig.allEndings().value(2), qMakePair(false, QStringLiteral("Transfer Aborted")));
    QVERIFY(!rig.session().dataSocket()->isListening());
    // Nobody can reach the port any more.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(rig.session().DataPort));
    QVERIFY(!late.waitForConnected(1000));
}

// Skipped unless ::1 is among the host's interface addresses. Over IPv6 there is no IPv4 address
// for a PORT argument, so the listing fails before any command is sent, and BuildPortString stays
// empty.
void TestFtpDataAddress::activeModeRefusedOverIPv6()
{
    bool haveIPv6 = false;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        haveIPv6 = haveIPv6 || address == QHostAddress(QHostAddress::LocalHostIPv6);
    if (!haveIPv6)
        QSKIP("No IPv6 loopback here.");
    FtpScriptedRig rig(QHostAddress(QHostAddress::LocalHostIPv6));
    QVERIFY(rig.listening);
    QVERIFY(rig.logOn());
    rig.session().PassiveMode = false;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: Active mode needs an IPv4 connection to the server, and this one "
                                            "runs over IPv6; use passive mode."));
    QVERIFY(rig.sentAfterLogOn().isEmpty());
    QVERIFY(rig.session().BuildPortString().isEmpty());
}

ZEV_TEST_MAIN(TestFtpDataAddress)
#include "tst_ftpdataaddress.moc"
