// Resumed transfers against pyftpdlib and vsftpd in passive and active
// mode, plain and with TLS: a download completes a partial local file and an upload the
// server's partial copy, in binary, from the length the other side has;
// a partial file that is already whole or longer is refused before anything
// is moved.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// Text the session reports after a transfer that succeeds; each successful case compares
// lastText() with it.
const QString kComplete = QStringLiteral("File Transfer Complete.");
// Served from pub/, 3 MiB plus 17 bytes, filled with the same pattern the download test uses
// locally, so a local prefix matches the server's file.
const QString kBig = QStringLiteral("three megabytes.bin");

} // namespace

class TestFtpResumed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resumedDownload_data();
    void resumedDownload();
    void resumedDownloadRefused_data();
    void resumedDownloadRefused();
    void resumedUpload_data();
    void resumedUpload();
    void resumedUploadRefused_data();
    void resumedUploadRefused();

private:
    // Maps a server-side path to its place on disk under the servers' root, so tests can plant and
    // read server files without FTP.
    QString served(const QString &path) const { return QDir(mServers.root()).filePath(path); }
    QString freshFolder(const QString &name) { return mServers.makeWritableFolder(name); }

    // One set of servers shared by every test; it is started in initTestCase() before any test
    // runs.
    FtpAccountServers mServers;
};

void TestFtpResumed::initTestCase()
{
    QString error;
    QVERIFY2(mServers.start(&error, true), qPrintable(error));
    // The file is written once here, and every download row resumes from it.
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kBig), FtpFixtureTree::pattern(3 * 1024 * 1024 + 17)));
}

void TestFtpResumed::resumedDownload_data()
{
    addTransferModes(true);
}

// The local file holds the first 1,000,000 bytes, so the session must ask the server's SIZE, send
// REST 1000000 and RETR, and append the rest.
void TestFtpResumed::resumedDownload()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTestServer &server = mServers.server(kind, tls);
    FtpTransferRig rig(server, passive, tls);
    // A session set to ASCII still resumes in binary: offsets count bytes.
    rig.session().FTPTransferType = QStringLiteral("A");
    const QByteArray whole = FtpFixtureTree::pattern(3 * 1024 * 1024 + 17);
    QVERIFY(writeWholeFile(rig.localPath(kBig), whole.left(1000000)));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // Clearing the log leaves only the transfer's commands for sentCommands() to check.
    rig.log.clear();
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(kBig);
    QVERIFY(rig.run(rig.session().RestartGetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    QCOMPARE(rig.lastText(), kComplete);
    QCOMPARE(readWholeFile(rig.localPath(kBig)), whole);
    QCOMPARE(rig.localFiles(), QStringList({kBig}));
    QCOMPARE(rig.session().RestartByteCount, qint64(1000000));
    QCOMPARE(sentCommands(rig.log, {"TYPE", "SIZE", "REST", "RETR"}),
             QStringList({"TYPE I", "SIZE " + kBig, "REST 1000000", "RETR " + kBig}));
    // Download progress counts from the start of the file: the first report is already past the
    // 1,000,000 bytes held locally, and the last equals the whole length.
    QVERIFY(progress.first().at(0).toLongLong() > 1000000);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(whole.size()));
}

// The server file is 70001 bytes. The local copy is 70005 bytes (longer), exactly 70001 (nothing
// left) or absent.
void TestFtpResumed::resumedDownloadRefused_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("text");
    const QByteArray whole = FtpFixtureTree::pattern(70001);
    QTest::newRow("local file longer") << whole + "tail" << true
                                       << "Error: The local file data70001.bin (70005 bytes) is longer than the "
                                          "server's (70001 bytes); it was not resumed.";
    QTest::newRow("nothing to resume") << whole << true
                                       << "Error: Nothing to resume: the local file data70001.bin is already as long "
                                          "as the server's (70001 bytes).";
    QTest::newRow("no partial file") << QByteArray() << false
                                     << "Error writing local file: data70001.bin. There is no partial file to resume.";
}

