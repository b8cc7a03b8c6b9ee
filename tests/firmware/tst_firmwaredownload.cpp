// The "copy new files" run against a real FTP server on 127.0.0.1 with the
// real curl: listing, choice of the newer file, download to a temporary
// name, the checks before a file is kept, and the log lines.
#include "firmware/curlexitstatus.h"
#include "firmware/curltransferlog.h"
#include "firmware/firmwaredownload.h"
#include "firmware/intelhexfile.h"

#include "foundation/globals.h"
#include "ftpserver.h"
#include "zevtest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// An Intel HEX image: 16-byte data records from 0x0800 and an end record.
QByteArray hexImage(int records, bool withEndRecord = true)
{
    QByteArray text;
    for (int r = 0; r < records; ++r) {
        const int address = 0x0800 + 16 * r;
        QByteArray bytes;
        bytes.append(char(16));
        bytes.append(char(address >> 8));
        bytes.append(char(address & 0xFF));
        bytes.append(char(0));
        for (int i = 0; i < 16; ++i)
            bytes.append(char((r * 16 + i) & 0xFF));
        quint8 sum = 0;
        for (const char b : bytes)
            sum = quint8(sum + quint8(b));
        bytes.append(char(quint8(0x100 - sum)));
        text += ':' + bytes.toHex().toUpper() + "\r\n";
    }
    if (withEndRecord)
        text += ":00000001FF\r\n";
    return text;
}

// The check the program gives the run: the loader's Intel HEX reader.
bool hexCheck(const QString &path, QString *errorText)
{
    const IntelHexFile file = IntelHexFile::read(path);
    *errorText = file.errorString();
    return file.isValid();
}

QStringList allFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestFirmwareDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void transferLogLines_data();
    void transferLogLines();
    void transferLogLinearInOutput();
    void arguments();
    void exitStatusInWords_data();
    void exitStatusInWords();

    void nothingNewer();
    void newerFileAndNotes();
    void otherLetterCases();
    void hostileNamesNeverDownloaded();
    void versionsTooLongNeverDownloaded();
    void serverDown();
    void badServerAddress();
    void curlMissing();
    void cutShortByTimeOut();
    void cutShortByServerStop();
    void cancelledRunLeavesNothing();
    void invalidHexNotKept_data();
    void invalidHexNotKept();
    void nothingKeptWithoutAHexCheck();
    void notesMissingOnServer();
    void listingSplitAcrossOutputEvents();

private:
    void putOnServer(const QString &name, const QByteArray &contents);
    void putLocal(const QString &name, const QByteArray &contents);
    QString serverFolder() const { return mServerRoot->filePath(QStringLiteral("ZEV/firmware")); }
    QString localFolder() const { return mLocal->path() + QLatin1Char('/'); }
    FirmwareDownload::Settings settings(const QString &address, const QString &localVersion = QString()) const;
    // Starts a run and waits for its end; returns the outcome.
    FirmwareDownload::Outcome run(const FirmwareDownload::Settings &settings, int timeoutMs = 30000);

    std::unique_ptr<QTemporaryDir> mServerRoot;
    std::unique_ptr<QTemporaryDir> mLocal;
    std::unique_ptr<QProcess> mRunner;
    std::unique_ptr<FirmwareDownload> mDownload;
    QStringList mLines;   // every line, verbose ones marked "~ "
    QStringList mOrdinary; // lines that are not verbose-only
    int mOutputEvents = 0;
};

void TestFirmwareDownload::initTestCase()
{
    // The set-up installs curl: without it these tests must fail, not pass
    // by being skipped.
    QVERIFY2(FtpServerProcess::prepareCurl(), "curl is not installed (scripts/setup.sh installs it)");
}

