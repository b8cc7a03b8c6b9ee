// The ends of TLS data connections, against the scripted server: a server
// that sends its close_notify and waits for the client's close before its
// 226, one that sends the 226 first, one that closes without close_notify.
// Listings, downloads, resumed downloads and tree walks, on an open session
// and in sessions of their own, in passive and active mode: each ends at
// once, with everything received, and the client closes its side of the
// connection. And with a log that lets events run for a while on the 226
// line, so that the data connection's end, a reset too, comes while the
// session is busy: a transfer whose data all came is complete all the same,
// against the scripted server and against pyftpdlib and vsftpd in the four
// modes.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftptransferrig.h"
#include "ftptreefixture.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;

namespace {

// Ways the scripted server can end a TLS data connection relative to its 226 reply. These cover
// close_notify before or after the reply, a plain close without close_notify, and a reset.
enum class Ending {
    WaitsForClientClose,
    ReplyFirst,
    NoCloseNotify,
    ReplyThenNoCloseNotify,
    ReplyThenCloseNotifyAndClose,
    ReplyThenReset,
};
// The operations tried against each ending. ResumedDownload restarts a partly downloaded file, and
// the tree operations list /pub before acting on its one file.
enum class Operation { Listing, Download, ResumedDownload, TreeDownload, TreeDelete };

// Well below the session's time-out of 3 s: the end must not wait for it.
constexpr qint64 kPromptEndMs = 1500;

// The local file's content before a resumed download. Its length of 8 is what REST must send and
// what the downloaded data must be appended after.
const QByteArray kPartial = "partial:";

// 70001 bytes of the fixture pattern. realServersWhileTheLogRunsEvents compares data70001.bin from
// the real servers with this.
QByteArray body()
{
    return FtpFixtureTree::pattern(70001);
}

// A log that keeps the session busy on the 226 line, letting events run
// meanwhile: the data connection's end comes while the session waits for
// the log.
void runEventsOn226(const QString &text)
{
    // Only 226 lines stall. The 100 ms qWait processes events, so socket signals arrive while the
    // session is still inside its log write.
    if (text.startsWith(QLatin1String("226")))
        QTest::qWait(100);
}

// The reply to RETR or LIST: the data over TLS, ended as the row says.
Fake::Reaction transfer(const QByteArray &data, Ending ending, bool passive)
{
    // The reply is always 150 first. In active mode Fake::active() comes before the data is sent.
    Fake::Reaction reaction{Fake::reply("150 Here it comes.")};
    if (!passive)
        reaction.append(Fake::active());
    reaction.append(Fake::dataSend(data));
    switch (ending) {
    case Ending::WaitsForClientClose:
        // The server sends close_notify and holds back its 226 until the client closes. A client
        // that waits for the 226 before closing would sit until the time-out.
        reaction << Fake::dataCloseNotify() << Fake::dataAwaitClientClose() << Fake::reply("226 Transfer complete.");
        break;
    case Ending::ReplyFirst:
        // The 226 comes first and close_notify follows 100 ms later, so the client has the reply
        // before the data connection's end.
        reaction << Fake::reply("226 Transfer complete.") << Fake::pause(100) << Fake::dataCloseNotify()
                 << Fake::dataAwaitClientClose();
        break;
    case Ending::NoCloseNotify:
        // The TCP connection closes with no close_notify, and only then does the 226 arrive.
        reaction << Fake::dataCloseWithoutNotify() << Fake::reply("226 Transfer complete.");
        break;
    case Ending::ReplyThenNoCloseNotify:
        reaction << Fake::reply("226 Transfer complete.") << Fake::dataCloseWithoutNotify();
        break;
    case Ending::ReplyThenCloseNotifyAndClose:
        // close_notify follows the 226, and the plain close comes 30 ms after that.
        reaction << Fake::reply("226 Transfer complete.") << Fake::dataCloseNotify() << Fake::pause(30)
                 << Fake::dataCloseWithoutNotify();
        break;
    case Ending::ReplyThenReset:
        // The 226 is followed by a reset of the data connection instead of an orderly close.
        reaction << Fake::reply("226 Transfer complete.") << Fake::dataReset();
        break;
    }
    return reaction;
}

// The scripted server with explicit TLS, logged on to with the test
// authority trusted.
struct TlsRig : FtpScriptedRig
{
    // Adds replies for the commands the operations use beyond log-on. QUIT is answered for the
    // sessions that log off on their own.
    TlsRig()
    {
        useTls();
        fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
        fake.on(QStringLiteral("CWD"), {Fake::reply("250 Folder changed.")});
        fake.on(QStringLiteral("CDUP"), {Fake::reply("250 Folder changed.")});
        fake.on(QStringLiteral("REST"), {Fake::reply("350 Restarting.")});
        fake.on(QStringLiteral("QUIT"), {Fake::reply("221 Goodbye.")});
        session().SetLocalDirectoryPathName(local.path());
    }
    QString localPath(const QString &name) const { return QDir(local.path()).filePath(name); }

