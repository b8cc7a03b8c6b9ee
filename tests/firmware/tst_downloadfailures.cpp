// A "copy new files" run that fails against a real FTP server on 127.0.0.1
// with the real curl, or without either: a server that is down, a bad
// address, curl missing, a download cut short by its time-out or by the
// server, a cancelled run, files not kept because they fail the Intel HEX
// check or there is none, files whose flush to the disk fails (made by
// the preloaded fault library), and older copies the user may not write.
// Each says why and leaves the folder as it was. A file put in place has
// its folder flushed, and a folder flush that fails is reported beside it.
#include "firmware/firmwaredownload.h"

#include "diskfaults.h"
#include "firmwaredownloadfixture.h"
#include "ftpserver.h"
#include "withoutaccessoverride.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace FirmwareDownloadTest;

class TestDownloadFailures : public FirmwareDownloadTest::Fixture
{
    Q_OBJECT

private slots:
    void serverDown();
    void badServerAddress();
    void curlMissing();
    void cutShortByTimeOut();
    void cutShortByServerStop();
    void cancelledRunLeavesNothing();
    void invalidHexNotKept_data();
    void invalidHexNotKept();
    void nothingKeptWithoutAHexCheck();
    void failedFlushKeepsTheOlderFile_data();
    void failedFlushKeepsTheOlderFile();
    void folderFlushedAfterTheRename_data();
    void folderFlushedAfterTheRename();
    void protectedOlderCopyRefused_data();
    void protectedOlderCopyRefused();

private:
    // Version 01.35 on the server with new notes, 01.34 in the folder.
    void putNewerVersion(const QByteArray &image)
    {
        putOnServer(QStringLiteral("ZEV900FP0135.hex"), image);
        putOnServer(QStringLiteral("zevfwnotes.rtf"), "new notes");
        putLocal(QStringLiteral("ZEV900FP0134.hex"), "local");
    }
};

void TestDownloadFailures::serverDown()
{
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString address = server.url().toString();
    server.stop();

    QCOMPARE(run(settings(address)), FirmwareDownload::Outcome::ListingFailed);
    // The status in words, and curl's own message after it.
    QVERIFY2(mOrdinary.last().startsWith(
                 QStringLiteral("Unable to connect to Quorvane server. Error: 7, could not connect to the server (")),
             qPrintable(mOrdinary.last()));
    QVERIFY(mOrdinary.last().endsWith(QLatin1Char(')')));
    QVERIFY(mLines.filter(QStringLiteral("~ curl: (7)")).size() == 1);
    QVERIFY(allFiles(localFolder()).isEmpty());
}

void TestDownloadFailures::badServerAddress()
{
    QCOMPARE(run(settings(QStringLiteral("http://127.0.0.1/"))), FirmwareDownload::Outcome::BadServerAddress);
    QCOMPARE(mOrdinary.size(), 1);
    QVERIFY(mOrdinary.first().startsWith(QStringLiteral("The firmware server address \"http://127.0.0.1/\"")));
}

void TestDownloadFailures::curlMissing()
{
    FirmwareDownload::Settings s = settings(QStringLiteral("ftp://127.0.0.1:9"));
    s.curlProgram = mLocal->filePath(QStringLiteral("no-such-curl"));
    QCOMPARE(run(s), FirmwareDownload::Outcome::ListingFailed);
    QVERIFY(mOrdinary.last().startsWith(QStringLiteral("Unable to connect to Quorvane server. Error: curl could not be started")));
}

void TestDownloadFailures::cutShortByTimeOut()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FirmwareDownload::Settings s = settings(server.url().toString());
    s.fileTimeout = std::chrono::seconds(1);
    QCOMPARE(run(s), FirmwareDownload::Outcome::DownloadFailed);
    QVERIFY2(mOrdinary.last().startsWith(QStringLiteral("Copying \"ZEV900FP0135.hex\" from Quorvane failed. Error: 28, "
                                                        "the server did not answer in time (")),
             qPrintable(mOrdinary.last()));
    QVERIFY(mOrdinary.filter(QStringLiteral("Copied")).isEmpty());
    QVERIFY(allFiles(localFolder()).isEmpty());
}

void TestDownloadFailures::cutShortByServerStop()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    putLocal(QStringLiteral("ZEV900FP0134.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QSignalSpy finished(mDownload.get(), &FirmwareDownload::finished);
    QVERIFY(mDownload->start(settings(server.url().toString(), QStringLiteral("0134"))));
    // Stop the server once part of the file has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            const QFileInfoList parts = QDir(localFolder()).entryInfoList({".zevdownload-*"}, QDir::Files | QDir::Hidden);
            return !parts.isEmpty() && parts.first().size() > 0;
        }(),
        20000);
    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.first().first().value<FirmwareDownload::Outcome>(), FirmwareDownload::Outcome::DownloadFailed);
    QVERIFY(mOrdinary.last().startsWith(QStringLiteral("Copying \"ZEV900FP0135.hex\" from Quorvane failed. Error: ")));
    QVERIFY(!mOrdinary.last().endsWith(QStringLiteral("Error: 0")));
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0134.hex"});
}

