// The tree operations against the scripted server: what a real server will
// not do on demand. Folders to delete that may not be deleted, a working
// folder other than the one asked for, hostile listings, a listing that
// comes after the server's 226, refusals at the top of the tree. None of
// them may write or delete anything outside the folder given.

#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpscriptedrig.h"
#include "ftptransferrig.h"
#include "ftptreefixture.h"
#include "zevtest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;

namespace {

// The usual order of a listing: 150, the data on the data connection, its close, then 226.
// deleteWaitsForTheWholeListing sends the 226 first instead.
Fake::Reaction listed(const QByteArray &listing)
{
    return {Fake::reply("150 Here it comes."), Fake::dataSend(listing), Fake::dataClose(), Fake::reply("226 Done.")};
}

// A file entry in Unix long-listing form. Its size of 5 matches the five bytes RETR sends in
// answerWalks.
QByteArray fileLine(const QByteArray &name)
{
    return "-rw-r--r--   1 ftp ftp         5 Jan  5 12:00 " + name + "\r\n";
}

QByteArray folderLine(const QByteArray &name)
{
    return "drwxr-xr-x   2 ftp ftp      4096 Jan  5 12:00 " + name + "\r\n";
}

// The scripted server answers what the walks send; PWD names /pub.
void answerWalks(FakeFtpServer &fake)
{
    // Every verb the walks send gets a success reply. Tests register refusals with on or thenOn
    // afterwards; thenOn answers a later use of the verb, as in refusedFileKeepsWhatCameBefore,
    // where the first RETR succeeds and the second is refused.
    fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    fake.on(QStringLiteral("CWD"), {Fake::reply("250 Folder changed.")});
    fake.on(QStringLiteral("CDUP"), {Fake::reply("250 Folder changed.")});
    fake.on(QStringLiteral("DELE"), {Fake::reply("250 File removed.")});
    fake.on(QStringLiteral("RMD"), {Fake::reply("250 Folder removed.")});
    fake.on(QStringLiteral("RETR"), {Fake::reply("150 Here it comes."), Fake::dataSend("hello"), Fake::dataClose(),
                                     Fake::reply("226 Done.")});
}

// Logs on, then downloads /pub into local or deletes it; false when the
// walk did not run to an end.
bool walk(FtpScriptedRig &rig, const QString &local, bool download)
{
    if (!rig.logOn() || !QDir().mkpath(local))
        return false;
    rig.session().SetLocalDirectoryPathName(local);
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    return rig.run(download ? rig.session().GetDir() : rig.session().DeleteDir());
}

// Keeps the commands whose first word is `verb`. A command with no space, such as "CDUP", is
// compared whole, so "CWD" never matches it.
QStringList withVerb(const QStringList &commands, const QString &verb)
{
    QStringList found;
    for (const QString &command : commands) {
        if (command.section(QLatin1Char(' '), 0, 0) == verb)
            found.append(command);
    }
    return found;
}

} // namespace

class TestFtpTreeScripted : public QObject
{
    Q_OBJECT
private slots:
    void refusedDeleteTops_data();
    void refusedDeleteTops();
    void deleteChecksTheWorkingFolderFirst_data();
    void deleteChecksTheWorkingFolderFirst();
    void deleteWaitsForTheWholeListing();
    void deleteTakesAnEntryNamedTwiceOnce_data();
    void deleteTakesAnEntryNamedTwiceOnce();
    void hostileListings_data();
    void hostileListings();
    void hostileWorkingFolder_data();
    void hostileWorkingFolder();
    void downloadStaysInItsTop();
    void refusedFileKeepsWhatCameBefore();
    void downloadNeedsItsLocalFolder();
    void uploadMakesAFolderOnce();
    void uploadOfNothingUsable_data();
    void uploadOfNothingUsable();
};

