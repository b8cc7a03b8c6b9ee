// Which files a "copy new files" run fetches from a real FTP server on
// 127.0.0.1 with the real curl: nothing when the folder has the newest
// file, the newer file and its notes, other letter cases, hostile names
// and overlong versions never, notes missing on the server, and a listing
// that arrives in pieces.
#include "firmware/firmwaredownload.h"

#include "firmwaredownloadfixture.h"
#include "ftpserver.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace FirmwareDownloadTest;

// Each slot runs a download directly from the fixture, without a window, and reads the outcome,
// the copied files and the logged lines.
class TestDownloadChoice : public FirmwareDownloadTest::Fixture
{
    Q_OBJECT

private slots:
    void nothingNewer();
    void newerFileAndNotes();
    void otherLetterCases();
    void hostileNamesNeverDownloaded();
    void versionsTooLongNeverDownloaded();
    void notesMissingOnServer();
    void listingSplitAcrossOutputEvents();
};

void TestDownloadChoice::nothingNewer()
{
    // The server's newest version is 0135, the same as the local file, so the run must fetch
    // nothing.
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    putLocal(QStringLiteral("ZEV900FP0135.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // The run ends as UpToDate after two lines, without connecting to copy anything.
    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0135"))), FirmwareDownload::Outcome::UpToDate);
    QCOMPARE(mOrdinary, (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                     "Your folder has the most recent ZEV firmware files from Quorvane."}));
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0135.hex"});
    // No file name is chosen, and nothing is counted as copied.
    QVERIFY(mDownload->strFileName().isEmpty());
    QCOMPARE(mDownload->filesCopied(), 0);
    QVERIFY(!mDownload->isRunning());
}

void TestDownloadChoice::newerFileAndNotes()
{
    const QByteArray image = hexImage(64);
    putOnServer(QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), image);
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 new notes}");
    // The local firmware has the three-digit name 134; the server's 0135 is newer than it, so 0135
    // is fetched.
    putLocal(QStringLiteral("ZEV900FP134.hex"), "local");
    putLocal(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 old notes}");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("134"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(mDownload->filesCopied(), 2);
    QVERIFY(mDownload->bConnected());
    // The old local 134 file is kept, and the notes are overwritten by the server's copy, as the
    // content check below shows.
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0135.hex", "ZEV900FP134.hex", "zevfwnotes.rtf"}));
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
    QFile notes(localFolder() + QStringLiteral("zevfwnotes.rtf"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("{\\rtf1 new notes}"));

    QCOMPARE(mOrdinary, (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                     "Connected to Quorvane server.",
                                     "Copying files to \"" + localFolder() + "\"",
                                     "Copied \"ZEV900FP0135.hex\" from Quorvane",
                                     "Copied \"zevfwnotes.rtf\" from Quorvane",
                                     "Copied 2 files from Quorvane."}));
    // curl's own lines are traces.
    QVERIFY(mLines.filter(QStringLiteral("~ ")).size() > 5);
}

void TestDownloadChoice::otherLetterCases()
{
    // Both the name and the extension are in another letter case; the file is still chosen, and it
    // is saved under the server's spelling.
    putOnServer(QStringLiteral("zev900fp0136.HEX"), hexImage(8));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(allFiles(localFolder()), (QStringList{"zev900fp0136.HEX", "zevfwnotes.rtf"}));
}