    // The download target. Each TlsRig has its own, removed when the rig is destroyed.
    QTemporaryDir local;
};

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Operation)

class TestFtpTlsDataEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void endsOfTheData_data();
    void endsOfTheData();
    void endsWhileTheLogRunsEvents_data();
    void endsWhileTheLogRunsEvents();
    void realServersWhileTheLogRunsEvents_data();
    void realServersWhileTheLogRunsEvents();

private:
    FtpAccountServers mServers;
};

void TestFtpTlsDataEnd::initTestCase()
{
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
    QString error;
    QVERIFY2(mServers.start(&error, true), qPrintable(error));
}

// 10 cases by the first 3 endings by 2 modes give 60 rows.
void TestFtpTlsDataEnd::endsOfTheData_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("fullSession");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("passive");
    struct Case
    {
        const char *name;
        Operation operation;
        bool fullSession;
        QByteArray data;
    };
    // fullSession rows run a Start* call that logs on and off by itself. The others log on first
    // and run the bare operation on the open session.
    const QList<Case> cases{
        {"listing", Operation::Listing, false, FtpScriptedRig::listing()},
        {"listing in a session of its own", Operation::Listing, true, FtpScriptedRig::listing()},
        {"download", Operation::Download, false, body()},
        {"empty download", Operation::Download, false, QByteArray()},
        {"download in a session of its own", Operation::Download, true, body()},
        {"resumed download", Operation::ResumedDownload, false, body()},
        {"tree download", Operation::TreeDownload, false, body()},
        {"tree download in a session of its own", Operation::TreeDownload, true, body()},
        {"tree delete", Operation::TreeDelete, false, QByteArray()},
        {"tree delete in a session of its own", Operation::TreeDelete, true, QByteArray()},
    };
    const QList<QPair<const char *, Ending>> endings{{"server waits for the client's close", Ending::WaitsForClientClose},
                                                     {"226 first", Ending::ReplyFirst},
                                                     {"no close_notify", Ending::NoCloseNotify}};
    for (const Case &item : cases) {
        for (const auto &ending : endings) {
            for (bool passive : {true, false})
                QTest::addRow("%s, %s, %s", item.name, ending.first, passive ? "passive" : "active")
                    << item.operation << item.fullSession << item.data << ending.second << passive;
        }
    }
}