// Seven tops in both session forms, making 14 rows. Each top is empty, names the root, is
// relative, holds "." or "..", or carries a line break that would add a command.
void TestFtpTreeScripted::refusedDeleteTops_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("onSession");
    const QList<QPair<const char *, QString>> tops{
        {"empty", QString()},
        {"the root", QStringLiteral("/")},
        {"the root, doubled", QStringLiteral("//")},
        {"relative", QStringLiteral("pub/x")},
        {"leading up", QStringLiteral("/pub/..")},
        {"a dot", QStringLiteral("/pub/./x")},
        {"a line break", QStringLiteral("/pub/x\r\nDELE /pub/y")},
    };
    for (bool onSession : {false, true}) {
        for (const auto &top : tops)
            QTest::addRow("%s, %s", top.first, onSession ? "open session" : "session of its own")
                << top.second << onSession;
    }
}

// The refusal comes before any command goes out. On an open session nothing follows the log-on, a
// session of its own never connects, and DeleteDirectory still holds the top exactly as given.
void TestFtpTreeScripted::refusedDeleteTops()
{
    QFETCH(QString, top);
    QFETCH(bool, onSession);

    FtpScriptedRig rig;
    answerWalks(rig.fake);
    if (onSession)
        QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(top);
    QVERIFY(rig.run(onSession ? rig.session().DeleteDir() : rig.session().StartDeleteDir()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: ")), qPrintable(rig.lastText()));
    QVERIFY2(rig.lastText().endsWith(QLatin1String(" Nothing was deleted.")), qPrintable(rig.lastText()));
    QCOMPARE(rig.session().DeleteDirectory, top);
    if (onSession)
        QCOMPARE(rig.sentAfterLogOn(), QStringList());
    else
        QCOMPARE(rig.fake.connectionCount(), 0);
}

// None of the PWD replies names /pub/x; the third has no quoted folder at all, so no working
// folder can be read from it.
void TestFtpTreeScripted::deleteChecksTheWorkingFolderFirst_data()
{
    QTest::addColumn<QByteArray>("pwd");
    QTest::addColumn<bool>("onSession");
    for (bool onSession : {true, false}) {
        const char *form = onSession ? "open session" : "session of its own";
        QTest::addRow("another folder, %s", form) << QByteArray("257 \"/pub\" is the current folder.") << onSession;
        QTest::addRow("the root, %s", form) << QByteArray("257 \"/\" is the current folder.") << onSession;
        QTest::addRow("no quoted folder, %s", form) << QByteArray("257 /pub/x is the current folder.") << onSession;
    }
}

void TestFtpTreeScripted::deleteChecksTheWorkingFolderFirst()
{
    QFETCH(QByteArray, pwd);
    QFETCH(bool, onSession);

    FtpScriptedRig rig;
    answerWalks(rig.fake);
    rig.fake.on(QStringLiteral("PWD"), {Fake::reply(pwd)});
    rig.fake.on(QStringLiteral("LIST"), listed(fileLine("f.txt")));
    if (onSession)
        QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub/x"));
    QVERIFY(rig.run(onSession ? rig.session().DeleteDir() : rig.session().StartDeleteDir()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: ")), qPrintable(rig.lastText()));
    const QStringList sent = rig.fake.received();
    // Commands from the PASV on end at PWD: the walk stops before LIST, so nothing is listed or
    // deleted.
    QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("PASV"))), QStringList({"PASV", "CWD /pub/x", "PWD"}));
}

void TestFtpTreeScripted::deleteWaitsForTheWholeListing()
{
    // The server's 226 comes before the listing: the walk waits for the
    // data, so every entry is deleted, each exactly once, links as links.
    // Pipes and sockets too: the folder cannot be removed while they are in
    // it, and DELE removes only their names.
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    const QByteArray listing = fileLine("A") + fileLine("a") + fileLine("f.txt")
                               + "lrwxrwxrwx   1 ftp ftp        11 Jan  5 12:00 lnk -> /etc/passwd\r\n"
                               + "prw-r--r--   1 ftp ftp         0 Jan  5 12:00 fifo\r\n"
                               + "srwxr-xr-x   1 ftp ftp         0 Jan  5 12:00 sock\r\n";
    // 226 and then a 150 ms pause come before the listing is sent, so a walk that acted on the 226
    // would see an empty folder.
    rig.fake.on(QStringLiteral("LIST"), {Fake::reply("150 Here it comes."), Fake::reply("226 Done."), Fake::pause(150),
                                         Fake::dataSend(listing), Fake::dataClose()});
    QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    QVERIFY(rig.run(rig.session().DeleteDir()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), QStringLiteral("The directory has been deleted."));
    // CDUP comes before RMD /pub, so the folder is left before it is removed.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "CWD /pub", "PWD", "LIST -a", "DELE /pub/f.txt", "DELE /pub/a",
                                                "DELE /pub/A", "DELE /pub/lnk", "DELE /pub/sock", "DELE /pub/fifo",
                                                "CDUP", "RMD /pub"}));
    QVERIFY(rig.session().DirList.isEmpty());
}

