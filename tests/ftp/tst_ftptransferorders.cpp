// File transfers, deletes and renames against the scripted server, for what
// a real server will not do on demand: hostile names refused before
// anything is sent, a server that connects the moment it reads PORT, SIZE
// replies in odd forms, a server that ignores REST or cuts a download
// short, a close in place of the reply to QUIT, and the commands a delete
// or rename sends (no data connection). Also the session's delete of a
// local file, which stays inside the local folder.

#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpscriptedrig.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;

Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");
const QByteArray kWhole = "0123456789";

using Entry = bool (FTPSessionClass::*)();

// Maps each entry name used in the test data to the session member it calls; the map is built
// once, on first use. Entries whose names begin with "Start" connect and log on by themselves,
// while the others need an open session, so the tests call rig.logOn() first for them.
const QMap<QString, Entry> &entries()
{
    static const QMap<QString, Entry> map{
        {"GetSingleFile", &FTPSessionClass::GetSingleFile},
        {"RestartGetSingleFile", &FTPSessionClass::RestartGetSingleFile},
        {"PutSingleFile", &FTPSessionClass::PutSingleFile},
        {"RestartPutSingleFile", &FTPSessionClass::RestartPutSingleFile},
        {"DeleteSingleFile", &FTPSessionClass::DeleteSingleFile},
        {"RenameSingleFile", &FTPSessionClass::RenameSingleFile},
        {"StartGetFile", &FTPSessionClass::StartGetFile},
        {"StartPutFile", &FTPSessionClass::StartPutFile},
        {"StartDeleteFile", &FTPSessionClass::StartDeleteFile},
        {"StartRenameFile", &FTPSessionClass::StartRenameFile},
    };
    return map;
}

// Goes by the key's prefix, so any new "Start…" entry is treated as a full session by every test
// here.
bool isFullSession(const QString &entry)
{
    return entry.startsWith(QLatin1String("Start"));
}

// The scripted server with a local folder, answering the transfer commands.
struct OrderRig : FtpScriptedRig
{
    // Points the session's local folder at a fresh temporary folder and registers default replies
    // for the commands every test sends. A test that needs another answer, such as a silent close
    // at QUIT or a refused STOR, registers its own for the same command after construction. SIZE
    // and RETR have no default: tests add them, RETR through serve().
    OrderRig()
    {
        session().SetLocalDirectoryPathName(local.path());
        fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
        fake.on(QStringLiteral("QUIT"), {Fake::reply("221 Goodbye.")});
        fake.on(QStringLiteral("REST"), {Fake::reply("350 Restarting.")});
        fake.on(QStringLiteral("DELE"), {Fake::reply("250 Deleted.")});
        fake.on(QStringLiteral("RNFR"), {Fake::reply("350 Ready for RNTO.")});
        fake.on(QStringLiteral("RNTO"), {Fake::reply("250 Renamed.")});
        // An upload's data is in once the client has closed the connection.
        fake.on(QStringLiteral("STOR"), {Fake::reply("150 Ready."), Fake::pause(150), Fake::reply("226 Stored.")});
    }
    // Joins the name onto the temporary folder as given, with no check that it stays inside.
    QString localPath(const QString &name) const { return QDir(local.path()).filePath(name); }
    // Queues the names in the order given, calls the chosen member through the pointer-to-member,
    // and passes its result to the rig's run(). A true return only says the run finished; whether
    // the work succeeded shows in lastSuccess() and lastText().
    bool runEntry(const QString &entry, const QStringList &names)
    {
        // The session works from the last queued name back, so queuing a.bin then b.bin deletes
        // b.bin first. A rename pair is queued new name first, then present name.
        for (const QString &name : names)
            session().AddFileName(name);
        return run((session().*entries().value(entry))());
    }
    // Sends data as the body of every RETR.
    void serve(const QByteArray &data, const QByteArray &end = "226 Transfer complete.")
    {
        fake.on(QStringLiteral("RETR"),
                {Fake::reply("150 Sending."), Fake::dataSend(data), Fake::dataClose(), Fake::pause(50), Fake::reply(end)});
    }