void TestDownloadFailures::cancelledRunLeavesNothing()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QSignalSpy finished(mDownload.get(), &FirmwareDownload::finished);
    QVERIFY(mDownload->start(settings(server.url().toString())));
    QTRY_VERIFY_WITH_TIMEOUT(!allFiles(localFolder()).isEmpty(), 20000);
    mDownload->cancel();
    QVERIFY(!mDownload->isRunning());
    QCOMPARE(mRunner->state(), QProcess::NotRunning);
    QVERIFY(allFiles(localFolder()).isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    // A new run can start afterwards.
    QVERIFY(mDownload->start(settings(QStringLiteral("http://nowhere.invalid"))));
    QTRY_COMPARE(finished.count(), 1);
}

void TestDownloadFailures::invalidHexNotKept_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    // A file that stops after a data record, as a broken upload does.
    QTest::newRow("no end record") << hexImage(4, false) << "End File record was not found";
    QByteArray badSum = hexImage(4);
    badSum[badSum.indexOf("\r\n") - 1] = badSum.at(badSum.indexOf("\r\n") - 1) == '0' ? '1' : '0';
    QTest::newRow("bad checksum") << badSum << "Intel Hex checksum verification failed";
    QTest::newRow("not a HEX file") << QByteArray("<html>Not found</html>\n")
                                    << "Expected start character \":\" not found";
    QTest::newRow("empty") << QByteArray() << "End File record was not found";
}

void TestDownloadFailures::invalidHexNotKept()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), contents);
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    putLocal(QStringLiteral("ZEV900FP0134.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0134"))), FirmwareDownload::Outcome::DownloadFailed);
    QCOMPARE(mOrdinary.last(),
             QStringLiteral("\"ZEV900FP0135.hex\" from Quorvane is not a valid firmware file and was not kept: ") + reason);
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0134.hex"});
    // The notes of a firmware file that was not kept are not fetched.
    QVERIFY(!server.log().contains(QStringLiteral("zevfwnotes.rtf")));
}