void TestFtpTreeScripted::deleteTakesAnEntryNamedTwiceOnce_data()
{
    QTest::addColumn<QByteArray>("listing");
    // Each listing names "sub" or "f.txt" twice. The last one lists "sub" as a folder, a file and
    // a link.
    QTest::newRow("a folder named twice") << folderLine("sub") + fileLine("f.txt") + folderLine("sub");
    QTest::newRow("a file named twice") << fileLine("f.txt") + folderLine("sub") + fileLine("f.txt");
    QTest::newRow("a folder named a file and a link as well")
        << folderLine("sub") + fileLine("f.txt") + fileLine("sub")
               + "lrwxrwxrwx   1 ftp ftp        11 Jan  5 12:00 sub -> /etc/passwd\r\n";
}

void TestFtpTreeScripted::deleteTakesAnEntryNamedTwiceOnce()
{
    // The walk empties and removes the folder once and deletes the file
    // once. The server refuses a second visit to the folder it has removed
    // and a second DELE of the file.
    QFETCH(QByteArray, listing);

    FtpScriptedRig rig;
    answerWalks(rig.fake);
    rig.fake.on(QStringLiteral("LIST"), listed(listing));
    // The second LIST is the listing of sub, holding only g.txt.
    rig.fake.thenOn(QStringLiteral("LIST"), listed(fileLine("g.txt")));
    rig.fake.thenOn(QStringLiteral("CWD"), {Fake::reply("250 Folder changed.")});
    // A third CWD would be refused; the expected commands below show it is never sent.
    rig.fake.thenOn(QStringLiteral("CWD"), {Fake::reply("550 No such folder.")});
    rig.fake.thenOn(QStringLiteral("PWD"), {Fake::reply("257 \"/pub/sub\" is the current folder.")});
    rig.fake.thenOn(QStringLiteral("PWD"), {Fake::reply("257 \"/pub\" is the current folder.")});
    rig.fake.on(QStringLiteral("DELE"), {Fake::reply("250 File removed.")});
    rig.fake.thenOn(QStringLiteral("DELE"), {Fake::reply("250 File removed.")});
    // A third DELE would be refused. Only f.txt and g.txt are deleted, so a duplicate name sends
    // no second DELE.
    rig.fake.thenOn(QStringLiteral("DELE"), {Fake::reply("550 No such file.")});
    QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    QVERIFY(rig.run(rig.session().DeleteDir()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    const QStringList sent = rig.sentAfterLogOn();
    QCOMPARE(withVerb(sent, QStringLiteral("CWD")), QStringList({"CWD /pub", "CWD /pub/sub"}));
    QCOMPARE(withVerb(sent, QStringLiteral("DELE")), QStringList({"DELE /pub/f.txt", "DELE /pub/sub/g.txt"}));
    QCOMPARE(withVerb(sent, QStringLiteral("RMD")), QStringList({"RMD /pub/sub", "RMD /pub"}));
    QVERIFY(rig.session().DirList.isEmpty());
}

// Six hostile entries for download and for delete, making 12 rows. Each follows "fine.txt", so the
// test also shows the harmless entry is left alone.
void TestFtpTreeScripted::hostileListings_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<bool>("download");
    const QList<QPair<const char *, QByteArray>> listings{
        {"a file name leading up", fileLine("../evil.txt")},
        {"a file named ..", fileLine("..")},
        {"a folder leading up", folderLine("../../etc")},
        {"a control character", fileLine("evil\x1b]2;x\x07.txt")},
        {"a backslash", fileLine("..\\evil.txt")},
        {"an absolute name", fileLine("/etc/passwd")},
    };
    for (bool download : {true, false}) {
        for (const auto &listing : listings)
            QTest::addRow("%s, %s", download ? "download" : "delete", listing.first)
                << (fileLine("fine.txt") + listing.second) << download;
    }
}

void TestFtpTreeScripted::hostileListings()
{
    QFETCH(QByteArray, listing);
    QFETCH(bool, download);

    QTemporaryDir parent;
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    rig.fake.on(QStringLiteral("LIST"), listed(listing));
    QVERIFY(walk(rig, QDir(parent.path()).filePath(QStringLiteral("root")), download));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().contains(QLatin1String("nothing of it is used")), qPrintable(rig.lastText()));
    // The whole listing is refused: not even its harmless entry is touched.
    const QStringList sent = rig.sentAfterLogOn();
    QCOMPARE(withVerb(sent, QStringLiteral("RETR")), QStringList());
    QCOMPARE(withVerb(sent, QStringLiteral("DELE")), QStringList());
    QCOMPARE(withVerb(sent, QStringLiteral("RMD")), QStringList());
    // The walk made "root" before logging on. A download also makes "pub" before the listing is
    // refused, and nothing is made inside it.
    QMap<QString, QByteArray> expected{{QStringLiteral("root"), "<folder>"}};
    if (download)
        expected.insert(QStringLiteral("root/pub"), "<folder>");
    QCOMPARE(FtpTreeFixture::snapshot(parent.path()), expected);
}