    // Removed with its contents when the rig goes out of scope, so each test starts from an empty
    // folder.
    QTemporaryDir local;
};

} // namespace

class TestFtpTransferOrders : public QObject
{
    Q_OBJECT
private slots:
    void hostileNamesSendNothing_data();
    void hostileNamesSendNothing();
    void deleteAndRenameOpenNoDataConnection_data();
    void deleteAndRenameOpenNoDataConnection();
    void closeAtQuitIsSuccess_data();
    void closeAtQuitIsSuccess();
    void serverConnectsOnReadingPort_data();
    void serverConnectsOnReadingPort();
    void sizeReplies_data();
    void sizeReplies();
    void offsetBelongsToItsOperation();
    void resumedUploadWaitsForStor();
    void resumedDownloadLength_data();
    void resumedDownloadLength();
    void downloadCutShort_data();
    void downloadCutShort();
    void deleteLocalFileByNameAndByItem();
};

// One row for each entry and each hostile name, plus one row per entry with nothing queued and two
// rows with a wrong count of rename names.
void TestFtpTransferOrders::hostileNamesSendNothing_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");

    // Covers the parent folder, a climb out of it, a forward slash, a backslash, CR LF followed by
    // a further command, an empty name, and an embedded NUL.
    const QStringList hostile{"..", "../outside.bin", "sub/file.bin", "back\\slash.bin", "line\r\nDELE victim.bin",
                              QString(), QStringLiteral("nul") + QChar(0) + QStringLiteral(".bin")};
    for (auto it = entries().cbegin(); it != entries().cend(); ++it) {
        const QString &entry = it.key();
        // A rename's pair puts the hostile name in the new-name place, next to present.bin, which
        // the test creates.
        const bool rename = entry.contains(QLatin1String("Rename"));
        for (const QString &name : hostile) {
            // A full session checks every queued name, so the hostile one
            // sits among good ones; a rename checks both names of its pair.
            QStringList names{name};
            if (rename)
                names = QStringList{name, QStringLiteral("present.bin")};
            // Good pairs go on each side, so StartRenameFile queues six names (three pairs) and
            // StartDeleteFile queues five. The hostile one is therefore neither the first nor the
            // last worked.
            if (isFullSession(entry))
                names = QStringList{"first.bin", "first new.bin"} + names + QStringList{"last.bin", "last new.bin"};
            // The row tag uses FTPPaths::PrintableName's form of the name, because the raw names
            // hold CR, LF and NUL.
            QTest::addRow("%s, %s", qPrintable(entry), qPrintable(FTPPaths::PrintableName(name)))
                << entry << names << "Error: The file name ";
        }
        // With nothing queued, only RenameSingleFile gives the rename message; StartRenameFile
        // gets the general one.
        QTest::addRow("%s, nothing queued", qPrintable(entry))
            << entry << QStringList()
            << (entry == QLatin1String("RenameSingleFile") ? "Error: A rename needs two queued names"
                                                            : "Error: No file name is queued. Nothing was sent.");
    }
    QTest::newRow("RenameSingleFile, one name") << "RenameSingleFile" << QStringList{"old.bin"}
                                                << "Error: A rename needs two queued names";
    // Three names cannot form pairs, and the message reports the count it found.
    QTest::newRow("StartRenameFile, three names")
        << "StartRenameFile" << QStringList{"a", "b", "c"}
        << "Error: Renames take pairs of names (the new name queued first, then the present one), and 3 names are "
           "queued. Nothing was sent.";
}

void TestFtpTransferOrders::hostileNamesSendNothing()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, names);
    QFETCH(QString, text);

    OrderRig rig;
    QVERIFY(rig.listening);
    // The file gives a rename's present name something to point at, and it lets the test check
    // afterwards that no local file was added or removed.
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("present.bin")), "present"));
    const bool fullSession = isFullSession(entry);
    if (!fullSession)
        QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(entry, names));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(text), qPrintable(rig.lastText()));
    // Every expected message, including the rename ones, ends with this sentence.
    QVERIFY(rig.lastText().endsWith(QLatin1String("Nothing was sent.")));
    // Not a byte went out: a full session did not even connect.
    QTest::qWait(50);
    if (fullSession)
        QCOMPARE(rig.fake.connectionCount(), 0);
    else
        QCOMPARE(rig.sentAfterLogOn(), QStringList());
    QCOMPARE(QDir(rig.local.path()).entryList(QDir::Files), QStringList({"present.bin"}));
    // The queue is as it was; an open session stays open.
    QCOMPARE(rig.session().GetFileCount(), qint64(names.size() - 1));
    if (!fullSession) {
        // Besides keeping its socket, the session still answers a later command, which shows the
        // refusal did not close it.
        QVERIFY(rig.session().commandSocket() != nullptr);
        QVERIFY(rig.run(rig.session().GetWorkingDir()));
        QVERIFY(rig.lastSuccess());
    }
}

