// What the firmware download says to curl and makes of what curl says: the
// transfer log's lines from output in pieces, in time linear in the output,
// the arguments of the listing and the download, and curl's exit status in
// words.
#include "firmware/curlexitstatus.h"
#include "firmware/curltransferlog.h"
#include "firmware/firmwaredownload.h"

#include "firmwaredownloadfixture.h"
#include "foundation/globals.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QtTest>

using namespace FirmwareDownloadTest;

// Test cases built on the shared download fixture, which supplies settings() and localFolder();
// each slot is independent and none uses state left by another.
class TestDownloadCurl : public FirmwareDownloadTest::Fixture
{
    Q_OBJECT

private slots:
    void transferLogLines_data();
    void transferLogLines();
    void transferLogLinearInOutput();
    void arguments();
    void exitStatusInWords_data();
    void exitStatusInWords();
};

void TestDownloadCurl::transferLogLines_data()
{
    // Each row feeds its pieces in order and expects the lines the callback receives, with verbose
    // ones prefixed "~ ", plus any unfinished tail still held in Globals::m_Data after the last
    // piece.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("pending");

    QTest::newRow("whole lines") << QList<QByteArray>{"* Trying 127.0.0.1:21...\n< 220 ready\n"}
                                 << QStringList{"~ * Trying 127.0.0.1:21...", "~ < 220 ready"} << QByteArray();
    // "< 220 re" ends without a newline, so it waits until "ady\n" completes it; "> USER anon" has
    // no newline yet and stays pending.
    QTest::newRow("a line split across pieces")
        << QList<QByteArray>{"< 220 re", "ady\n> USER anon"} << QStringList{"~ < 220 ready"} << QByteArray("> USER anon");
    QTest::newRow("a piece ending at the line end leaves nothing")
        << QList<QByteArray>{"< 220 ready\n", "> USER anonymous\n"}
        << QStringList{"~ < 220 ready", "~ > USER anonymous"} << QByteArray();
    // The CR before each LF is stripped, and the empty line and the spaces-only line produce
    // nothing.
    QTest::newRow("CR LF and blank lines")
        << QList<QByteArray>{"< 220 ready\r\n\r\n   \n< 331 ok\r\n"} << QStringList{"~ < 220 ready", "~ < 331 ok"} << QByteArray();
    // Only the first "Connected" line adds the two plain messages, and the second of them quotes
    // the folder given to start(); the repeated line is logged verbose only.
    QTest::newRow("connection announced once, with its number")
        << QList<QByteArray>{"* Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)\n* Connected to 127.0.0.1 port 21 (#0)\n"}
        << QStringList{"~ * Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)", "Connected to Quorvane server.",
                       "Copying files to \"/fw/\"", "~ * Connected to 127.0.0.1 port 21 (#0)"}
        << QByteArray();
    // The segments ended by CR are progress redraws and never become a line, so only the 226 reply
    // is logged.
    QTest::newRow("progress bar dropped")
        << QList<QByteArray>{"\r########                 12.5%\r######################## 100.0%\n< 226 done\n"}
        << QStringList{"~ < 226 done"} << QByteArray();
}

void TestDownloadCurl::transferLogLines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, pending);
    QStringList logged;
    // The "~ " prefix keeps verbose and plain lines apart in one list; the callback returns true
    // on every call.
    CurlTransferLog log([&logged](const QString &text, bool verbose) {
        logged.append(verbose ? QStringLiteral("~ ") + text : text);
        return true;
    });
    // start() comes before any output because the folder it takes is quoted in the connection
    // message.
    log.start(QStringLiteral("/fw/"));
    for (const QByteArray &piece : pieces)
        QVERIFY(log.takeOutput(piece));
    QCOMPARE(logged, lines);
    QCOMPARE(Globals::m_Data, pending);
    // finish() must flush the pending tail as one last verbose line and empty the buffer, which
    // the next lines check.
    log.finish();
    QVERIFY(Globals::m_Data.isEmpty());
    if (!pending.isEmpty())
        QCOMPARE(logged.last(), QStringLiteral("~ ") + QString::fromLatin1(pending));
}