void TestFtpTreeScripted::hostileWorkingFolder_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("delete") << false;
}

void TestFtpTreeScripted::hostileWorkingFolder()
{
    // After the CWD into a subfolder the server says it is somewhere else:
    // the walk stops there, before it lists, fetches or deletes anything.
    QFETCH(bool, download);

    QTemporaryDir parent;
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    rig.fake.on(QStringLiteral("LIST"), listed(folderLine("sub")));
    // Only a later PWD names /etc; the first PWD, after "CWD /pub", is answered as usual.
    rig.fake.thenOn(QStringLiteral("PWD"), {Fake::reply("257 \"/etc\" is the current folder.")});
    QVERIFY(walk(rig, QDir(parent.path()).filePath(QStringLiteral("root")), download));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: The server reports the working folder as \"/etc\" where "
                                            "\"/pub/sub\" was expected; the walk stops."));
    // The second PWD, right after "CWD /pub/sub", is the last command: there is no second LIST.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "CWD /pub", "PWD", "LIST -a", "PASV", "CWD /pub/sub", "PWD"}));
    QMap<QString, QByteArray> expected{{QStringLiteral("root"), "<folder>"}};
    // A download has already made the local sub folder before the check, and it stays empty.
    if (download) {
        expected.insert(QStringLiteral("root/pub"), "<folder>");
        expected.insert(QStringLiteral("root/pub/sub"), "<folder>");
    }
    QCOMPARE(FtpTreeFixture::snapshot(parent.path()), expected);
}

void TestFtpTreeScripted::downloadStaysInItsTop()
{
    // A server that refuses CDUP at the top (its root) cannot spoil a
    // finished download: the walk never asks.
    QTemporaryDir local;
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    rig.fake.on(QStringLiteral("CDUP"), {Fake::reply("550 Already at the top.")});
    rig.fake.on(QStringLiteral("LIST"), listed(fileLine("f.txt")));
    QVERIFY(walk(rig, local.path(), true));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), QStringLiteral("Directory Transfer Complete."));
    // No CDUP appears: a download of a top with no subfolders ends where it began.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "CWD /pub", "PWD", "LIST -a", "TYPE I", "PASV", "RETR /pub/f.txt"}));
    QCOMPARE(FtpTreeFixture::snapshot(local.path()),
             (QMap<QString, QByteArray>{{QStringLiteral("pub"), "<folder>"}, {QStringLiteral("pub/f.txt"), "hello"}}));
    // The local folder setting is unchanged by the download.
    QCOMPARE(rig.session().GetLocalDirectoryPathName(), local.path());
}

