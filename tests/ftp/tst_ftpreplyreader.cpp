/*
 * Tests an FTP reply reader that is fed raw bytes through append() and hands out whole CRLF-ended
 * lines through hasLine() and takeLine(). Each line carries a reply code, or 0 when it has none,
 * and a flag that says whether it closes a reply. Data-driven rows check how lines are split and
 * classified, and further cases check the line and reply length limits. Those cases rely on
 * overflowed() and replyOverflowed() to report the limits and on pending() to show the bytes still
 * held. A final table checks codeOf() on single lines.
 */
#include "ftp/ftpreplyreader.h"

#include "zevtest.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// One line the reader should hand out: its bytes without the CRLF, its code (0 when the line has
// none) and whether it ends a reply.
struct Expected
{
    QByteArray bytes;
    int code;
    bool final;
};

// Renders the lines actually read as "[bytes|code|final]" so that a count mismatch prints what the
// reader produced.
QString describe(const QList<FTPReplyReader::Line> &lines)
{
    QStringList parts;
    for (const FTPReplyReader::Line &line : lines)
        parts.append(QStringLiteral("[%1|%2|%3]")
                         .arg(QString::fromLatin1(line.bytes))
                         .arg(line.code)
                         .arg(line.final ? QStringLiteral("final") : QStringLiteral("-")));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// QTest columns and QFETCH need these list types registered as metatypes.
Q_DECLARE_METATYPE(QList<QByteArray>)
Q_DECLARE_METATYPE(QList<Expected>)

class TestFtpReplyReader : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void nothingBeforeTheLineEnd();
    void overlongLineStopsTheReader();
    void linesBeforeAnOverlongLineAreRead();
    void longestLineAllowed();
    void longLineInOneByteReadsIsQuick();
    void anyCutOfTheStreamGivesTheSameLines();
    void endlessReplyStopsTheReader();
    void longestReplyAllowed();
    void codes_data();
    void codes();
};

// Each row gives the reads in the order they arrive and every line expected across all of them.
void TestFtpReplyReader::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<Expected>>("expected");

    QTest::newRow("two replies in one read")
        << QList<QByteArray>{"220 Ready\r\n331 Password\r\n"}
        << QList<Expected>{{"220 Ready", 220, true}, {"331 Password", 331, true}};
    QTest::newRow("a line split over four reads")
        << QList<QByteArray>{"22", "0 hel", "lo\r", "\n"} << QList<Expected>{{"220 hello", 220, true}};
    // The lone LF stays inside the line, so only CRLF ends a line.
    QTest::newRow("LF alone ends no line")
        << QList<QByteArray>{"220 a\n", "b\r\n"} << QList<Expected>{{"220 a\nb", 220, true}};
    // Inside a reply opened by "220-", lines with another code or with no code are not final; only
    // "220 " with a blank closes the reply.
    QTest::newRow("multi-line reply ends at its own code and a blank")
        << QList<QByteArray>{"220-first\r\n220-second\r\n  indented\r\n230 not the end\r\n220 last\r\n"}
        << QList<Expected>{{"220-first", 220, false},
                           {"220-second", 220, false},
                           {"  indented", 0, false},
                           {"230 not the end", 230, false},
                           {"220 last", 220, true}};
    QTest::newRow("multi-line reply ends at the bare code")
        << QList<QByteArray>{"211-Status\r\n211\r\n"}
        << QList<Expected>{{"211-Status", 211, false}, {"211", 211, true}};
    // "2110 b" has four digits, so it gets code 0 and does not close the 211 reply.
    QTest::newRow("a line that only starts like the code does not end it")
        << QList<QByteArray>{"211-a\r\n2110 b\r\n211-c\r\n211 d\r\n"}
        << QList<Expected>{{"211-a", 211, false}, {"2110 b", 0, false}, {"211-c", 211, false}, {"211 d", 211, true}};
    QTest::newRow("bare code is a final reply") << QList<QByteArray>{"250\r\n"} << QList<Expected>{{"250", 250, true}};
    QTest::newRow("line without a code is final with code 0")
        << QList<QByteArray>{"hello\r\n"} << QList<Expected>{{"hello", 0, true}};
    QTest::newRow("empty line is final with code 0") << QList<QByteArray>{"\r\n"} << QList<Expected>{{"", 0, true}};
    QTest::newRow("four digits are no code") << QList<QByteArray>{"2200 x\r\n"} << QList<Expected>{{"2200 x", 0, true}};
    QTest::newRow("multi-line reply split across reads")
        << QList<QByteArray>{"150-Opening\r", "\n150 ", "now\r\n226 Done\r\n"}
        << QList<Expected>{{"150-Opening", 150, false}, {"150 now", 150, true}, {"226 Done", 226, true}};
    QTest::newRow("code 600 and above is no code")
        << QList<QByteArray>{"600 x\r\n"} << QList<Expected>{{"600 x", 0, true}};
}