void TestFirmwareDownload::init()
{
    Globals::reset();
    mServerRoot = std::make_unique<QTemporaryDir>();
    mLocal = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
    mRunner = std::make_unique<QProcess>();
    mDownload = std::make_unique<FirmwareDownload>(mRunner.get());
    mDownload->setHexCheck(hexCheck);
    mLines.clear();
    mOrdinary.clear();
    mOutputEvents = 0;
    connect(mRunner.get(), &QProcess::readyRead, mDownload.get(), [this] {
        ++mOutputEvents;
        mDownload->readOutput();
    });
    connect(mDownload.get(), &FirmwareDownload::statusText, this, [this](const QString &text, bool verbose) {
        mLines.append(verbose ? QStringLiteral("~ ") + text : text);
        if (!verbose)
            mOrdinary.append(text);
    });
}

void TestFirmwareDownload::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "log:\n" << mLines.join(QLatin1Char('\n'));
    mDownload.reset();
    mRunner.reset();
}

void TestFirmwareDownload::putOnServer(const QString &name, const QByteArray &contents)
{
    QFile file(QDir(serverFolder()).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

void TestFirmwareDownload::putLocal(const QString &name, const QByteArray &contents)
{
    QFile file(localFolder() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

FirmwareDownload::Settings TestFirmwareDownload::settings(const QString &address, const QString &localVersion) const
{
    FirmwareDownload::Settings s;
    s.serverAddress = address;
    s.folderPath = localFolder();
    s.localVersion = localVersion;
    s.connectTimeout = std::chrono::seconds(5);
    s.listingTimeout = std::chrono::seconds(20);
    s.fileTimeout = std::chrono::seconds(20);
    return s;
}

FirmwareDownload::Outcome TestFirmwareDownload::run(const FirmwareDownload::Settings &settings, int timeoutMs)
{
    // Each of these fails the calling test; the outcome returned then is
    // only a placeholder.
    const auto fail = [](const char *why) {
        QTest::qFail(why, __FILE__, __LINE__);
        return FirmwareDownload::Outcome::BadServerAddress;
    };
    QSignalSpy finished(mDownload.get(), &FirmwareDownload::finished);
    if (!mDownload->start(settings))
        return fail("the run did not start");
    // One download at a time: a second start while one runs is refused
    // and leaves the first alone.
    if (mDownload->start(settings))
        return fail("a second run started while the first ran");
    if (!finished.wait(timeoutMs) && finished.isEmpty())
        return fail("the run did not end");
    // A late second end would be queued behind the first.
    QCoreApplication::processEvents();
    if (finished.count() != 1)
        return fail("the run did not end exactly once");
    return finished.first().first().value<FirmwareDownload::Outcome>();
}

// ------------------------------------------------------------ line handling

void TestFirmwareDownload::transferLogLines_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("pending");

    QTest::newRow("whole lines") << QList<QByteArray>{"* Trying 127.0.0.1:21...\n< 220 ready\n"}
                                 << QStringList{"~ * Trying 127.0.0.1:21...", "~ < 220 ready"} << QByteArray();
    QTest::newRow("a line split across pieces")
        << QList<QByteArray>{"< 220 re", "ady\n> USER anon"} << QStringList{"~ < 220 ready"} << QByteArray("> USER anon");
    QTest::newRow("a piece ending at the line end leaves nothing")
        << QList<QByteArray>{"< 220 ready\n", "> USER anonymous\n"}
        << QStringList{"~ < 220 ready", "~ > USER anonymous"} << QByteArray();
    QTest::newRow("CR LF and blank lines")
        << QList<QByteArray>{"< 220 ready\r\n\r\n   \n< 331 ok\r\n"} << QStringList{"~ < 220 ready", "~ < 331 ok"} << QByteArray();
    QTest::newRow("connection announced once, with its number")
        << QList<QByteArray>{"* Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)\n* Connected to 127.0.0.1 port 21 (#0)\n"}
        << QStringList{"~ * Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)", "Connected to Quorvane server.",
                       "Copying files to \"/fw/\"", "~ * Connected to 127.0.0.1 port 21 (#0)"}
        << QByteArray();
    QTest::newRow("progress bar dropped")
        << QList<QByteArray>{"\r########                 12.5%\r######################## 100.0%\n< 226 done\n"}
        << QStringList{"~ < 226 done"} << QByteArray();
}

void TestFirmwareDownload::transferLogLines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, pending);
    QStringList logged;
    CurlTransferLog log([&logged](const QString &text, bool verbose) {
        logged.append(verbose ? QStringLiteral("~ ") + text : text);
        return true;
    });
    log.start(QStringLiteral("/fw/"));
    for (const QByteArray &piece : pieces)
        QVERIFY(log.takeOutput(piece));
    QCOMPARE(logged, lines);
    QCOMPARE(Globals::m_Data, pending);
    log.finish();
    QVERIFY(Globals::m_Data.isEmpty());
    if (!pending.isEmpty())
        QCOMPARE(logged.last(), QStringLiteral("~ ") + QString::fromLatin1(pending));
}

// curl's output comes in many small pieces; a long line among them (its
// progress redrawn again and again) costs time in proportion to its length.
void TestFirmwareDownload::transferLogLinearInOutput()
{
    QStringList logged;
    CurlTransferLog log([&logged](const QString &text, bool verbose) {
        logged.append(verbose ? QStringLiteral("~ ") + text : text);
        return true;
    });
    log.start(QStringLiteral("/fw/"));
    const QByteArray redraw("\r#####                               12.5%");
    QList<QByteArray> pieces;
    for (int i = 0; i < 30000; ++i)
        pieces.append(redraw);
    pieces.append("\n< 226 done\n");
    for (int i = 0; i < 10000; ++i)
        pieces.append("< 150 line " + QByteArray::number(i) + "\n");
    qint64 total = 0;
    for (const QByteArray &piece : pieces)
        total += piece.size();
    QVERIFY(total > 1200 * 1024);

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray &piece : pieces)
        QVERIFY(log.takeOutput(piece));
    QVERIFY(log.finish());
    const qint64 elapsed = clock.elapsed();
    qInfo("%d pieces, %lld bytes: %lld ms", int(pieces.size()), total, elapsed);
    QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));

    QCOMPARE(logged.size(), 1 + 10000);
    QCOMPARE(logged.first(), QStringLiteral("~ < 226 done"));
    QCOMPARE(logged.at(1), QStringLiteral("~ < 150 line 0"));
    QCOMPARE(logged.last(), QStringLiteral("~ < 150 line 9999"));
    QVERIFY(Globals::m_Data.isEmpty());
}