void TestFtpTreeScripted::refusedFileKeepsWhatCameBefore()
{
    // The files come from the last listed to the first: two.txt arrives,
    // one.txt is refused. No partial or temporary file stays behind.
    QTemporaryDir local;
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    // The second RETR is refused; given the order above, that is one.txt.
    rig.fake.thenOn(QStringLiteral("RETR"), {Fake::reply("550 Permission denied.")});
    rig.fake.on(QStringLiteral("LIST"), listed(fileLine("one.txt") + fileLine("two.txt")));
    QVERIFY(walk(rig, local.path(), true));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 550 Permission denied.\n"));
    QCOMPARE(FtpTreeFixture::snapshot(local.path()),
             (QMap<QString, QByteArray>{{QStringLiteral("pub"), "<folder>"}, {QStringLiteral("pub/two.txt"), "hello"}}));
}

// A local folder that does not exist ends the download before any connection is made.
void TestFtpTreeScripted::downloadNeedsItsLocalFolder()
{
    QTemporaryDir local;
    FtpScriptedRig rig;
    rig.session().SetLocalDirectoryPathName(QDir(local.path()).filePath(QStringLiteral("missing")));
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    QVERIFY(rig.run(rig.session().StartGetDir()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: The local folder ")), qPrintable(rig.lastText()));
    QCOMPARE(rig.fake.connectionCount(), 0);
}

void TestFtpTreeScripted::uploadMakesAFolderOnce()
{
    // A folder the server says it made but will not let us into ends the
    // upload instead of making it again and again.
    QTemporaryDir local;
    QVERIFY(QDir(local.path()).mkpath(QStringLiteral("top/sub")));
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    // Every CWD is refused, while MKD reports success.
    rig.fake.on(QStringLiteral("CWD"), {Fake::reply("550 No such folder.")});
    rig.fake.on(QStringLiteral("MKD"), {Fake::reply("257 \"/pub/sub\" created.")});
    QVERIFY(rig.logOn());
    rig.session().SetLocalDirectoryPathName(QDir(local.path()).filePath(QStringLiteral("top")));
    QVERIFY(rig.run(rig.session().PutDir()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 550 No such folder.\n"));
    // "CWD sub" fails and "MKD sub" succeeds; the second "CWD sub" fails too, and the upload ends
    // with no second MKD.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"TYPE I", "CWD sub", "MKD sub", "CWD sub"}));
}

// The local top either does not exist or is a file, in both session forms, making four rows.
void TestFtpTreeScripted::uploadOfNothingUsable_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("onSession");
    for (bool onSession : {true, false}) {
        const char *form = onSession ? "open session" : "session of its own";
        QTest::addRow("missing, %s", form) << false << onSession;
        QTest::addRow("a file, %s", form) << true << onSession;
    }
}

void TestFtpTreeScripted::uploadOfNothingUsable()
{
    QFETCH(bool, file);
    QFETCH(bool, onSession);

    QTemporaryDir local;
    const QString path = QDir(local.path()).filePath(QStringLiteral("top"));
    if (file)
        QVERIFY(writeWholeFile(path, "a file, not a folder"));
    FtpScriptedRig rig;
    answerWalks(rig.fake);
    if (onSession)
        QVERIFY(rig.logOn());
    rig.session().SetLocalDirectoryPathName(path);
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    // The two cases end with different texts: a file gets an "Error:" text naming it, while a
    // missing path gets the "Cannot find this path:" text.
    QVERIFY(rig.run(onSession ? rig.session().PutDir() : rig.session().StartPutDir()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), file ? QStringLiteral("Error: The local path \"%1\" names a file, not a folder; "
                                                   "nothing was sent.")
                                        .arg(path)
                                  : QStringLiteral("Cannot find this path: ") + path);
    // Not even the log-on of a session of its own goes out.
    QCOMPARE(rig.fake.received(), onSession ? QStringList({"USER zev", "PASS s3cret"}) : QStringList());
}

ZEV_TEST_MAIN(TestFtpTreeScripted)
#include "tst_ftptreescripted.moc"