// Both modes are tried, and the expected command lists hold neither PASV nor PORT, so no data
// connection is ever prepared for these operations.
void TestFtpTransferOrders::deleteAndRenameOpenNoDataConnection_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");

    // Full sessions log on themselves, so their expected list begins with USER and PASS. It is
    // checked against everything the server received, not only what followed a log-on.
    const QStringList logOn{"USER zev", "PASS s3cret"};
    for (bool passive : {true, false}) {
        const char *mode = passive ? "passive" : "active";
        QTest::addRow("DeleteSingleFile, %s", mode) << "DeleteSingleFile" << passive << QStringList{"a.bin"}
                                                    << "File has been deleted."
                                                    << QStringList{"TYPE I", "DELE a.bin"};
        QTest::addRow("StartDeleteFile, %s", mode)
            << "StartDeleteFile" << passive << QStringList{"a.bin", "b.bin"} << "File has been deleted."
            << logOn + QStringList{"TYPE I", "DELE b.bin", "TYPE I", "DELE a.bin", "QUIT"};
        // The single-file rename sends no TYPE I, unlike its full-session form.
        QTest::addRow("RenameSingleFile, %s", mode) << "RenameSingleFile" << passive << QStringList{"new", "old"}
                                                    << "File Rename Complete."
                                                    << QStringList{"RNFR old", "RNTO new"};
        // Pairs (n1,p1) and (n2,p2): the later pair is worked first, each as RNFR present then
        // RNTO new.
        QTest::addRow("StartRenameFile, %s", mode)
            << "StartRenameFile" << passive << QStringList{"n1", "p1", "n2", "p2"} << "File Rename Complete."
            << logOn + QStringList{"TYPE I", "RNFR p2", "RNTO n2", "TYPE I", "RNFR p1", "RNTO n1", "QUIT"};
    }
}

void TestFtpTransferOrders::deleteAndRenameOpenNoDataConnection()
{
    QFETCH(QString, entry);
    QFETCH(bool, passive);
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);

    OrderRig rig;
    rig.session().PassiveMode = passive;
    const bool fullSession = isFullSession(entry);
    if (!fullSession)
        QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(entry, names));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), text);
    // QTRY_COMPARE polls, because the last commands, such as QUIT, may still be arriving at the
    // server after the call returns.
    QTRY_COMPARE(fullSession ? rig.fake.received() : rig.sentAfterLogOn(), sent);
    // -1 means the queue was emptied: every queued name was used.
    QCOMPARE(rig.session().GetFileCount(), qint64(-1));
}

void TestFtpTransferOrders::closeAtQuitIsSuccess_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::newRow("download") << "StartGetFile" << kComplete;
    QTest::newRow("upload") << "StartPutFile" << kComplete;
    QTest::newRow("delete") << "StartDeleteFile" << "File has been deleted.";
    QTest::newRow("rename") << "StartRenameFile" << "File Rename Complete.";
}

void TestFtpTransferOrders::closeAtQuitIsSuccess()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);

    OrderRig rig;
    // Only the download row reads this. Uploads, deletes and renames ignore RETR.
    rig.serve(kWhole);
    // The server closes at QUIT without a word: the work was done.
    rig.fake.on(QStringLiteral("QUIT"), {Fake::close()});
    // Both files exist locally, so uploads have data to send. Downloads replace them, and deletes
    // and renames leave them alone.
    for (const char *name : {"a.bin", "b.bin"})
        QVERIFY(writeWholeFile(rig.localPath(QLatin1String(name)), kWhole));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.runEntry(entry, {"a.bin", "b.bin"}));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), text);
    // Well before the inactivity time-out.
    QVERIFY(clock.elapsed() < rig.session().Timeout / 2);
    QCOMPARE(rig.fake.received().last(), QStringLiteral("QUIT"));
    // The rig records exactly one ending, so the close did not add a second one after the run's
    // own.
    QCOMPARE(rig.endings(), 1);
}

