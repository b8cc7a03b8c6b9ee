/*
 * Checks the text helpers in BasicText against table-driven cases: Val's lenient number reading,
 * CDbl, Format's digit patterns, Str and Hex, field splitting, and Mid and InStr with one-based
 * positions. Each *_data slot fills a QTest table, and the slot of the same name fetches every row
 * and compares the helper's result, so a new case needs only one more newRow line.
 */
#include "foundation/basictext.h"
#include "zevtest.h"

using namespace BasicText;

class TestBasicText : public QObject
{
    Q_OBJECT
private slots:
    // The rows expect Val to read the longest numeric prefix and give 0 when there is none. For
    // example, "01.34abc" stops at 'a' and gives 1.34, while "two", "" and a lone "-" all give 0.
    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << "540" << 540.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("fraction") << "12.9" << 12.9;
        QTest::newRow("leading blanks") << "  42" << 42.0;
        QTest::newRow("trailing junk") << "01.34abc" << 1.34;
        QTest::newRow("word") << "two" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("lone sign") << "-" << 0.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // An exponent marker with no digits after it is ignored, not treated as a failure, so "7e"
        // still gives 7.
        QTest::newRow("broken exponent") << "7e" << 7.0;
        // The prefixes &h, &o and &b select base 16, 8 and 2. Hex digits may be in either case,
        // and reading stops at the first character that is not a digit of the base, so "&h1G"
        // gives 1.
        QTest::newRow("hex") << "&hFF" << 255.0;
        QTest::newRow("hex lower") << "&h1a" << 26.0;
        QTest::newRow("hex stops at non-digit") << "&h1G" << 1.0;
        // Eight F digits come back as -1, not 4294967295, so hex text is read as a signed 32-bit
        // value.
        QTest::newRow("hex all ones is -1") << "&hFFFFFFFF" << -1.0;
        QTest::newRow("octal") << "&o17" << 15.0;
        QTest::newRow("binary") << "&b101" << 5.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        // A leading zero does not mean octal: "0134" is 134. The pattern "00\\.00" in format_data
        // turns that value back into "01.34".
        QTest::newRow("version digits") << "0134" << 134.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE compares doubles fuzzily, so values such as 12.9 and 1.34 need not match to the
        // last bit.
        QCOMPARE(Val(text), expected);
    }

    void cdblTrimsAndTreatsEmptyAsZero()
    {
        // Unlike the Val rows, this one has a trailing blank too; CDbl trims both ends, and a null
        // string gives 0.
        QCOMPARE(CDbl(QStringLiteral(" 123 ")), 123.0);
        QCOMPARE(CDbl(QString()), 0.0);
    }

    // In the patterns, 0 forces a digit and # shows a digit only when it is significant. A
    // backslash makes the next character literal, and other characters, such as " V", pass through
    // unchanged.
    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("00.0 pads") << 5.3 << "00.0" << "05.3";
        QTest::newRow("00.0 wide") << 48.1 << "00.0" << "48.1";
        // 12.25 is exact in binary, so this is a true halfway case, and it rounds up to 12.3.
        QTest::newRow("00.0 rounds half up") << 12.25 << "00.0" << "12.3";
        QTest::newRow("#0.0 small") << 0.4 << "#0.0" << "0.4";
        QTest::newRow("#0.0 zero") << 0.0 << "#0.0" << "0.0";
        QTest::newRow("#0.0 large") << 123.45 << "#0.0" << "123.5";
        QTest::newRow("##0 strips zeros") << 45.0 << "##0" << "45";
        QTest::newRow("##0 zero") << 0.0 << "##0" << "0";
        // A value wider than the pattern is never cut: 1234 formatted with "##0" keeps all four
        // digits.
        QTest::newRow("##0 overflow") << 1234.0 << "##0" << "1234";
        // With only # positions, zero prints nothing at all, whereas "##0" keeps a single 0.
        QTest::newRow("## zero is empty") << 0.0 << "##" << "";
        QTest::newRow("## two digits") << 10.0 << "##" << "10";
        // The escaped point is a literal, not a decimal separator. 134 fills four digit places as
        // 0134 and prints as 01.34; the C++ literal holds one backslash.
        QTest::newRow("version 134") << 134.0 << "00\\.00" << "01.34";
        QTest::newRow("version 1234") << 1234.0 << "00\\.00" << "12.34";
        QTest::newRow("version 5") << 5.0 << "00\\.00" << "00.05";
        QTest::newRow("serial") << 7.0 << "00000" << "00007";
        QTest::newRow("rate") << 38400.0 << "#####" << "38400";
        QTest::newRow("month") << 3.0 << "00" << "03";
        QTest::newRow("negative") << -2.5 << "#0.0" << "-2.5";
        // -0.01 rounds to 0.0 at one decimal place, and the sign is dropped rather than printed as
        // -0.0.
        QTest::newRow("negative rounds to zero") << -0.01 << "#0.0" << "0.0";
        QTest::newRow("literal suffix") << 3.0 << "0 V" << "3 V";
        // A # after the point is optional, so 2.5 shows one decimal and not 2.50.
        QTest::newRow("optional decimals") << 2.5 << "0.##" << "2.5";
    }
    void format()
    {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, pattern), expected);
    }

    void strAndHex_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("str");
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero") << 0.0 << "0" << "0";
        // Hex of -1 gives eight F digits, the 32-bit two's-complement form, which matches Val
        // reading "&hFFFFFFFF" as -1.
        QTest::newRow("minus one") << -1.0 << "-1" << "FFFFFFFF";
        QTest::newRow("540") << 540.0 << "540" << "21C";
        QTest::newRow("255") << 255.0 << "255" << "FF";
    }
    void strAndHex()
    {
        QFETCH(double, value);
        QFETCH(QString, str);
        QFETCH(QString, hex);
        QCOMPARE(Str(value), str);
        // The value is cast to qint64 because Hex takes an integer; every row holds a whole
        // number, so no fraction is lost.
        QCOMPARE(Hex(qint64(value)), hex);
    }

    void fields()
    {
        const QString s = QStringLiteral("^BN05;^FL00;^OS");
        // Fields are numbered from 1, and positions 0 or 4 here return a null string instead of a
        // field.
        QCOMPARE(CountFields(s, QStringLiteral(";")), 3);
        QCOMPARE(NthField(s, QStringLiteral(";"), 1), QStringLiteral("^BN05"));
        QCOMPARE(NthField(s, QStringLiteral(";"), 3), QStringLiteral("^OS"));
        QCOMPARE(NthField(s, QStringLiteral(";"), 4), QString());
        QCOMPARE(NthField(s, QStringLiteral(";"), 0), QString());
        // Empty fields still count, so two separators make three fields, while a null string has
        // none.
        QCOMPARE(CountFields(QStringLiteral(";;"), QStringLiteral(";")), 3);
        QCOMPARE(CountFields(QString(), QStringLiteral(";")), 0);
    }

    void midAndInStr()
    {
        const QString reply = QStringLiteral("^VI480 123");
        // Mid counts from 1, so position 4 of "^VI480 123" is the '4'. A length that runs past the
        // end is cut short (position 9 leaves "23"), a start past the end gives an empty string,
        // and with no length the rest of the text is returned.
        QCOMPARE(Mid(reply, 4, 3), QStringLiteral("480"));
        QCOMPARE(Mid(reply, 8, 3), QStringLiteral("123"));
        QCOMPARE(Mid(reply, 9, 3), QStringLiteral("23"));
        QCOMPARE(Mid(reply, 20, 3), QString());
        QCOMPARE(Mid(reply, 4), QStringLiteral("480 123"));
        // InStr ignores case, so "vi" matches "VI" at position 2. Starting the search at 3 misses
        // it, and no match gives 0.
        QCOMPARE(InStr(1, reply, QStringLiteral("vi")), 2);
        QCOMPARE(InStr(3, reply, QStringLiteral("vi")), 0);
        QCOMPARE(InStr(1, reply, QStringLiteral("x")), 0);
    }
};

ZEV_TEST_MAIN(TestBasicText)
#include "tst_basictext.moc"