// The run itself keeps no firmware file it could not check: a run given no
// check (as anything but the main window would start it) keeps nothing,
// however good the file.
void TestDownloadFailures::nothingKeptWithoutAHexCheck()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    putLocal(QStringLiteral("ZEV900FP0134.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    mDownload->setHexCheck({});
    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0134"))), FirmwareDownload::Outcome::DownloadFailed);
    QCOMPARE(mOrdinary.last(), QStringLiteral("\"ZEV900FP0135.hex\" from Quorvane is not a valid firmware file and was "
                                              "not kept: no firmware check is available"));
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0134.hex"});
    QVERIFY(!server.log().contains(QStringLiteral("zevfwnotes.rtf")));
}

void TestDownloadFailures::failedFlushKeepsTheOlderFile_data()
{
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<bool>("firmwareKept");
    QTest::addColumn<QString>("text");
    // The firmware file is flushed first, the release notes second.
    QTest::newRow("firmware file") << QByteArray("ENOSPC") << false
                                   << "\"ZEV900FP0135.hex\" could not be stored in the firmware folder: "
                                          + QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("release notes") << QByteArray("EIO/2/0") << true
                                   << "\"zevfwnotes.rtf\" could not be stored in the firmware folder: "
                                          + QString::fromLocal8Bit(std::strerror(EIO));
}

// curl does not flush its file: the run does before the rename, and a
// flush that fails leaves the older file in place.
void TestDownloadFailures::failedFlushKeepsTheOlderFile()
{
    QFETCH(QByteArray, flush);
    QFETCH(bool, firmwareKept);
    QFETCH(QString, text);
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    const QByteArray image = hexImage(4);
    putNewerVersion(image);
    putLocal(QStringLiteral("zevfwnotes.rtf"), "older notes");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FirmwareDownload::Outcome outcome;
    {
        DiskFaults faults(localFolder(), flush);
        outcome = run(settings(server.url().toString(), QStringLiteral("0134")));
    }
    QCOMPARE(outcome, firmwareKept ? FirmwareDownload::Outcome::Downloaded : FirmwareDownload::Outcome::DownloadFailed);
    QVERIFY2(mOrdinary.contains(text), qPrintable(mOrdinary.join(QLatin1Char('\n'))));
    QStringList files{"ZEV900FP0134.hex", "zevfwnotes.rtf"};
    if (firmwareKept)
        files.insert(1, QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), files);
    QFile notes(localFolder() + QStringLiteral("zevfwnotes.rtf"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("older notes"));
}

void TestDownloadFailures::folderFlushedAfterTheRename_data()
{
    QTest::addColumn<QByteArray>("folderFlush");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("the disk keeps it") << QByteArray() << QStringList();
    // The firmware file is put in place first: it is there, and counts as
    // copied, with the disk's reason beside it.
    QTest::newRow("folder flush fails") << QByteArray("EIO/1/1")
                                        << QStringList{"\"ZEV900FP0135.hex\" is in the firmware folder, but the folder "
                                                       "could not be flushed to the disk: "
                                                       + QString::fromLocal8Bit(std::strerror(EIO))};
}

// Each file put in place is followed by a flush of the firmware folder, so
// that the new name is on the disk too.
void TestDownloadFailures::folderFlushedAfterTheRename()
{
    QFETCH(QByteArray, folderFlush);
    QFETCH(QStringList, notices);
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    const QByteArray image = hexImage(4);
    putNewerVersion(image);
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FirmwareDownload::Outcome outcome;
    long folderFlushes = 0;
    {
        DiskFaults faults(localFolder(), QByteArray());
        DiskFaultSetting failing(DiskFaultSetting::Kind::FolderFlush, folderFlush);
        outcome = run(settings(server.url().toString(), QStringLiteral("0134")));
        folderFlushes = faults.folderFlushes();
    }
    QCOMPARE(outcome, FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(folderFlushes, 2L);
    QCOMPARE(mOrdinary.filter(QStringLiteral("could not be flushed")), notices);
    QCOMPARE(allFiles(localFolder()), QStringList({"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
}

void TestDownloadFailures::protectedOlderCopyRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    // The older copy turns up protected while the file is fetched, not
    // before.
    QTest::addColumn<bool>("duringTheFetch");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<FirmwareDownload::Outcome>("outcome");
    const QString firmware = QStringLiteral("ZEV900FP0135.hex");
    const QString notes = QStringLiteral("zevfwnotes.rtf");
    QTest::newRow("read-only firmware file") << firmware << 0444 << false << false
                                             << FirmwareDownload::Outcome::DownloadFailed;
    QTest::newRow("firmware file of no access at all") << firmware << 0000 << false << false
                                                       << FirmwareDownload::Outcome::DownloadFailed;
    QTest::newRow("read-only release notes") << notes << 0444 << false << false << FirmwareDownload::Outcome::Downloaded;
    QTest::newRow("writable release notes") << notes << 0644 << false << true << FirmwareDownload::Outcome::Downloaded;
    QTest::newRow("firmware file made read-only while fetched") << firmware << 0444 << true << false
                                                                << FirmwareDownload::Outcome::DownloadFailed;
}

// An older copy the user may not write is not replaced, as a copy by hand
// would refuse it, although the folder lets the run rename over it: the
// file is refused with the reason and the older copy stays as it was. The
// test takes root's right to ignore file modes away while the run goes.
void TestDownloadFailures::protectedOlderCopyRefused()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, duringTheFetch);
    QFETCH(bool, replaced);
    QFETCH(FirmwareDownload::Outcome, outcome);
    const QByteArray image = hexImage(duringTheFetch ? 2000 : 4);
    putNewerVersion(image);
    const QString older = localFolder() + name;
    const QByteArray olderPath = QFile::encodeName(older);
    const auto putOlderCopy = [&] {
        putLocal(name, "older copy");
        QCOMPARE(::chmod(olderPath.constData(), mode_t(mode)), 0);
    };
    if (!duringTheFetch)
        putOlderCopy();
    FtpServerProcess server(mServerRoot->path());
    if (duringTheFetch)
        server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    const WithoutAccessOverride asAUser;
    QVERIFY(asAUser.isValid() || ::geteuid() != 0);
    QSignalSpy finished(mDownload.get(), &FirmwareDownload::finished);
    QVERIFY(mDownload->start(settings(server.url().toString(), QStringLiteral("0134"))));
    if (duringTheFetch) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const QFileInfoList parts =
                    QDir(localFolder()).entryInfoList({".zevdownload-*"}, QDir::Files | QDir::Hidden);
                return !parts.isEmpty() && parts.first().size() > 0;
            }(),
            20000);
        QVERIFY(mOrdinary.filter(QStringLiteral("Copied")).isEmpty());
        putOlderCopy();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.first().first().value<FirmwareDownload::Outcome>(), outcome);

    struct stat status;
    QCOMPARE(::lstat(olderPath.constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(mode));
    QFile file(older);
    if (mode & 0400) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), replaced ? (name.endsWith(QLatin1String(".hex")) ? image : QByteArray("new notes"))
                                          : QByteArray("older copy"));
    }
    QStringList files{"ZEV900FP0134.hex", name};
    if (name != QLatin1String("ZEV900FP0135.hex"))
        files.insert(1, QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), files);
    if (replaced)
        return;
    QCOMPARE(mOrdinary.filter(QStringLiteral("in the firmware folder may not be written")),
             QStringList{"\"" + name + "\" in the firmware folder may not be written ("
                         + QString::fromLocal8Bit(std::strerror(EACCES)) + "); it is not replaced."});
    // Found before anything of it was fetched, unless it turned up later.
    QCOMPARE(server.log().contains(name), duringTheFetch);
}

ZEV_TEST_MAIN(TestDownloadFailures)
#include "tst_downloadfailures.moc"