void TestFtpTransferOrders::serverConnectsOnReadingPort_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("expected");
    // Each row gives the local file before the run and what must end up on the server or on disk.
    // The resumed download starts from "0123" locally and must end with all ten bytes; the resumed
    // upload must put only "456789" on the wire, after SIZE reports 4.
    QTest::newRow("download") << "GetSingleFile" << QByteArray() << kWhole;
    QTest::newRow("full-session download") << "StartGetFile" << QByteArray() << kWhole;
    QTest::newRow("resumed download") << "RestartGetSingleFile" << kWhole.left(4) << kWhole;
    QTest::newRow("upload") << "PutSingleFile" << kWhole << kWhole;
    QTest::newRow("full-session upload") << "StartPutFile" << kWhole << kWhole;
    QTest::newRow("resumed upload") << "RestartPutSingleFile" << kWhole << kWhole.mid(4);
}

void TestFtpTransferOrders::serverConnectsOnReadingPort()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, expected);

    OrderRig rig;
    // Active mode, so the client sends PORT and must accept the server's connection.
    rig.session().PassiveMode = false;
    // The server connects as soon as it has read PORT, before it answers:
    // the client must be listening by then.
    rig.fake.on(QStringLiteral("PORT"), {Fake::active(), Fake::pause(50), Fake::reply("200 PORT command successful.")});
    const bool resumedDownload = entry == QLatin1String("RestartGetSingleFile");
    // For the resumed download, the server file holds 10 bytes and the local copy 4. For the
    // resumed upload, the server holds 4, so the upload resumes at offset 4.
    rig.fake.on(QStringLiteral("SIZE"), {Fake::reply(resumedDownload ? "213 10" : "213 4")});
    // Only the six missing bytes are served for the resumed download; other downloads get all ten.
    rig.serve(resumedDownload ? kWhole.mid(4) : kWhole);
    const bool upload = entry.contains(QLatin1String("Put"));
    // A plain download starts with no local file and creates it.
    if (upload || !local.isEmpty())
        QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), local));
    if (!isFullSession(entry))
        QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(entry, {"f.bin"}));
    // On failure, the rig's log is printed with the message to show where the order went wrong.
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + rig.log.all()));
    if (upload)
        QCOMPARE(rig.fake.dataReceived(), expected);
    else
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), expected);
}

void TestFtpTransferOrders::sizeReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");  // empty: resumed from offset 4
    // Extra blanks after the code or after the number are accepted.
    QTest::newRow("213 4") << QByteArray("213 4") << QString();
    QTest::newRow("two blanks") << QByteArray("213  4") << QString();
    QTest::newRow("trailing blank") << QByteArray("213 4 ") << QString();
    const QString noLength = QStringLiteral("Error: The server's reply to SIZE gives no file length: ");
    // Trailing words, letters, a sign, a fraction, a number too large for the length type, and hex
    // are all refused, and the message quotes the reply verbatim.
    for (const char *odd : {"213 4 bytes", "213 abc", "213 -4", "213 4.5", "213 99999999999999999999", "213 0x4"})
        QTest::newRow(odd) << QByteArray(odd) << noLength + QLatin1String(odd);
    // A refusal code passes the server's reply through, newline included.
    QTest::newRow("unknown file") << QByteArray("550 No such file.") << QStringLiteral("Error: 550 No such file.\n");
}