// In every case no REST or RETR may be sent, and the local file must be left as it was, or still
// absent.
void TestFtpResumed::resumedDownloadRefused()
{
    QFETCH(QByteArray, local);
    QFETCH(bool, exists);
    QFETCH(QString, text);

    FtpTransferRig rig(mServers.server(false), true, false);
    const QString path = rig.localPath(QStringLiteral("data70001.bin"));
    if (exists)
        QVERIFY(writeWholeFile(path, local));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    rig.log.clear();
    rig.session().AddFileName(QStringLiteral("data70001.bin"));
    QVERIFY(rig.run(rig.session().RestartGetSingleFile()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), text);
    QVERIFY(sentCommands(rig.log, {"REST", "RETR"}).isEmpty());
    QCOMPARE(QFileInfo::exists(path), exists);
    if (exists)
        QCOMPARE(readWholeFile(path), local);
    QCOMPARE(rig.localFiles().size(), exists ? 1 : 0);
}

void TestFtpResumed::resumedUpload_data()
{
    addTransferModes(true);
}

// The server's copy holds the first 4096 bytes, so the session must send SIZE, then REST 4096 and
// STOR, and send the remaining bytes.
void TestFtpResumed::resumedUpload()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTestServer &server = mServers.server(kind, tls);
    FtpTransferRig rig(server, passive, tls);
    // A folder named after the data tag keeps rows from seeing each other's partial files.
    const QString folder = freshFolder(QStringLiteral("resumed ") + QString::fromLatin1(QTest::currentDataTag()));
    const QByteArray whole = FtpFixtureTree::pattern(3 * 1024 * 1024 + 17);
    QVERIFY(writeWholeFile(rig.localPath(kBig), whole));
    QVERIFY(writeWholeFile(served(folder + QLatin1Char('/') + kBig), whole.left(4096)));
    // The folder is opened for writing only after the partial copy has been planted in it.
    QVERIFY(mServers.openForWriting(folder));
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    rig.log.clear();
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(kBig);
    QVERIFY(rig.run(rig.session().RestartPutSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    QCOMPARE(rig.lastText(), kComplete);
    QCOMPARE(readWholeFile(served(folder + QLatin1Char('/') + kBig)), whole);
    QCOMPARE(rig.session().RestartByteCount, qint64(4096));
    QCOMPARE(sentCommands(rig.log, {"TYPE", "SIZE", "REST", "STOR"}),
             QStringList({"TYPE I", "SIZE " + kBig, "REST 4096", "STOR " + kBig}));
    // Counted from the restart position.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(whole.size() - 4096));
}

// The local file is 10000 bytes. The server's copy is the same length, 10004 bytes, or absent.
void TestFtpResumed::resumedUploadRefused_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<QString>("text");
    const QByteArray whole = FtpFixtureTree::pattern(10000);
    QTest::newRow("nothing to resume") << true << whole
                                       << "Error: Nothing to resume: the server's copy of up.bin is already as long as "
                                          "the local file (10000 bytes).";
    QTest::newRow("server's copy longer") << true << whole + "tail"
                                          << "Error: The server's copy of up.bin (10004 bytes) is longer than the "
                                             "local file (10000 bytes); it was not resumed.";
    // Only the start of the text is checked, so the wording that follows the server's 550 reply
    // may differ between servers.
    QTest::newRow("no copy on the server") << false << QByteArray() << "Error: 550 ";
}

// No REST or STOR may be sent. The server's copy must keep its bytes, and when it is absent the
// refused upload must not create it.
void TestFtpResumed::resumedUploadRefused()
{
    QFETCH(bool, onServer);
    QFETCH(QByteArray, remote);
    QFETCH(QString, text);

    FtpTransferRig rig(mServers.server(false), true, false);
    const QString folder = freshFolder(QStringLiteral("refused ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("up.bin")), FtpFixtureTree::pattern(10000)));
    if (onServer)
        QVERIFY(writeWholeFile(served(folder + QStringLiteral("/up.bin")), remote));
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    rig.log.clear();
    rig.session().AddFileName(QStringLiteral("up.bin"));
    QVERIFY(rig.run(rig.session().RestartPutSingleFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(text), qPrintable(rig.lastText()));
    QVERIFY(sentCommands(rig.log, {"REST", "STOR"}).isEmpty());
    QCOMPARE(QFileInfo::exists(served(folder + QStringLiteral("/up.bin"))), onServer);
    if (onServer)
        QCOMPARE(readWholeFile(served(folder + QStringLiteral("/up.bin"))), remote);
}

ZEV_TEST_MAIN(TestFtpResumed)
#include "tst_ftpresumed.moc"
