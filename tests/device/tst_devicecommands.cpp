// Command texts, EEPROM command builders and reply check, fault and band
// tables and the synchronous query's decoder: everything that needs no line.
#include "config/saverestoreq8config.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/faulttables.h"
#include "device/statusquery.h"
#include "foundation/globals.h"
#include "zevtest.h"

using namespace SaveRestoreQ8Config;

// These are pure functions, tested with no serial line or simulator. Each builder is compared with
// exact byte strings, so any change to framing, case or the check byte shows up here.
class TestDeviceCommands : public QObject
{
    Q_OBJECT
private slots:
    // Globals are reset and the fault and band tables are copied into them before each test, so
    // every test starts from the same global state with the tables in place.
    void init()
    {
        Globals::reset();
        Globals::FaultCodes = FaultTables::faultCodes();
        Globals::FaultBands = FaultTables::faultBands();
    }

    // The last two hex digits are a check byte that makes page + address + count + check equal 0
    // mod 256. For the serial-number row, 0x00 + 0xE0 + 0x02 = 0xE2 and 0x100 − 0xE2 = 0x1E. For
    // 0xFF three times, 0x2FD keeps 0xFD and gives 0x03. A sum of exactly 0x100 gives 00.
    void readCommand_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("serial number") << 0 << 0xE0 << 2 << QByteArray("^ER00E0021E;");
        QTest::newRow("all zero: check 00") << 0 << 0 << 0 << QByteArray("^ER00000000;");
        QTest::newRow("configuration row") << 0 << 0x20 << 32 << QByteArray("^ER002020C0;");
        QTest::newRow("fault log page 3") << 3 << 0xFA << 6 << QByteArray("^ER03FA06FD;");
        QTest::newRow("sum wraps past 256") << 0xFF << 0xFF << 0xFF << QByteArray("^ERFFFFFF03;");
        QTest::newRow("sum exactly 256") << 1 << 0xFE << 1 << QByteArray("^ER01FE0100;");
    }
    void readCommand()
    {
        QFETCH(int, page);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(QByteArray, command);
        QCOMPARE(FormatERCommand(quint8(page), quint8(address), quint8(count)), command);
        // Each read command is 12 characters: "^ER", six hex digits for page, address and count,
        // two for the check, and the ";".
        QCOMPARE(command.size(), 12);
    }

    // Here the check byte also covers the data bytes. "AB" at 0x50 sums 0x50 + 0x02 + 0x41 + 0x42
    // = 0xD5, which gives 0x2B. With a count of 1, 0x10 + 0x01 + 0x7F = 0x90 gives 0x70, and the
    // extra 0x01 is left out.
    void writeCommand_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("no data") << 0 << 0x50 << 0 << QByteArray() << QByteArray("^EW005000B0;");
        QTest::newRow("banner bytes") << 0 << 0x50 << 2 << QByteArray("AB") << QByteArray("^EW00500241422B;");
        QTest::newRow("only count bytes are used") << 0 << 0x10 << 1 << QByteArray("\x7F\x01", 2)
                                                   << QByteArray("^EW0010017F70;");
        QTest::newRow("high bytes in upper case") << 0 << 0 << 2 << QByteArray("\xFE\xFF", 2)
                                                  << QByteArray("^EW000002FEFF01;");
        QTest::newRow("too few bytes: no command") << 0 << 0 << 3 << QByteArray("ab") << QByteArray();
    }
    void writeCommand()
    {
        QFETCH(int, page);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, command);
        QCOMPARE(FormatEWCommand(quint8(page), quint8(address), quint8(count), data), command);
        // The length rule applies only when a command was built; an empty result, as when data
        // holds fewer than count bytes, is skipped. Each data byte adds two hex digits, so "AB"
        // gives 12 + 4 = 16 characters.
        if (!command.isEmpty())
            QCOMPARE(command.size(), 12 + 2 * count);
    }

    // ByteArrayToHex writes upper-case pairs for the first n bytes and stops at the array's end.
    // With three bytes, n = 2 gives "000A" and n = 0 gives nothing; with one byte, n = 4 gives
    // just "01".
    void hexPairs()
    {
        QCOMPARE(ByteArrayToHex(QByteArray("\x00\x0A\xFF", 3), 3), QByteArray("000AFF"));
        QCOMPARE(ByteArrayToHex(QByteArray("\x00\x0A\xFF", 3), 2), QByteArray("000A"));
        QCOMPARE(ByteArrayToHex(QByteArray("\x01", 1), 0), QByteArray());
        QCOMPARE(ByteArrayToHex(QByteArray("\x01", 1), 4), QByteArray("01"));
    }

    // The rows share the serial-number command. The good reply carries 0x39 0x30 and check 0xB5:
    // 0x00 + 0xE0 + 0x02 + 0x39 + 0x30 = 0x14B, and 0x100 − 0x4B = 0xB5.
    void parseResponse_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("good");
        const QByteArray serial = "^ER00E0021E;";
        QTest::newRow("serial number 12345") << 0 << 2 << 0xE0 << serial << QByteArray("^ER00E0023930B5;") << true;
        QTest::newRow("lower-case echo") << 0 << 2 << 0xE0 << serial << QByteArray("^er00e0023930B5;") << true;
        // The ninth character, at index 8, is the first digit of the echoed count; a letter there
        // still passes.
        QTest::newRow("ninth character not compared") << 0 << 2 << 0xE0 << serial << QByteArray("^ER00E00X3930B5;")
                                                      << true;
        QTest::newRow("bad check byte") << 0 << 2 << 0xE0 << serial << QByteArray("^ER00E0023930B6;") << false;
        QTest::newRow("second reply appended") << 0 << 2 << 0xE0 << serial
                                               << QByteArray("^ER00E0023930B5;?;") << false;
        // With address 0xE1, the check byte 0xB4 is right for the reply itself, so this row fails
        // only because the echoed address differs from the command's.
        QTest::newRow("other address echoed") << 0 << 2 << 0xE0 << serial << QByteArray("^ER00E1023930B4;") << false;
        QTest::newRow("too short") << 0 << 2 << 0xE0 << serial << QByteArray("?;") << false;
        QTest::newRow("empty (time-out)") << 0 << 2 << 0xE0 << serial << QByteArray() << false;
        // The command lacks its closing ";" and is refused even though the reply is good, so the
        // command's length is checked too.
        QTest::newRow("command of wrong length") << 0 << 2 << 0xE0 << QByteArray("^ER00E0021E") 
                                                 << QByteArray("^ER00E0023930B5;") << false;
        QTest::newRow("garbled") << 0 << 2 << 0xE0 << serial << QByteArray("***************;") << false;
        // A zero-count read carries no data bytes, so a reply equal to the command passes.
        QTest::newRow("no data bytes") << 0 << 0 << 0 << QByteArray("^ER00000000;") << QByteArray("^ER00000000;")
                                       << true;
    }
    void parseResponse()
    {
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, address);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(bool, good);
        QCOMPARE(ParseResponse(quint8(page), quint8(count), quint8(address), command, reply), good);
    }

    // Only page 0 addresses up to 0xDF are accepted. 0xE0, where the serial-number read above
    // starts, is refused, and so is page 1.
    void validAddress()
    {
        QVERIFY(IsValidAddress(0, 0));
        QVERIFY(IsValidAddress(0, 0xDF));
        QVERIFY(!IsValidAddress(0, 0xE0));
        QVERIFY(!IsValidAddress(0, 0xFF));
        QVERIFY(!IsValidAddress(1, 0));
    }

    void commandTexts()
    {
        using namespace DeviceCommands;
        // The six status queries come back in this fixed order.
        QCOMPARE(statusQueries(), (QList<QByteArray>{"^BN;", "^FL;", "^OS;", "^WS;", "^TM;", "^VI;"}));
        // selectBand takes 0 to 10 and formats two digits; for 11 and for -1 it returns an empty
        // array.
        QCOMPARE(selectBand(0), QByteArray("^BN00;"));
        QCOMPARE(selectBand(10), QByteArray("^BN10;"));
        QCOMPARE(selectBand(11), QByteArray());
        QCOMPARE(selectBand(-1), QByteArray());
        // setOperate returns the set command and a bare "^OS;" mode query in one array, so a mode
        // query always follows the change.
        QCOMPARE(setOperate(true), QByteArray("^OS1;^OS;"));
        QCOMPARE(setOperate(false), QByteArray("^OS0;^OS;"));
        QCOMPARE(QByteArray(PowerOff), QByteArray("^on0;"));
        QCOMPARE(QByteArray(RestartDevice), QByteArray("^rpm;"));
        // The probe codes come in falling rate order, 38400 down to 4800 bit/s. A code outside the
        // table, such as 7, maps to 0.
        QCOMPARE(probeRateCodes(), (QList<int>{12, 10, 8, 6}));
        QCOMPARE(baudRateForCode(12), 38400);
        QCOMPARE(baudRateForCode(10), 19200);
        QCOMPARE(baudRateForCode(8), 9600);
        QCOMPARE(baudRateForCode(6), 4800);
        QCOMPARE(baudRateForCode(7), 0);
    }

    // Only a whole answer counts as another model: "I;" or "LUM900;" in either case, and "QW8;".
    // Silence, "?;", the boot answer and an answer with more after it do not.
    void otherModelAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("other");
        QTest::newRow("echo") << QByteArray("I;") << true;
        QTest::newRow("lower-case echo") << QByteArray("i;") << true;
        QTest::newRow("QW8") << QByteArray("QW8;") << true;
        QTest::newRow("LUM900") << QByteArray("LUM900;") << true;
        QTest::newRow("lum900") << QByteArray("lum900;") << true;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("error answer") << QByteArray("?;") << false;
        QTest::newRow("boot loader") << QByteArray("ZEV900 BOOT;") << false;
        QTest::newRow("LUM900 with more") << QByteArray("LUM900;?;") << false;
    }
    void otherModelAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, other);
        QCOMPARE(DeviceLink::isOtherModelAnswer(answer), other);
    }

    // The code table holds 16 codes as pairs, with the short name at 2n and the description at 2n
    // + 1, so code 15's description is at 31. Codes 3, 5 and 10 have both entries empty.
    void faultTables()
    {
        const QStringList codes = FaultTables::faultCodes();
        const QStringList bands = FaultTables::faultBands();
        QCOMPARE(codes.size(), 32);
        QCOMPARE(bands.size(), 16);
        QCOMPARE(codes.at(0), QStringLiteral("PWR ON"));
        QCOMPARE(codes.at(17), QStringLiteral("60V supply over limit"));
        QCOMPARE(codes.at(19), QStringLiteral("Excessive reflected power (High SWR)"));
        QCOMPARE(codes.at(31), QStringLiteral("Excessive gain"));
        for (int code : {3, 5, 10}) {
            QVERIFY(codes.at(2 * code).isEmpty());
            QVERIFY(codes.at(2 * code + 1).isEmpty());
        }
        for (int i = 0; i < 32; i += 2)
            QVERIFY(codes.at(i).size() <= 8 && codes.at(i + 1).size() <= 48);
        // Each band name is right-aligned in four characters. Indexes 12 to 15 have no band and
        // read "  --", like index 0.
        for (const QString &band : bands)
            QCOMPARE(band.size(), 4);
        QCOMPARE(bands.at(0), QStringLiteral("  --"));
        QCOMPARE(bands.at(1), QStringLiteral("  60"));
        QCOMPARE(bands.at(2), QStringLiteral(" 160"));
        QCOMPARE(bands.at(11), QStringLiteral("   6"));
        for (int i = 12; i < 16; ++i)
            QCOMPARE(bands.at(i), QStringLiteral("  --"));
    }

    // Codes outside 0..15 are not looked up in the table: shortName gives the number as text,
    // description an empty string, and bandText the "  --" placeholder.
    void faultLookupsStayInRange()
    {
        QCOMPARE(FaultTables::shortName(4), QStringLiteral("HI TEMP"));
        QCOMPARE(FaultTables::description(15), QStringLiteral("Excessive gain"));
        QCOMPARE(FaultTables::shortName(16), QStringLiteral("16"));
        QCOMPARE(FaultTables::shortName(99), QStringLiteral("99"));
        QCOMPARE(FaultTables::shortName(-1), QStringLiteral("-1"));
        QCOMPARE(FaultTables::description(16), QString());
        QCOMPARE(FaultTables::bandText(11), QStringLiteral("   6"));
        QCOMPARE(FaultTables::bandText(16), QStringLiteral("  --"));
        QCOMPARE(FaultTables::bandText(-1), QStringLiteral("  --"));
    }

    // The number column holds the expected mode or band. The texts column holds the expected
    // display strings, except for bands, where its single entry "valid" or "invalid" stands for
    // bandValid.
    void decode_data()
    {
        using Kind = StatusQuery::Reading::Kind;
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("number");
        // Three-digit fields are tenths. Voltage keeps two digits before the point ("053" becomes
        // "05.3 V"), while current drops its leading zero ("045" becomes "4.5 A").
        QTest::newRow("voltage and current") << QByteArray("^VI123 045;") << int(Kind::VoltageCurrent)
                                             << QStringList{"12.3 V", "4.5 A"} << 0;
        QTest::newRow("low voltage keeps two digits") << QByteArray("^VI053 000;") << int(Kind::VoltageCurrent)
                                                      << QStringList{"05.3 V", "0.0 A"} << 0;
        QTest::newRow("lower-case key") << QByteArray("^vi538 123;") << int(Kind::VoltageCurrent)
                                        << QStringList{"53.8 V", "12.3 A"} << 0;
        QTest::newRow("temperature") << QByteArray("^TM045;") << int(Kind::Temperature) << QStringList{"45 C"} << 0;
        // Power is shown whole ("500 W"), while SWR is read in tenths like current ("015" becomes
        // "1.5").
        QTest::newRow("power and SWR") << QByteArray("^WS500 015;") << int(Kind::PowerSwr)
                                       << QStringList{"500 W", "1.5"} << 0;
        QTest::newRow("no fault") << QByteArray("^FL00;") << int(Kind::Fault) << QStringList{""} << 0;
        QTest::newRow("fault 4") << QByteArray("^FL04;") << int(Kind::Fault) << QStringList{"HI TEMP"} << 0;
        QTest::newRow("unassigned fault 3") << QByteArray("^FL03;") << int(Kind::Fault) << QStringList{""} << 0;
        QTest::newRow("fault above 15: raw code") << QByteArray("^FL23;") << int(Kind::Fault) << QStringList{"23"}
                                                  << 0;
        QTest::newRow("negative fault: raw text") << QByteArray("^FL-1;") << int(Kind::Fault)
                                                  << QStringList{"-1"} << 0;
        // Not a number: code 0, named from the table.
        QTest::newRow("fault not a number: code 0") << QByteArray("^FLAB;") << int(Kind::Fault)
                                                    << QStringList{"PWR ON"} << 0;
        QTest::newRow("fault with one digit") << QByteArray("^FL4;") << int(Kind::Fault) << QStringList{"HI TEMP"} << 0;
        // Leading blanks are skipped and digits are read up to the first non-digit, so " 4" gives
        // code 4 and "1x" gives code 1.
        QTest::newRow("fault after a blank") << QByteArray("^FL 4;") << int(Kind::Fault) << QStringList{"HI TEMP"}
                                             << 0;
        QTest::newRow("fault digit then letter") << QByteArray("^FL1x;") << int(Kind::Fault)
                                                 << QStringList{"PWR OFF"} << 0;
        QTest::newRow("operate") << QByteArray("^OS1;") << int(Kind::Mode) << QStringList() << 1;
        QTest::newRow("standby") << QByteArray("^OS0;") << int(Kind::Mode) << QStringList() << 0;
        // A mode other than 0 or 1 decodes as -1.
        QTest::newRow("neither mode") << QByteArray("^OS7;") << int(Kind::Mode) << QStringList() << -1;
        QTest::newRow("band 5") << QByteArray("^BN05;") << int(Kind::Band) << QStringList{"valid"} << 5;
        // Band 11 is above the highest band 10 that selectBand accepts, so bandValid is false.
        QTest::newRow("band 11: no button") << QByteArray("^BN11;") << int(Kind::Band) << QStringList{"invalid"}
                                            << 11;
        // A reply without a number is band 0.
        QTest::newRow("bare reply: band 0") << QByteArray("^BN;") << int(Kind::Band) << QStringList{"valid"} << 0;
        QTest::newRow("letters: band 0") << QByteArray("^BNxy;") << int(Kind::Band) << QStringList{"valid"} << 0;
        QTest::newRow("whole part") << QByteArray("^BN5.7;") << int(Kind::Band) << QStringList{"valid"} << 5;
        QTest::newRow("negative band") << QByteArray("^BN-1;") << int(Kind::Band) << QStringList{"invalid"} << -1;
        // A number too large for an int decodes as -1, which is invalid, instead of a wrapped
        // value.
        QTest::newRow("twenty digits do not overflow") << QByteArray("^BN12345678901234567890;") << int(Kind::Band)
                                                       << QStringList{"invalid"} << -1;
        // "RV" is not one of the status keys, so the reading has kind None and no fields to check.
        QTest::newRow("unknown key") << QByteArray("^RVM01.34;") << int(Kind::None) << QStringList() << 0;
    }
    void decode()
    {
        using Kind = StatusQuery::Reading::Kind;
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        QFETCH(int, number);
        // decode returns one Reading whose kind says which fields are filled, and the switch
        // checks only those fields.
        const StatusQuery::Reading r = StatusQuery::decode(reply);
        QCOMPARE(int(r.kind), kind);
        switch (Kind(kind)) {
        case Kind::VoltageCurrent:
            QCOMPARE(QStringList({r.voltage, r.current}), texts);
            break;
        case Kind::Temperature:
            QCOMPARE(QStringList{r.temperature}, texts);
            break;
        case Kind::PowerSwr:
            QCOMPARE(QStringList({r.power, r.swr}), texts);
            break;
        case Kind::Fault:
            QCOMPARE(QStringList{r.fault}, texts);
            break;
        case Kind::Mode:
            QCOMPARE(r.mode, number);
            break;
        case Kind::Band:
            QCOMPARE(r.band, number);
            QCOMPARE(r.bandValid, texts.first() == QLatin1String("valid"));
            break;
        case Kind::None:
            break;
        }
    }
};

ZEV_TEST_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