void TestFtpTransferOrders::sizeReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    OrderRig rig;
    rig.fake.on(QStringLiteral("SIZE"), {Fake::reply(reply)});
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), kWhole));
    QVERIFY(rig.logOn());
    // The local file holds 10 bytes, so an offset of 4 leaves six to send.
    QVERIFY(rig.runEntry(QStringLiteral("RestartPutSingleFile"), {"f.bin"}));
    if (error.isEmpty()) {
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.sentAfterLogOn(), QStringList({"TYPE I", "PASV", "SIZE f.bin", "REST 4", "STOR f.bin"}));
        QCOMPARE(rig.fake.dataReceived(), kWhole.mid(4));
        return;
    }
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), error);
    // The wait lets any REST or STOR that should not follow arrive before the test lists what was
    // sent.
    QTest::qWait(100);
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"TYPE I", "PASV", "SIZE f.bin"}));
    QVERIFY(rig.fake.dataReceived().isEmpty());
}

void TestFtpTransferOrders::offsetBelongsToItsOperation()
{
    OrderRig rig;
    rig.fake.on(QStringLiteral("SIZE"), {Fake::reply("213 4")});
    // The second SIZE of the session gets an unparsable length.
    rig.fake.thenOn(QStringLiteral("SIZE"), {Fake::reply("213 four")});
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), kWhole));
    QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(QStringLiteral("RestartPutSingleFile"), {"f.bin"}));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    // After a successful resume, the session keeps the offset it used.
    QCOMPARE(rig.session().RestartByteCount, qint64(4));
    // The second reply gives no length: the first one's offset is not used.
    QVERIFY(rig.runEntry(QStringLiteral("RestartPutSingleFile"), {"f.bin"}));
    QVERIFY(!rig.lastSuccess());
    // A failed parse leaves 0, not the 4 from the previous upload.
    QCOMPARE(rig.session().RestartByteCount, qint64(0));
    // Across both runs, only the first sent REST.
    QCOMPARE(rig.sentAfterLogOn().filter(QStringLiteral("REST")), QStringList({"REST 4"}));
}

void TestFtpTransferOrders::resumedUploadWaitsForStor()
{
    // The data connection stands from PASV on, but nothing of the file may
    // go out before STOR is accepted; this one is refused.
    OrderRig rig;
    rig.fake.on(QStringLiteral("SIZE"), {Fake::reply("213 4")});
    // STOR is held back for 200 ms and then refused, giving the client time to send early data if
    // it would.
    rig.fake.on(QStringLiteral("STOR"), {Fake::pause(200), Fake::reply("553 Not allowed.")});
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), kWhole));
    QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(QStringLiteral("RestartPutSingleFile"), {"f.bin"}));
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 553 Not allowed.\n"));
    QTest::qWait(100);
    QVERIFY(rig.fake.dataReceived().isEmpty());
    // A refused upload leaves the local file as it was.
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), kWhole);
}

void TestFtpTransferOrders::resumedDownloadLength_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("local");
    // "456789" appended to "0123" makes the whole file.
    QTest::newRow("the rest") << kWhole.mid(4) << kComplete << kWhole;
    // The server ignores REST and sends all 10 bytes; 4 + 10 = 14 exceeds the reported 10, so the
    // received bytes are removed and the original 4 remain.
    QTest::newRow("REST ignored: the whole file again")
        << kWhole
        << "Error while receiving the file: f.bin came to 14 bytes, but the server's file holds 10; the bytes "
           "received were taken off again."
        << kWhole.left(4);
    // Only "45" arrives, so 4 + 2 = 6 of 10 bytes. These are kept for a later resume.
    QTest::newRow("cut short") << kWhole.mid(4, 2)
                               << "Error while receiving the file: f.bin holds 6 of the server's 10 bytes; resume "
                                  "it again for the rest."
                               << kWhole.left(6);
}

void TestFtpTransferOrders::resumedDownloadLength()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, text);
    QFETCH(QByteArray, local);

    OrderRig rig;
    rig.fake.on(QStringLiteral("SIZE"), {Fake::reply("213 10")});
    rig.serve(sent);
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), kWhole.left(4)));
    QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(QStringLiteral("RestartGetSingleFile"), {"f.bin"}));
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), local);
    // For a resumed download, PASV comes before TYPE I, the other way round from the resumed
    // upload's order in sizeReplies.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "TYPE I", "SIZE f.bin", "REST 4", "RETR f.bin"}));
}

