/*
 * Checks StatusDecoder::take, which pulls complete ";"-ended replies out of a byte buffer, turns
 * each one it recognises into a Reading with the help of a fault table, and leaves any unfinished
 * tail in the buffer. Every stream from addStreams is fed whole, cut at one point, cut at two
 * points and byte by byte, and each way must give the same readings and the same leftover bytes,
 * so decoding cannot depend on where reads split the data. describe flattens a Reading into one
 * line, so that a row can list its expected output as plain strings. Three further cases check
 * that pending bytes without a terminator stay within kMaxPendingBytes and that replies arriving
 * after such noise are still decoded.
 */
#include "device/statusdecoder.h"

#include "zevtest.h"

#include <QtTest>

namespace {

// The fault table as the program fills it: short name of code k at 2k.
QStringList faultTable()
{
    // Each of the 16 names goes to index 2k, followed by a description at 2k+1. The empty entries
    // give codes 3, 5 and 10 no name. Even though index 0 holds a name, the rows expect code 0 to
    // be shown with an empty name.
    const char *names[16] = {"PWR ON",   "PWR OFF", "HI CURR", "",        "HI TEMP",  "",         "PWRIN HI", "CNTR ERR",
                             "60V HIGH", "REFL HI", "",        "PA DISS", "POUT HI",  "60V FAIL", "270V ERR", "GAIN ERR"};
    QStringList table;
    for (const char *name : names)
        table << QString::fromLatin1(name) << QStringLiteral("description");
    return table;
}

// A reading as one line, so that a table row can list what must be shown.
QString describe(const StatusDecoder::Reading &r)
{
    using Kind = StatusDecoder::Kind;
    using Mode = StatusDecoder::Mode;
    // Each kind gets its own prefix. The two boot loader kinds carry no values, so only their kind
    // is shown.
    switch (r.kind) {
    case Kind::VoltageCurrent:
        return QStringLiteral("VI %1|%2").arg(r.text, r.secondText);
    case Kind::Temperature:
        return QStringLiteral("TM %1").arg(r.text);
    case Kind::PowerSwr:
        return QStringLiteral("WS %1|%2").arg(r.text, r.secondText);
    case Kind::Fault:
        return QStringLiteral("FL %1 '%2'").arg(r.number).arg(r.text);
    case Kind::Mode:
        return QStringLiteral("OS ")
            + (r.mode == Mode::Standby ? QStringLiteral("standby")
                                       : r.mode == Mode::Operate ? QStringLiteral("operate") : QStringLiteral("neither"));
    case Kind::Band:
        return QStringLiteral("BN %1").arg(r.number);
    case Kind::BootLoaderBand:
        return QStringLiteral("BN boot loader");
    case Kind::BootLoaderIdentity:
        return QStringLiteral("boot loader identity");
    }
    // This is reached only for a kind value outside the listed enumerators, which then shows as an
    // empty line.
    return QString();
}

QStringList describeAll(const QVector<StatusDecoder::Reading> &readings)
{
    QStringList lines;
    for (const auto &r : readings)
        lines << describe(r);
    return lines;
}

} // namespace

// Each of the four stream cases has a data function that calls addStreams, so all of them run over
// the same rows.
class TestStatusDecoder : public QObject
{
    Q_OBJECT

    // The reply streams every way of feeding them is checked against.
    void addStreams();

private slots:
    void wholeStream_data() { addStreams(); }
    void wholeStream();
    void splitAtEveryPosition_data() { addStreams(); }
    void splitAtEveryPosition();
    void splitIntoThreePieces_data() { addStreams(); }
    void splitIntoThreePieces();
    void byteByByte_data() { addStreams(); }
    void byteByByte();
    void noiseWithoutTerminatorIsBounded();
    void noiseThenRepliesLosesNoReply();
    void tailUpToTheCapIsKept();
};