void TestFtpTlsDataEnd::endsOfTheData()
{
    QFETCH(Operation, operation);
    QFETCH(bool, fullSession);
    QFETCH(QByteArray, data);
    QFETCH(Ending, ending);
    QFETCH(bool, passive);

    TlsRig rig;
    QVERIFY(rig.listening);
    rig.session().PassiveMode = passive;
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    // A one-file listing whose size column is the data's length, so tree walks see /pub/f.bin with
    // the size RETR delivers.
    const QByteArray fileLine = "-rw-r--r--   1 ftp ftp     " + QByteArray::number(data.size()) + " Jan  5 12:00 f.bin\r\n";
    switch (operation) {
    case Operation::Listing:
        rig.fake.on(QStringLiteral("LIST"), transfer(data, ending, passive));
        break;
    case Operation::Download:
        rig.fake.on(QStringLiteral("RETR"), transfer(data, ending, passive));
        break;
    case Operation::ResumedDownload:
        // SIZE reports the whole file: 8 partial bytes plus 70001 gives 70009.
        rig.fake.on(QStringLiteral("SIZE"), {Fake::reply("213 " + QByteArray::number(kPartial.size() + data.size()))});
        rig.fake.on(QStringLiteral("RETR"), transfer(data, ending, passive));
        QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), kPartial));
        break;
    case Operation::TreeDownload:
        rig.fake.on(QStringLiteral("LIST"), transfer(fileLine, ending, passive));
        rig.fake.on(QStringLiteral("RETR"), transfer(data, ending, passive));
        break;
    case Operation::TreeDelete:
        rig.fake.on(QStringLiteral("LIST"), transfer(fileLine, ending, passive));
        rig.fake.on(QStringLiteral("DELE"), {Fake::reply("250 Deleted.")});
        rig.fake.on(QStringLiteral("RMD"), {Fake::reply("250 Removed.")});
        break;
    }
    // The separate log-on happens before the timer starts, so only the operation itself is timed.
    if (!fullSession)
        QVERIFY2(rig.logOn(), qPrintable(rig.lastText()));
    // The operation must add exactly one ending to whatever the log-on already counted.
    const int endingsBefore = rig.endings();

    FTPSessionClass &session = rig.session();
    QElapsedTimer timer;
    timer.start();
    switch (operation) {
    case Operation::Listing:
        QVERIFY(rig.run(fullSession ? session.StartGetDirList() : session.GetDirList()));
        break;
    case Operation::Download:
        session.AddFileName(QStringLiteral("f.bin"));
        QVERIFY(rig.run(fullSession ? session.StartGetFile() : session.GetSingleFile()));
        break;
    case Operation::ResumedDownload:
        session.AddFileName(QStringLiteral("f.bin"));
        QVERIFY(rig.run(session.RestartGetSingleFile()));
        break;
    case Operation::TreeDownload:
        QVERIFY(rig.run(fullSession ? session.StartGetDir() : session.GetDir()));
        break;
    case Operation::TreeDelete:
        QVERIFY(rig.run(fullSession ? session.StartDeleteDir() : session.DeleteDir()));
        break;
    }
    // The operation must finish under 1500 ms, so no ending may rely on the 3 s time-out.
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY2(elapsed < kPromptEndMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(rig.endings(), endingsBefore + 1);

    switch (operation) {
    case Operation::Listing:
        QCOMPARE(session.DirectoryFileList, QString::fromLatin1(data));
        break;
    case Operation::Download:
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), data);
        break;
    case Operation::ResumedDownload:
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), kPartial + data);
        QVERIFY(rig.fake.received().contains(QStringLiteral("REST ") + QString::number(kPartial.size())));
        break;
    case Operation::TreeDownload:
        QCOMPARE(FtpTreeFixture::snapshot(rig.local.path()),
                 (QMap<QString, QByteArray>{{QStringLiteral("pub"), "<folder>"}, {QStringLiteral("pub/f.bin"), data}}));
        break;
    case Operation::TreeDelete: {
        const QStringList sent = rig.fake.received();
        // After the listing, the walk must delete the file, step up and remove /pub, with QUIT
        // added only when the session logs off on its own.
        QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("LIST -a")) + 1),
                 QStringList({"DELE /pub/f.bin", "CDUP", "RMD /pub"}) + (fullSession ? QStringList{"QUIT"} : QStringList()));
        break;
    }
    }
    // Our side of the data connection is closed, not left to the server.
    QTRY_VERIFY_WITH_TIMEOUT(rig.fake.dataClosedByClient(), 1000);
    // On an open session, the data socket must be back to unconnected as well.
    if (!fullSession)
        QCOMPARE(session.dataSocket()->state(), QAbstractSocket::UnconnectedState);
}