void TestFtpTransferOrders::downloadCutShort_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("on an open session") << "GetSingleFile";
    QTest::newRow("in a session of its own") << "StartGetFile";
}

void TestFtpTransferOrders::downloadCutShort()
{
    QFETCH(QString, entry);

    // Half the file, the data connection closed, and the server's word
    // that the transfer broke off: nothing lands under the final name.
    OrderRig rig;
    // Five bytes, then the data connection closes and a 426 follows in place of 226.
    rig.serve(kWhole.left(5), "426 Connection closed; transfer aborted.");
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("f.bin")), "an older copy"));
    if (!isFullSession(entry))
        QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(entry, {"f.bin"}));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 426 ")), qPrintable(rig.lastText()));
    // Hidden files are listed too, so a partial file left under another name would show up here.
    QCOMPARE(QDir(rig.local.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"f.bin"}));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("f.bin"))), QByteArray("an older copy"));
}

void TestFtpTransferOrders::deleteLocalFileByNameAndByItem()
{
    FTPSessionClass session;
    QTemporaryDir local;
    QTemporaryDir elsewhere;
    session.SetLocalDirectoryPathName(local.path());
    const QDir folder(local.path());
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("target.bin"));
    QVERIFY(writeWholeFile(folder.filePath(QStringLiteral("old.bin")), "old"));
    QVERIFY(writeWholeFile(target, "target"));
    QVERIFY(writeWholeFile(QDir(elsewhere.path()).filePath(QStringLiteral("beside.bin")), "beside"));
    // link.bin is a symbolic link inside the folder that points at a file in another temporary
    // folder.
    QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("link.bin"))));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));

    QString error;
    // A name is resolved against the session's local folder.
    QVERIFY(session.DeleteLocalFile(QStringLiteral("old.bin"), &error));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("old.bin"))));
    // The link goes, the file it leads to stays.
    QVERIFY(session.DeleteLocalFile(QStringLiteral("link.bin"), &error));
    QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("link.bin"))).isSymLink());
    QCOMPARE(readWholeFile(target), QByteArray("target"));
    // Nothing there: nothing to do.
    QVERIFY(session.DeleteLocalFile(QStringLiteral("missing.bin"), &error));
    // A folder, or a name that leads out of the folder, is refused.
    QVERIFY(!session.DeleteLocalFile(QStringLiteral("sub"), &error));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("sub"))).isDir());
    // The name climbs out of the local folder into the other temporary folder. It reaches
    // beside.bin only while both temporary folders share a parent.
    const QString outside = QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/beside.bin");
    QVERIFY(!session.DeleteLocalFile(outside, &error));
    QVERIFY2(error.contains(QLatin1String("cannot be used")), qPrintable(error));
    QVERIFY(QFileInfo::exists(QDir(elsewhere.path()).filePath(QStringLiteral("beside.bin"))));

    // By item, wherever the file is, under the same rules.
    const QString beside = QDir(elsewhere.path()).filePath(QStringLiteral("beside.bin"));
    // The link is made again for the by-item checks.
    QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("link.bin"))));
    // Given as an item, a file outside the local folder is deleted.
    QVERIFY(session.DeleteLocalFile(QFileInfo(beside), &error));
    QVERIFY(!QFileInfo::exists(beside));
    QVERIFY(session.DeleteLocalFile(QFileInfo(folder.filePath(QStringLiteral("link.bin"))), &error));
    QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("link.bin"))).isSymLink());
    QCOMPARE(readWholeFile(target), QByteArray("target"));
    // Deleting the same item again succeeds, as a missing name did.
    QVERIFY(session.DeleteLocalFile(QFileInfo(beside), &error));
    // An empty QFileInfo counts as nothing to do.
    QVERIFY(session.DeleteLocalFile(QFileInfo(), &error));
    // A folder given as an item is refused, as it was by name.
    QVERIFY(!session.DeleteLocalFile(QFileInfo(folder.filePath(QStringLiteral("sub"))), &error));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("sub"))).isDir());
}

ZEV_TEST_MAIN(TestFtpTransferOrders)
#include "tst_ftptransferorders.moc"