// The columns are the bytes to feed, the describe lines expected in order, and the bytes that must
// still be in the buffer afterwards.
void TestStatusDecoder::addStreams()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("left");

    // Worked values: "^VI538 123;" gives 53.8 V and 12.3 A, because three digits are read as
    // tenths. "^WS500 015;" gives 500 W and 1.5, with only the second field scaled. "^TM045;"
    // gives 45 C.
    QTest::newRow("six replies of one poll")
        << QByteArray("^BN05;^FL00;^OS0;^WS500 015;^TM045;^VI538 123;")
        << QStringList{"BN 5", "FL 0 ''", "OS standby", "WS 500 W|1.5", "TM 45 C", "VI 53.8 V|12.3 A"} << QByteArray();
    QTest::newRow("leading zeros and small values")
        << QByteArray("^VI050 004;^TM000;^WS000 010;") << QStringList{"VI 05.0 V|0.4 A", "TM 0 C", "WS 0 W|1.0"}
        << QByteArray();
    // Three nines is the widest field: 999 becomes 99.9 where tenths apply and stays 999 for watts
    // and degrees.
    QTest::newRow("largest values") << QByteArray("^VI999 999;^TM999;^WS999 999;")
                                    << QStringList{"VI 99.9 V|99.9 A", "TM 999 C", "WS 999 W|99.9"} << QByteArray();
    // The byte between the two fields is skipped, not checked, so "/" or "x" decodes just like a
    // blank.
    QTest::newRow("separator is not read") << QByteArray("^VI538/123;^WS500x015;")
                                           << QStringList{"VI 53.8 V|12.3 A", "WS 500 W|1.5"} << QByteArray();
    // Keys match in either case, and a mixed "Os" also works.
    QTest::newRow("keys in lower case") << QByteArray("^vi538 123;^bn09;^Os1;")
                                        << QStringList{"VI 53.8 V|12.3 A", "BN 9", "OS operate"} << QByteArray();
    QTest::newRow("fault names") << QByteArray("^FL04;^FL01;^FL15;^FL00;")
                                 << QStringList{"FL 4 'HI TEMP'", "FL 1 'PWR OFF'", "FL 15 'GAIN ERR'", "FL 0 ''"}
                                 << QByteArray();
    QTest::newRow("fault codes without a name") << QByteArray("^FL03;^FL05;^FL10;")
                                                << QStringList{"FL 3 ''", "FL 5 ''", "FL 10 ''"} << QByteArray();
    // "0" gives standby and "1" gives operate. No digit or any other digit gives neither, yet it
    // still yields a reading.
    QTest::newRow("mode replies") << QByteArray("^OS0;^OS1;^OS;^OS7;")
                                  << QStringList{"OS standby", "OS operate", "OS neither", "OS neither"} << QByteArray();
    QTest::newRow("band replies") << QByteArray("^BN00;^BN10;^BN05;")
                                  << QStringList{"BN 0", "BN 10", "BN 5"} << QByteArray();
    // A band reply with no digits or only one digit is read as the boot loader's answer.
    QTest::newRow("boot loader band replies") << QByteArray("^BN;^BN5;")
                                              << QStringList{"BN boot loader", "BN boot loader"} << QByteArray();
    // A reply that does not start with a caret can still be recognised, here as the boot loader
    // identity.
    QTest::newRow("boot loader identity") << QByteArray("ZEV900 BOOT;") << QStringList{"boot loader identity"}
                                          << QByteArray();
    // Bands above 10 come out as -1. Fault codes past the table keep their number and use it as
    // their text.
    QTest::newRow("out of range band and fault")
        << QByteArray("^BN11;^BN99;^FL16;^FL99;") << QStringList{"BN -1", "BN -1", "FL 16 '16'", "FL 99 '99'"}
        << QByteArray();
    // A fault is taken only with exactly two digits directly after the key, so only the last field
    // here yields a reading.
    QTest::newRow("malformed fault replies are ignored")
        << QByteArray("^FL;^FL4;^FLx4;^FL004;^FL 4;^FL04;") << QStringList{"FL 4 'HI TEMP'"} << QByteArray();
    // Every value field needs its exact width (VI and WS take three digits, a separator and three
    // digits; TM takes three digits; BN takes two). Any other shape is dropped without disturbing
    // the fields after it.
    QTest::newRow("malformed value replies are ignored")
        << QByteArray("^VI538;^VI53 123;^VIabc def;^VI538 1234;^TM45;^TMabc;^WS500;^WS500 01;^BNab;^BN005;^TM045;")
        << QStringList{"TM 45 C"} << QByteArray();
    // Empty fields and keys the decoder does not know give no reading and leave nothing behind.
    QTest::newRow("empty fields and other keys are passed over")
        << QByteArray(";;^RVM01.34;?;I;^ER0000;^TM045;;") << QStringList{"TM 45 C"} << QByteArray();
    QTest::newRow("a single terminator") << QByteArray(";") << QStringList{} << QByteArray();
    // Bytes after the last ";" stay in the buffer, so the next take can complete them.
    QTest::newRow("unterminated end waits") << QByteArray("^TM045;^VI538 1") << QStringList{"TM 45 C"}
                                            << QByteArray("^VI538 1");
    QTest::newRow("no terminator at all") << QByteArray("^BN0") << QStringList{} << QByteArray("^BN0");
    // A terminated field that is not a reply is dropped whatever bytes it holds, while the
    // unterminated byte after the last ";" is kept.
    QTest::newRow("bytes outside ASCII") << QByteArray("\xff\x80^TM;^TM045;\x01") << QStringList{"TM 45 C"}
                                         << QByteArray("\x01");
}