void TestDownloadChoice::hostileNamesNeverDownloaded()
{
    const QStringList hostileFiles{"ZEV900FP0999.hex;touch pwned", "$(touch pwned)ZEV900FP0999.hex",
                                   "ZEV900FP[0-9].hex", "ZEV900FP{1,2}.hex", "ZEV900FP0999.hex'\"`touch pwned`",
                                   "ZEV900FP0998 .hex", "-oZEV900FP0997.hex"};
    for (const QString &name : hostileFiles)
        putOnServer(name, hexImage(2));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    // These names appear only in the listing. They carry path parts that would reach outside the
    // local folder or the server folder.
    server.addListingName(QStringLiteral("../ZEV900FP0999.hex"));
    server.addListingName(QStringLiteral("../../../ZEV900FP0996.hex"));
    server.addListingName(QStringLiteral("/tmp/ZEV900FP0995.hex"));
    server.addListingName(QStringLiteral("ZEV900FP0994.hex/../../x"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // A snapshot of the server folder, taken to show later that the run changed nothing on the
    // server.
    const QStringList serverBefore = allFiles(mServerRoot->path());
    const QString cwd = QDir::currentPath();
    QVERIFY(!QFile::exists(cwd + QStringLiteral("/pwned")));

    QCOMPARE(run(settings(server.url().toString(), QString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(allFiles(mServerRoot->path()), serverBefore);
    QVERIFY(!QFile::exists(cwd + QStringLiteral("/pwned")));
    // Nothing was written one level above the local folder under the traversal name.
    QVERIFY(!QFile::exists(QDir(mLocal->path()).filePath(QStringLiteral("../ZEV900FP0999.hex"))));
    // Only the two files were asked for.
    const QString serverLog = server.log();
    // Two requests, one for 0135 and one for the notes: none of the hostile names was asked for.
    QCOMPARE(serverLog.count(QStringLiteral("RETR ")), 2);
    QVERIFY2(!serverLog.contains(QStringLiteral("0999")), qPrintable(serverLog));
}

// A version that does not fit "00.00" is never taken for the newest, however
// large its number: hundreds of digits once read as infinity and won.
void TestDownloadChoice::versionsTooLongNeverDownloaded()
{
    // 10000 has five digits and does not fit "00.00", so it loses to 0135 despite its larger
    // number.
    putOnServer(QStringLiteral("ZEV900FP10000.hex"), hexImage(2));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    // A name with 400 nines appears only in the listing.
    server.addListingName(QStringLiteral("ZEV900FP") + QString(400, QLatin1Char('9')) + QStringLiteral(".hex"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0134"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    // Only 0135 and the notes are requested; neither overlong version is fetched.
    QCOMPARE(server.log().count(QStringLiteral("RETR ")), 2);
}

void TestDownloadChoice::notesMissingOnServer()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // The notes are not on the server; the run still counts as Downloaded because the firmware
    // arrived.
    QCOMPARE(run(settings(server.url().toString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0135.hex"});
    // Six ordinary lines: three before the copies, the firmware copied, the notes failure with
    // curl error 78, and a summary that counts one file.
    QCOMPARE(mOrdinary.size(), 6);
    QCOMPARE(mOrdinary.at(3), QStringLiteral("Copied \"ZEV900FP0135.hex\" from Quorvane"));
    QVERIFY2(mOrdinary.at(4).startsWith(QStringLiteral("Copying \"zevfwnotes.rtf\" from Quorvane failed. Error: 78, "
                                                       "the file was not found on the server")),
             qPrintable(mOrdinary.at(4)));
    QCOMPARE(mOrdinary.at(5), QStringLiteral("Copied 1 files from Quorvane."));
}

void TestDownloadChoice::listingSplitAcrossOutputEvents()
{
    // A long listing, sent slowly, reaches the program in several pieces
    // that cut names in two.
    for (int i = 0; i < 1200; ++i)
        putOnServer(QStringLiteral("ZEV900FP%1-older-build-kept-for-reference.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    // 0700 is newer than 0135, so it wins even though the many padded names make the listing
    // arrive in pieces.
    putOnServer(QStringLiteral("ZEV900FP0700.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(30000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QSignalSpy output(mRunner.get(), &QProcess::readyRead);
    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0135"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0700.hex"));
    // At least three output events means the listing really did arrive split across reads.
    QVERIFY(mOutputEvents >= 3);
    // Only the newest firmware and the notes are fetched.
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0700.hex", "zevfwnotes.rtf"}));
}

ZEV_TEST_MAIN(TestDownloadChoice)
#include "tst_downloadchoice.moc"