void TestFirmwareDownload::arguments()
{
    FirmwareDownload::Settings s = settings(QStringLiteral("ftp://127.0.0.1:2121"));
    s.connectTimeout = std::chrono::seconds(7);
    s.listingTimeout = std::chrono::seconds(30);
    s.fileTimeout = std::chrono::seconds(90);
    const QUrl folder(QStringLiteral("ftp://127.0.0.1:2121/ZEV/firmware/"));
    const QStringList listing = FirmwareDownload::listingArguments(folder, s);
    QCOMPARE(listing.first(), QStringLiteral("-q"));
    QVERIFY(listing.contains(QStringLiteral("--globoff")));
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--proto")) + 1), QStringLiteral("=ftp"));
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--connect-timeout")) + 1), QStringLiteral("7"));
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--max-time")) + 1), QStringLiteral("30"));
    QVERIFY(listing.contains(QStringLiteral("--list-only")));
    QCOMPARE(listing.last(), folder.toString());

    const QUrl file(QStringLiteral("ftp://127.0.0.1:2121/ZEV/firmware/ZEV900FP0135.hex"));
    const QStringList download = FirmwareDownload::downloadArguments(file, localFolder() + QStringLiteral(".part"), s);
    QCOMPARE(download.first(), QStringLiteral("-q"));
    QVERIFY(download.contains(QStringLiteral("--globoff")));
    QCOMPARE(download.at(download.indexOf(QStringLiteral("--max-time")) + 1), QStringLiteral("90"));
    QCOMPARE(download.at(download.indexOf(QStringLiteral("--output")) + 1), localFolder() + QStringLiteral(".part"));
    QCOMPARE(download.last(), file.toString());
}

// ------------------------------------------------------------ runs