// Drains after every read, as a caller would; the checks at the end require each row to finish on
// a final line with nothing held.
void TestFtpReplyReader::lines()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<Expected>, expected);

    FTPReplyReader reader;
    QList<FTPReplyReader::Line> got;
    for (const QByteArray &read : reads) {
        reader.append(read);
        while (reader.hasLine())
            got.append(reader.takeLine());
    }
    QVERIFY2(got.size() == expected.size(), qPrintable(describe(got)));
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).bytes, expected.at(i).bytes);
        QCOMPARE(got.at(i).code, expected.at(i).code);
        QCOMPARE(got.at(i).final, expected.at(i).final);
    }
    QVERIFY(reader.pending().isEmpty());
    QVERIFY(!reader.insideReply());
}

void TestFtpReplyReader::nothingBeforeTheLineEnd()
{
    FTPReplyReader reader;
    reader.append("220 waiting for the rest");
    QVERIFY(!reader.hasLine());
    QCOMPARE(reader.pending(), QByteArray("220 waiting for the rest"));
    reader.append("\r\n331 next");
    QVERIFY(reader.hasLine());
    QCOMPARE(reader.takeLine().bytes, QByteArray("220 waiting for the rest"));
    QVERIFY(!reader.hasLine());
    QCOMPARE(reader.pending(), QByteArray("331 next"));
}

// "220 " plus 8 × 16 KiB with no line end must trip the line limit without yielding a line.
void TestFtpReplyReader::overlongLineStopsTheReader()
{
    FTPReplyReader reader;
    const QByteArray chunk(16 * 1024, 'x');
    reader.append("220 ");
    for (int i = 0; i < 8; ++i)
        reader.append(chunk);
    QVERIFY(reader.overflowed());
    QVERIFY(!reader.hasLine());
    // What follows is not kept: the buffer stays bounded.
    const qsizetype size = reader.pending().size();
    reader.append(chunk + "\r\n");
    QCOMPARE(reader.pending().size(), size);
    // After overflow, a further read adds nothing, and what is held never exceeds the limit by
    // more than one read.
    QVERIFY(size <= FTPReplyReader::MaxLineLength + chunk.size());
}

// Overflow is reported only after the good line ahead of the long one has been taken, so earlier
// lines are never lost.
void TestFtpReplyReader::linesBeforeAnOverlongLineAreRead()
{
    FTPReplyReader reader;
    reader.append("220 first\r\n" + QByteArray(FTPReplyReader::MaxLineLength + 1, 'y') + "\r\n");
    QVERIFY(!reader.overflowed());
    QVERIFY(reader.hasLine());
    QCOMPARE(reader.takeLine().bytes, QByteArray("220 first"));
    QVERIFY(reader.overflowed());
    QVERIFY(!reader.hasLine());
}

// A line of exactly MaxLineLength bytes, CRLF not counted, is still accepted.
void TestFtpReplyReader::longestLineAllowed()
{
    FTPReplyReader reader;
    const QByteArray line = "250 " + QByteArray(FTPReplyReader::MaxLineLength - 4, 'z');
    reader.append(line + "\r\n");
    QVERIFY(!reader.overflowed());
    QVERIFY(reader.hasLine());
    QCOMPARE(reader.takeLine().bytes, line);
}

// Appends MaxLineLength bytes one at a time and allows 500 ms in total, so the work done per read
// must not grow with what is already held.
void TestFtpReplyReader::longLineInOneByteReadsIsQuick()
{
    // Searching everything held at every read made this cost seconds.
    FTPReplyReader reader;
    const QByteArray line = "250 " + QByteArray(FTPReplyReader::MaxLineLength - 4, 'q');
    QElapsedTimer clock;
    clock.start();
    for (const char c : line)
        reader.append(QByteArray(1, c));
    QVERIFY(!reader.hasLine());
    reader.append("\r");
    reader.append("\n");
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(reader.hasLine());
    QCOMPARE(reader.takeLine().bytes, line);
    QVERIFY(reader.pending().isEmpty());
}