void TestStatusDecoder::wholeStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, left);
    // take consumes from the buffer in place, so the copy is what gets compared with the leftover.
    QByteArray buffer = stream;
    QCOMPARE(describeAll(StatusDecoder::take(buffer, faultTable())), shown);
    QCOMPARE(buffer, left);
}

void TestStatusDecoder::splitAtEveryPosition()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, left);
    const QStringList table = faultTable();
    // Cuts run from 0 to the full size inclusive, so an empty first piece and an empty second
    // piece are both fed.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        QByteArray buffer = stream.left(cut);
        QStringList got = describeAll(StatusDecoder::take(buffer, table));
        buffer += stream.mid(cut);
        got += describeAll(StatusDecoder::take(buffer, table));
        QVERIFY2(got == shown, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(QLatin1String(", ")))));
        QCOMPARE(buffer, left);
    }
}

void TestStatusDecoder::splitIntoThreePieces()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, left);
    const QStringList table = faultTable();
    // Every ordered pair of cut points is tried, including empty middle pieces, which makes the
    // case quadratic in the stream length.
    for (int first = 0; first <= stream.size(); ++first) {
        for (int second = first; second <= stream.size(); ++second) {
            QByteArray buffer = stream.left(first);
            QStringList got = describeAll(StatusDecoder::take(buffer, table));
            buffer += stream.mid(first, second - first);
            got += describeAll(StatusDecoder::take(buffer, table));
            buffer += stream.mid(second);
            got += describeAll(StatusDecoder::take(buffer, table));
            QVERIFY2(got == shown, qPrintable(QStringLiteral("cuts at %1 and %2").arg(first).arg(second)));
            QCOMPARE(buffer, left);
        }
    }
}

void TestStatusDecoder::byteByByte()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, left);
    const QStringList table = faultTable();
    QByteArray buffer;
    QStringList got;
    // take sees every prefix of the stream in turn, so each reply is first seen unfinished at
    // every byte.
    for (char c : stream) {
        buffer += c;
        got += describeAll(StatusDecoder::take(buffer, table));
    }
    QCOMPARE(got, shown);
    QCOMPARE(buffer, left);
}

// The loop feeds 10000 rounds of 100 bytes, one million bytes with no terminator. The buffer has
// to stay within the cap after each take, which shows the decoder discards pending noise rather
// than keeping all of it.
void TestStatusDecoder::noiseWithoutTerminatorIsBounded()
{
    const QStringList table = faultTable();
    QByteArray buffer;
    for (int i = 0; i < 10000; ++i) {
        buffer += QByteArray(100, 'x');
        QVERIFY(StatusDecoder::take(buffer, table).isEmpty());
        QVERIFY(buffer.size() <= StatusDecoder::kMaxPendingBytes);
    }
}

// 5000 unterminated bytes are more than the decoder keeps, so the buffer must come back empty.
void TestStatusDecoder::noiseThenRepliesLosesNoReply()
{
    const QStringList table = faultTable();
    QByteArray buffer(5000, 'x');
    QVERIFY(StatusDecoder::take(buffer, table).isEmpty());
    QVERIFY(buffer.isEmpty());
    // The ";" after the 50 filler bytes closes a junk field, and the two replies after it must
    // still decode, leaving nothing behind.
    buffer += QByteArray(50, 'y') + ";^TM045;^VI538 123;";
    QCOMPARE(describeAll(StatusDecoder::take(buffer, table)), (QStringList{"TM 45 C", "VI 53.8 V|12.3 A"}));
    QVERIFY(buffer.isEmpty());
}

// The leading ";" closes an empty field, which leaves a tail of exactly kMaxPendingBytes; that
// tail must be kept whole. One more byte makes it cap + 1, and then the whole tail is discarded.
void TestStatusDecoder::tailUpToTheCapIsKept()
{
    const QStringList table = faultTable();
    QByteArray buffer = ";" + QByteArray(StatusDecoder::kMaxPendingBytes, 'z');
    StatusDecoder::take(buffer, table);
    QCOMPARE(buffer.size(), StatusDecoder::kMaxPendingBytes);
    buffer += 'z';
    StatusDecoder::take(buffer, table);
    QVERIFY(buffer.isEmpty());
}

ZEV_TEST_MAIN(TestStatusDecoder)
#include "tst_statusdecoder.moc"