// curl's exit status in the log: its meaning for the statuses a user meets,
// and curl's own message when its output holds one for that status.
void TestFirmwareDownload::exitStatusInWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("6 with message") << 6 << QByteArray("curl: (6) Could not resolve host: ftp.example.invalid\n")
                                    << "6, the server's host name was not found (Could not resolve host: "
                                       "ftp.example.invalid)";
    QTest::newRow("6") << 6 << QByteArray() << "6, the server's host name was not found";
    QTest::newRow("7") << 7 << QByteArray() << "7, could not connect to the server";
    QTest::newRow("28") << 28 << QByteArray() << "28, the server did not answer in time";
    QTest::newRow("67 with message") << 67 << QByteArray("curl: (67) Access denied: 530\n")
                                     << "67, the server refused the log-on (Access denied: 530)";
    QTest::newRow("78 among verbose lines")
        << 78 << QByteArray("* Connected to 127.0.0.1 (127.0.0.1) port 2121\r\n< 550 No such file.\r\n"
                            "curl: (78) RETR response: 550\r\n* Closing connection 0\r\n")
        << "78, the file was not found on the server (RETR response: 550)";
    QTest::newRow("other status with message") << 35 << QByteArray("curl: (35) SSL connect error") << "35 (SSL connect error)";
    QTest::newRow("other status alone") << 35 << QByteArray() << "35";
    QTest::newRow("message of another status") << 7 << QByteArray("curl: (6) Could not resolve host: x\n")
                                               << "7, could not connect to the server";
}

void TestFirmwareDownload::exitStatusInWords()
{
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QTEST(CurlExitStatus::describe(status, CurlExitStatus::messageIn(output, status)), "expected");
}

void TestFirmwareDownload::nothingNewer()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    putLocal(QStringLiteral("ZEV900FP0135.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0135"))), FirmwareDownload::Outcome::UpToDate);
    QCOMPARE(mOrdinary, (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                     "Your folder has the most recent ZEV firmware files from Quorvane."}));
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0135.hex"});
    QVERIFY(mDownload->strFileName().isEmpty());
    QCOMPARE(mDownload->filesCopied(), 0);
    QVERIFY(!mDownload->isRunning());
}

void TestFirmwareDownload::newerFileAndNotes()
{
    const QByteArray image = hexImage(64);
    putOnServer(QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), image);
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 new notes}");
    putLocal(QStringLiteral("ZEV900FP134.hex"), "local");
    putLocal(QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 old notes}");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("134"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(mDownload->filesCopied(), 2);
    QVERIFY(mDownload->bConnected());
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

void TestFirmwareDownload::otherLetterCases()
{
    putOnServer(QStringLiteral("zev900fp0136.HEX"), hexImage(8));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(allFiles(localFolder()), (QStringList{"zev900fp0136.HEX", "zevfwnotes.rtf"}));
}