// 2 operations by all 6 endings by 2 modes give 24 rows.
void TestFtpTlsDataEnd::endsWhileTheLogRunsEvents_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("passive");
    const QList<QPair<const char *, Ending>> endings{
        {"server waits for the client's close", Ending::WaitsForClientClose},
        {"226, then close_notify", Ending::ReplyFirst},
        {"no close_notify, then 226", Ending::NoCloseNotify},
        {"226, then a close without close_notify", Ending::ReplyThenNoCloseNotify},
        {"226, then close_notify and the close 30 ms later", Ending::ReplyThenCloseNotifyAndClose},
        {"226, then a reset", Ending::ReplyThenReset},
    };
    for (const auto &operation : {qMakePair("listing", Operation::Listing), qMakePair("download", Operation::Download)}) {
        for (const auto &ending : endings) {
            for (bool passive : {true, false})
                QTest::addRow("%s, %s, %s", operation.first, ending.first, passive ? "passive" : "active")
                    << operation.second << ending.second << passive;
        }
    }
}

void TestFtpTlsDataEnd::endsWhileTheLogRunsEvents()
{
    QFETCH(Operation, operation);
    QFETCH(Ending, ending);
    QFETCH(bool, passive);

    TlsRig rig;
    QVERIFY(rig.listening);
    rig.session().PassiveMode = passive;
    const QByteArray data = operation == Operation::Listing ? FtpScriptedRig::listing() : body();
    rig.fake.on(operation == Operation::Listing ? QStringLiteral("LIST") : QStringLiteral("RETR"), transfer(data, ending, passive));
    QVERIFY2(rig.logOn(), qPrintable(rig.lastText()));
    // Set only after the log-on, so that only the transfer's 226 line stalls the session.
    rig.log.whileWriting = runEventsOn226;
    FTPSessionClass &session = rig.session();
    if (operation == Operation::Listing) {
        QVERIFY(rig.run(session.GetDirList()));
    } else {
        session.AddFileName(QStringLiteral("f.bin"));
        QVERIFY(rig.run(session.GetSingleFile()));
    }
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    if (operation == Operation::Listing)
        QCOMPARE(session.DirectoryFileList, QString::fromLatin1(data));
    else
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), data);
    // The session goes on.
    QVERIFY(rig.run(session.GetWorkingDir()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
}

// 2 server kinds by 2 operations by TLS on and off by 2 modes give 16 rows. pyftpdlib rows carry
// no server prefix in their names.
void TestFtpTlsDataEnd::realServersWhileTheLogRunsEvents_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("listing");
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        for (bool listing : {true, false}) {
            for (bool tls : {false, true}) {
                for (bool passive : {true, false})
                    QTest::addRow("%s%s, %s%s", kind == FtpServerKind::Vsftpd ? "vsftpd, " : "",
                                  listing ? "listing" : "download", passive ? "passive" : "active", tls ? ", TLS" : "")
                        << kind << passive << tls << listing;
            }
        }
    }
}

void TestFtpTlsDataEnd::realServersWhileTheLogRunsEvents()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, listing);

    // One server per kind and TLS setting, started once in initTestCase and shared by all rows.
    FtpTestServer &server = mServers.server(kind, tls);
    FtpTransferRig rig(server, passive, tls);
    // The server log is added to the message, so a failed log-on shows the server's side as well.
    QVERIFY2(rig.logOnTo(QStringLiteral("/pub")), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    rig.log.whileWriting = runEventsOn226;
    FTPSessionClass &session = rig.session();
    if (listing) {
        QVERIFY(rig.run(session.GetDirList()));
    } else {
        session.AddFileName(QStringLiteral("data70001.bin"));
        QVERIFY(rig.run(session.GetSingleFile()));
    }
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    if (listing)
        QVERIFY2(session.DirectoryFileList.contains(QLatin1String("data70001.bin")), qPrintable(session.DirectoryFileList));
    else
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), body());
    // A follow-up command proves that the session is still usable after the stalled 226.
    QVERIFY(rig.run(session.GetWorkingDir()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
}

ZEV_TEST_MAIN(TestFtpTlsDataEnd)
#include "tst_ftptlsdataend.moc"