// curl's output comes in many small pieces; a long line among them (its
// progress redrawn again and again) costs time in proportion to its length.
void TestDownloadCurl::transferLogLinearInOutput()
{
    QStringList logged;
    CurlTransferLog log([&logged](const QString &text, bool verbose) {
        logged.append(verbose ? QStringLiteral("~ ") + text : text);
        return true;
    });
    log.start(QStringLiteral("/fw/"));
    // 30000 redraws with no newline make one very long line; rescanning the whole held text on
    // each piece would make the time grow with the square of the output.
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
    // Keeps the input above about 1.2 MiB, so that the time bound below would catch quadratic
    // work.
    QVERIFY(total > 1200 * 1024);

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray &piece : pieces)
        QVERIFY(log.takeOutput(piece));
    QVERIFY(log.finish());
    const qint64 elapsed = clock.elapsed();
    qInfo("%d pieces, %lld bytes: %lld ms", int(pieces.size()), total, elapsed);
    // A 1500 ms bound for all pieces plus finish(); qInfo prints the figures even when the check
    // passes.
    QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));

    // The redraw line turns into the single "226 done" line with its progress dropped, followed by
    // the 10000 numbered lines in order.
    QCOMPARE(logged.size(), 1 + 10000);
    QCOMPARE(logged.first(), QStringLiteral("~ < 226 done"));
    QCOMPARE(logged.at(1), QStringLiteral("~ < 150 line 0"));
    QCOMPARE(logged.last(), QStringLiteral("~ < 150 line 9999"));
    QVERIFY(Globals::m_Data.isEmpty());
}

void TestDownloadCurl::arguments()
{
    FirmwareDownload::Settings s = settings(QStringLiteral("ftp://127.0.0.1:2121"));
    // Distinct time-outs let each flag value be traced to its setting: the listing shows 7 and 30,
    // the download 90.
    s.connectTimeout = std::chrono::seconds(7);
    s.listingTimeout = std::chrono::seconds(30);
    s.fileTimeout = std::chrono::seconds(90);
    const QUrl folder(QStringLiteral("ftp://127.0.0.1:2121/ZEV/firmware/"));
    const QStringList listing = FirmwareDownload::listingArguments(folder, s);
    QCOMPARE(listing.first(), QStringLiteral("-q"));
    QVERIFY(listing.contains(QStringLiteral("--globoff")));
    // A value is read as the element after its flag; if the flag were absent, indexOf gives -1 and
    // the check compares against element 0, "-q", and so fails.
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--proto")) + 1), QStringLiteral("=ftp"));
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--connect-timeout")) + 1), QStringLiteral("7"));
    QCOMPARE(listing.at(listing.indexOf(QStringLiteral("--max-time")) + 1), QStringLiteral("30"));
    QVERIFY(listing.contains(QStringLiteral("--list-only")));
    // The URL must be the last argument, after every option.
    QCOMPARE(listing.last(), folder.toString());

    const QUrl file(QStringLiteral("ftp://127.0.0.1:2121/ZEV/firmware/ZEV900FP0135.hex"));
    const QStringList download = FirmwareDownload::downloadArguments(file, localFolder() + QStringLiteral(".part"), s);
    QCOMPARE(download.first(), QStringLiteral("-q"));
    QVERIFY(download.contains(QStringLiteral("--globoff")));
    QCOMPARE(download.at(download.indexOf(QStringLiteral("--max-time")) + 1), QStringLiteral("90"));
    QCOMPARE(download.at(download.indexOf(QStringLiteral("--output")) + 1), localFolder() + QStringLiteral(".part"));
    QCOMPARE(download.last(), file.toString());
}

// curl's exit status in the log: its meaning for the statuses a user meets,
// and curl's own message when its output holds one for that status.
void TestDownloadCurl::exitStatusInWords_data()
{
    // describe() turns the status and the message found by messageIn() into the words expected.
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
    // messageIn() must find the "curl: (78)" line among verbose CR LF lines and return its text
    // without the prefix or the CR.
    QTest::newRow("78 among verbose lines")
        << 78 << QByteArray("* Connected to 127.0.0.1 (127.0.0.1) port 2121\r\n< 550 No such file.\r\n"
                            "curl: (78) RETR response: 550\r\n* Closing connection 0\r\n")
        << "78, the file was not found on the server (RETR response: 550)";
    // A status with no words of its own shows only its number, with curl's message in parentheses
    // when there is one.
    QTest::newRow("other status with message") << 35 << QByteArray("curl: (35) SSL connect error") << "35 (SSL connect error)";
    QTest::newRow("other status alone") << 35 << QByteArray() << "35";
    // The message belongs to status 6, so for status 7 it is ignored and only the words for 7
    // remain.
    QTest::newRow("message of another status") << 7 << QByteArray("curl: (6) Could not resolve host: x\n")
                                               << "7, could not connect to the server";
}

void TestDownloadCurl::exitStatusInWords()
{
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    // QTEST fetches the "expected" column and compares it with the string that describe() returns.
    QTEST(CurlExitStatus::describe(status, CurlExitStatus::messageIn(output, status)), "expected");
}

ZEV_TEST_MAIN(TestDownloadCurl)
#include "tst_downloadcurl.moc"