void TestFirmwareDownload::hostileNamesNeverDownloaded()
{
    const QStringList hostileFiles{"ZEV900FP0999.hex;touch pwned", "$(touch pwned)ZEV900FP0999.hex",
                                   "ZEV900FP[0-9].hex", "ZEV900FP{1,2}.hex", "ZEV900FP0999.hex'\"`touch pwned`",
                                   "ZEV900FP0998 .hex", "-oZEV900FP0997.hex"};
    for (const QString &name : hostileFiles)
        putOnServer(name, hexImage(2));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.addListingName(QStringLiteral("../ZEV900FP0999.hex"));
    server.addListingName(QStringLiteral("../../../ZEV900FP0996.hex"));
    server.addListingName(QStringLiteral("/tmp/ZEV900FP0995.hex"));
    server.addListingName(QStringLiteral("ZEV900FP0994.hex/../../x"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    const QStringList serverBefore = allFiles(mServerRoot->path());
    const QString cwd = QDir::currentPath();
    QVERIFY(!QFile::exists(cwd + QStringLiteral("/pwned")));

    QCOMPARE(run(settings(server.url().toString(), QString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(allFiles(mServerRoot->path()), serverBefore);
    QVERIFY(!QFile::exists(cwd + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(QDir(mLocal->path()).filePath(QStringLiteral("../ZEV900FP0999.hex"))));
    // Only the two files were asked for.
    const QString serverLog = server.log();
    QCOMPARE(serverLog.count(QStringLiteral("RETR ")), 2);
    QVERIFY2(!serverLog.contains(QStringLiteral("0999")), qPrintable(serverLog));
}

// A version that does not fit "00.00" is never taken for the newest, however
// large its number: hundreds of digits once read as infinity and won.
void TestFirmwareDownload::versionsTooLongNeverDownloaded()
{
    putOnServer(QStringLiteral("ZEV900FP10000.hex"), hexImage(2));
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.addListingName(QStringLiteral("ZEV900FP") + QString(400, QLatin1Char('9')) + QStringLiteral(".hex"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0134"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(server.log().count(QStringLiteral("RETR ")), 2);
}

void TestFirmwareDownload::serverDown()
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

void TestFirmwareDownload::badServerAddress()
{
    QCOMPARE(run(settings(QStringLiteral("http://127.0.0.1/"))), FirmwareDownload::Outcome::BadServerAddress);
    QCOMPARE(mOrdinary.size(), 1);
    QVERIFY(mOrdinary.first().startsWith(QStringLiteral("The firmware server address \"http://127.0.0.1/\"")));
}

void TestFirmwareDownload::curlMissing()
{
    FirmwareDownload::Settings s = settings(QStringLiteral("ftp://127.0.0.1:9"));
    s.curlProgram = mLocal->filePath(QStringLiteral("no-such-curl"));
    QCOMPARE(run(s), FirmwareDownload::Outcome::ListingFailed);
    QVERIFY(mOrdinary.last().startsWith(QStringLiteral("Unable to connect to Quorvane server. Error: curl could not be started")));
}

void TestFirmwareDownload::cutShortByTimeOut()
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

void TestFirmwareDownload::cutShortByServerStop()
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

void TestFirmwareDownload::cancelledRunLeavesNothing()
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

void TestFirmwareDownload::invalidHexNotKept_data()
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

void TestFirmwareDownload::invalidHexNotKept()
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
void TestFirmwareDownload::nothingKeptWithoutAHexCheck()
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

void TestFirmwareDownload::notesMissingOnServer()
{
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(run(settings(server.url().toString())), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(allFiles(localFolder()), QStringList{"ZEV900FP0135.hex"});
    QCOMPARE(mOrdinary.size(), 6);
    QCOMPARE(mOrdinary.at(3), QStringLiteral("Copied \"ZEV900FP0135.hex\" from Quorvane"));
    QVERIFY2(mOrdinary.at(4).startsWith(QStringLiteral("Copying \"zevfwnotes.rtf\" from Quorvane failed. Error: 78, "
                                                       "the file was not found on the server")),
             qPrintable(mOrdinary.at(4)));
    QCOMPARE(mOrdinary.at(5), QStringLiteral("Copied 1 files from Quorvane."));
}

void TestFirmwareDownload::listingSplitAcrossOutputEvents()
{
    // A long listing, sent slowly, reaches the program in several pieces
    // that cut names in two.
    for (int i = 0; i < 1200; ++i)
        putOnServer(QStringLiteral("ZEV900FP%1-older-build-kept-for-reference.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    putOnServer(QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    putOnServer(QStringLiteral("ZEV900FP0700.hex"), hexImage(4));
    putOnServer(QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(30000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QSignalSpy output(mRunner.get(), &QProcess::readyRead);
    QCOMPARE(run(settings(server.url().toString(), QStringLiteral("0135"))), FirmwareDownload::Outcome::Downloaded);
    QCOMPARE(mDownload->strFileName(), QStringLiteral("ZEV900FP0700.hex"));
    QVERIFY(mOutputEvents >= 3);
    QCOMPARE(allFiles(localFolder()), (QStringList{"ZEV900FP0700.hex", "zevfwnotes.rtf"}));
}

ZEV_TEST_MAIN(TestFirmwareDownload)
#include "tst_firmwaredownload.moc"