// 2000 "200-" lines, each with 0 to 36 letters, a lone CR and its index, are cut at several widths
// down to a single read. The lines must come out identical whatever the cut.
void TestFtpReplyReader::anyCutOfTheStreamGivesTheSameLines()
{
    QByteArray stream;
    QList<QByteArray> expected;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray line = "200-" + QByteArray(i % 37, char('a' + i % 26)) + "\r" + QByteArray::number(i);
        expected.append(line);
        stream += line + "\r\n";
    }
    for (const int cut : {1, 2, 3, 5, 7, 64, 4096, int(stream.size())}) {
        FTPReplyReader reader;
        QList<QByteArray> got;
        for (qsizetype at = 0; at < stream.size(); at += cut) {
            reader.append(stream.mid(at, cut));
            while (reader.hasLine())
                got.append(reader.takeLine().bytes);
        }
        QCOMPARE(got, expected);
        QVERIFY(reader.pending().isEmpty());
    }
}

// Opens a reply and never closes it. Each line is 14 bytes on the wire, and taken counts bytes
// plus 2 for the CRLF. The reader must stop within 16 bytes past MaxReplyLength, that is, on the
// line that crosses the limit.
void TestFtpReplyReader::endlessReplyStopsTheReader()
{
    FTPReplyReader reader;
    reader.append("220-Welcome\r\n");
    const QByteArray lines = QByteArray("220-and more\r\n").repeated(1000);
    qsizetype taken = 0;
    int reads = 0;
    // The bound of 1000 reads turns a reader that never stops into a failure instead of an endless
    // loop.
    while (!reader.replyOverflowed()) {
        QVERIFY(++reads < 1000);
        reader.append(lines);
        while (reader.hasLine())
            taken += reader.takeLine().bytes.size() + 2;
    }
    QVERIFY(taken > FTPReplyReader::MaxReplyLength);
    QVERIFY(taken <= FTPReplyReader::MaxReplyLength + 16);
    QVERIFY(!reader.hasLine());
    // Nothing more is kept, and nothing is handed out, even the reply's end.
    const qsizetype held = reader.pending().size();
    reader.append(lines + "220 End\r\n");
    QCOMPARE(reader.pending().size(), held);
    QVERIFY(!reader.hasLine());
}

// The first line is "211-", then room % 3 'y's, then CRLF, which is 6 + room % 3 bytes. Adding
// room / 3 fillers of 3 bytes and the 9-byte last line gives 6 + room + 9, which equals
// MaxReplyLength because room = MaxReplyLength − 15.
void TestFtpReplyReader::longestReplyAllowed()
{
    // Exactly MaxReplyLength bytes, line ends included.
    const QByteArray last = "211 End\r\n";
    const QByteArray filler = "x\r\n";
    const qsizetype room = FTPReplyReader::MaxReplyLength - last.size() - 6;
    const QByteArray reply = "211-" + QByteArray(room % filler.size(), 'y') + "\r\n"
                             + filler.repeated(room / filler.size()) + last;
    QCOMPARE(reply.size(), FTPReplyReader::MaxReplyLength);
    FTPReplyReader reader;
    reader.append(reply);
    FTPReplyReader::Line line;
    while (reader.hasLine())
        line = reader.takeLine();
    QVERIFY(!reader.replyOverflowed());
    QVERIFY(line.final);
    QCOMPARE(line.code, 211);
    QVERIFY(reader.pending().isEmpty());
}

// Together with the 600 row in lines_data, these rows expect a code only for three leading digits
// from 100 to 599 followed by nothing, a blank or a hyphen.
void TestFtpReplyReader::codes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::newRow("code and text") << QByteArray("150 Opening") << 150;
    QTest::newRow("code and hyphen") << QByteArray("220-Welcome") << 220;
    QTest::newRow("bare code") << QByteArray("221") << 221;
    QTest::newRow("two digits") << QByteArray("22") << 0;
    QTest::newRow("letters") << QByteArray("abc def") << 0;
    QTest::newRow("leading blank") << QByteArray(" 220 x") << 0;
    QTest::newRow("digit after the code") << QByteArray("2201") << 0;
    QTest::newRow("below 100") << QByteArray("099 x") << 0;
}

void TestFtpReplyReader::codes()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QCOMPARE(FTPReplyReader::codeOf(line), code);
}

ZEV_TEST_MAIN(TestFtpReplyReader)
#include "tst_ftpreplyreader.moc"
