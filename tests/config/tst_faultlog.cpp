// The fault log decoder and the ".ZEVFaultTable" file, without a device:
// the walk of the ring, the texts of every code and band, a ring index
// outside the ring, and the file against golden files written by
// data/faults/make_golden.py.
#include "config/faultlog.h"
#include "config/faulttablefile.h"
#include "device/faulttables.h"
#include "foundation/globals.h"
#include "zevtest.h"

#include <QFile>

namespace {

// Builds a path inside the source tree's fault data folder. The macro is pasted in as a string
// literal, so the folder is fixed when the test is compiled.
QString dataPath(const QString &name)
{
    return QStringLiteral(ZEV_TEST_SOURCE_DIR "/config/data/faults/") + name;
}

QByteArray readData(const QString &name)
{
    QFile file(dataPath(name));
    // A missing or unreadable file gives an empty array instead of failing here. goldenFile checks
    // for that, and decode refuses an empty image by its size.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// 1024 bytes: page 0 zero, every slot empty, the given ring index.
QByteArray emptyRing(int ringIndex)
{
    // Filling with 0xFF first makes every ring slot read as empty, because a fault byte of 0xFF
    // marks an unused slot. The ring index is written after page 0 is zeroed, so the zeroing
    // cannot wipe it.
    QByteArray image(FaultLog::kEepromSize, char(0xFF));
    image.replace(0, 256, QByteArray(256, '\0'));
    // char() keeps only the low byte, so 255 is stored as 0xFF, as an erased EEPROM would read.
    image[FaultLog::kRingIndexAddress] = char(ringIndex);
    return image;
}

void putEntry(QByteArray *image, int slot, const QByteArray &bytes)
{
    // bytes must be exactly kEntrySize long. replace swaps in whatever it is given, so a longer or
    // shorter array would shift every later slot.
    image->replace(FaultLog::kFirstEntryAddress + FaultLog::kEntrySize * slot, FaultLog::kEntrySize, bytes);
}

QStringList rowTexts(const FaultLog &log)
{
    QStringList rows;
    for (const FaultLog::Entry &e : log.entries())
        rows.append(QStringList{e.timeText(), e.codeText(), e.bandText(), e.dataText(), e.description()}.join(QLatin1Char('\t')));
    return rows;
}

// Every value here must match what make_golden.py wrote into the golden files. Changing the date,
// a version, the serial or the image changes the expected bytes.
FaultTableFile goldenFields(bool withSerial)
{
    FaultTableFile file;
    file.savedAt = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    file.utilityVersion = QStringLiteral("1.18.8.20");
    file.firmwareVersion = QStringLiteral("01.34");
    file.hasSerialNumber = withSerial;
    file.serialNumber = withSerial ? 1234 : 0;
    file.eeprom = readData(QStringLiteral("eeprom-ring.bin"));
    return file;
}

} // namespace

// Each private slot is a test. A slot named X_data feeds rows to X, and init runs before each
// test.
class TestFaultLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Clears state left by the previous test, then installs the real code and band tables, so
        // the names checked below come from FaultTables.
        Globals::reset();
        Globals::FaultCodes = FaultTables::faultCodes();
        Globals::FaultBands = FaultTables::faultBands();
    }

    void walkOrder_data()
    {
        QTest::addColumn<int>("ringIndex");
        QTest::addColumn<QList<int>>("first");
        QTest::addColumn<int>("last");
        // The walk starts at ringIndex − 1, steps down, wraps from 0 to 127 and ends at the ring
        // index itself. Indexes 0 and 128 give the same walk.
        QTest::newRow("index 5 wraps from 0 to 127") << 5 << QList<int>{4, 3, 2, 1, 0, 127, 126} << 5;
        QTest::newRow("index 0 stands for 128") << 0 << QList<int>{127, 126, 125} << 0;
        QTest::newRow("index 128") << 128 << QList<int>{127, 126, 125} << 0;
        QTest::newRow("index 1") << 1 << QList<int>{0, 127, 126} << 1;
    }
    void walkOrder()
    {
        QFETCH(int, ringIndex);
        QFETCH(QList<int>, first);
        QFETCH(int, last);
        const QList<int> order = FaultLog::walkOrder(ringIndex);
        QCOMPARE(order.size(), FaultLog::kSlotCount);
        // The data fixes only the head of the walk and its last slot. Sorting then checks that
        // each of the kSlotCount slots appears exactly once.
        QCOMPARE(order.mid(0, first.size()), first);
        QCOMPARE(order.last(), last);
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int slot = 0; slot < FaultLog::kSlotCount; ++slot)
            QCOMPARE(sorted.at(slot), slot);
    }

    void ringFromGoldenImage()
    {
        FaultLog log;
        QVERIFY2(log.decode(readData(QStringLiteral("eeprom-ring.bin"))), qPrintable(log.errorString()));
        QCOMPARE(log.ringIndex(), 5);
        // SkipEmptyParts drops the empty piece after the final newline. The 19 rows match the 19
        // fault lines counted in goldenFile.
        const QStringList expected = QString::fromLatin1(readData(QStringLiteral("rows-ring.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(expected.size(), 19);
        QCOMPARE(rowTexts(log), expected);
        // Newest first, and the walk wrapped from slot 0 to slot 127.
        QCOMPARE(log.entries().at(0).slot, 4);
        QCOMPARE(log.entries().at(4).slot, 0);
        QCOMPARE(log.entries().at(5).slot, 127);
        QCOMPARE(log.entries().last().slot, 5);
    }

    void entryTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("row");
        // 39 30 00 is the time 0x003039 = 12345, low byte first. The fault byte 0x24 holds band 2
        // (" 160") in its high nibble and code 4 in its low nibble. The data bytes 34 12 show as
        // "1234", high byte first.
        QTest::newRow("HI TEMP on 160 m") << QByteArray::fromHex("393000243412")
                                          << QStringList{"00012345", "04 HI TEMP", " 160", "1234",
                                                         "Power amplifier temperature over limit"};
        // FF FF FF is the largest 24-bit time, 16777215. The fault byte 0x0B is band 0, shown as "
        // --", and code 11.
        QTest::newRow("largest time, PA DISS") << QByteArray::fromHex("FFFFFF0B0000")
                                               << QStringList{"16777215", "11 PA DISS", "  --", "0000",
                                                              "Power amplifiers are dissipating excessive power"};
        // 0xF3 is band 15, which has no text, and code 3, which has no name. The code column keeps
        // its trailing space, the description is empty, and 0A 0B shows as "0B0A".
        QTest::newRow("code without a name") << QByteArray::fromHex("000000F30A0B")
                                             << QStringList{"00000000", "03 ", "  --", "0B0A", ""};
    }
    void entryTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, row);
        // Ring index 1 makes slot 0 the first slot walked. Every other slot is empty, so the log
        // holds exactly this one row.
        QByteArray image = emptyRing(1);
        putEntry(&image, 0, bytes);
        FaultLog log;
        QVERIFY(log.decode(image));
        QCOMPARE(rowTexts(log), QStringList{row.join(QLatin1Char('\t'))});
    }

    void everyCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<QString>("description");
        // Codes 3, 5 and 10 have no name. Their text is the two digits and a space, and their
        // description is empty.
        const QList<QPair<QString, QString>> texts{
            {"00 PWR ON", "Power was turned on"},
            {"01 PWR OFF", "Power lost without controlled shutdown"},
            {"02 HI CURR", "Excessive power amplifier current"},
            {"03 ", ""},
            {"04 HI TEMP", "Power amplifier temperature over limit"},
            {"05 ", ""},
            {"06 PWRIN HI", "Excessive driving power"},
            {"07 CNTR ERR", "Frequency counter failure"},
            {"08 60V HIGH", "60V supply over limit"},
            {"09 REFL HI", "Excessive reflected power (High SWR)"},
            {"10 ", ""},
            {"11 PA DISS", "Power amplifiers are dissipating excessive power"},
            {"12 POUT HI", "Excessive power output"},
            {"13 60V FAIL", "60V supply failure"},
            {"14 270V ERR", "270V supply failure"},
            {"15 GAIN ERR", "Excessive gain"},
        };
        for (int code = 0; code < texts.size(); ++code)
            QTest::addRow("code %d", code) << code << texts.at(code).first << texts.at(code).second;
    }
    void everyCode()
    {
        QFETCH(int, code);
        QFETCH(QString, codeText);
        QFETCH(QString, description);
        FaultLog::Entry entry;
        // Band 1 in the high nibble keeps even code 15 at 0x1F, so no row ever produces the
        // empty-slot byte 0xFF.
        entry.faultByte = quint8(0x10 | code);
        QCOMPARE(entry.codeText(), codeText);
        QCOMPARE(entry.description(), description);
        QCOMPARE(entry.code(), code);
    }

    void everyBand_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("text");
        // Band 0 and bands 12 to 15 stand for no band and show "  --". Every text is right-aligned
        // to four characters.
        const QStringList texts{"  --", "  60", " 160", "  80", "  40", "  30", "  20", "  17",
                                "  15", "  12", "  10", "   6", "  --", "  --", "  --", "  --"};
        for (int band = 0; band < texts.size(); ++band)
            QTest::addRow("band %d", band) << band << texts.at(band);
    }
    void everyBand()
    {
        QFETCH(int, band);
        QFETCH(QString, text);
        FaultLog::Entry entry;
        // Code 1 in the low nibble makes band 15 give 0xF1, not the empty marker 0xFF.
        entry.faultByte = quint8(band << 4 | 1);
        QCOMPARE(entry.bandIndex(), band);
        QCOMPARE(entry.bandText(), text);
    }

    void emptySlotsGiveNoRows()
    {
        // With index 0x40 the walk starts at slot 0x3F, so the planted entry is the first slot
        // read.
        QByteArray image = emptyRing(0x40);
        // Time and data set, fault byte 0xFF: still empty.
        putEntry(&image, 0x3F, QByteArray::fromHex("123456FF789A"));
        FaultLog log;
        QVERIFY(log.decode(image));
        QVERIFY(log.entries().isEmpty());
        // A ring with no used slots decodes successfully and sets no error.
        QCOMPARE(log.error(), FaultLog::Error::None);
    }

    void ringIndexOutsideTheRing_data()
    {
        QTest::addColumn<int>("ringIndex");
        QTest::addColumn<QString>("shown");
        // Any index above 128 is refused. The error text shows the byte in hex, and no entries are
        // kept even though slot 0 holds a valid entry.
        QTest::newRow("129") << 129 << "0x81";
        QTest::newRow("erased EEPROM") << 255 << "0xFF";
    }
    void ringIndexOutsideTheRing()
    {
        QFETCH(int, ringIndex);
        QFETCH(QString, shown);
        QByteArray image = emptyRing(ringIndex);
        putEntry(&image, 0, QByteArray::fromHex("393000243412"));
        FaultLog log;
        QVERIFY(!log.decode(image));
        QCOMPARE(log.error(), FaultLog::Error::BadRingIndex);
        QVERIFY2(log.errorString().contains(shown), qPrintable(log.errorString()));
        QVERIFY(log.entries().isEmpty());
        // walkOrder itself gives an empty list for such an index.
        QVERIFY(FaultLog::walkOrder(ringIndex).isEmpty());
    }

    void wrongSize()
    {
        FaultLog log;
        // An image one byte short of kEepromSize is already refused.
        QVERIFY(!log.decode(QByteArray(1023, '\0')));
        QCOMPARE(log.error(), FaultLog::Error::WrongSize);
        QVERIFY(log.entries().isEmpty());
    }

    // ---- the file ----

    void goldenFile_data()
    {
        // Each row pairs the serial flag with the golden file that was written with the same flag.
        QTest::addColumn<bool>("withSerial");
        QTest::addColumn<QString>("golden");
        QTest::newRow("with serial number") << true << "ring-serial.ZEVFaultTable";
        QTest::newRow("without serial number") << false << "ring-noserial.ZEVFaultTable";
    }
    void goldenFile()
    {
        QFETCH(bool, withSerial);
        QFETCH(QString, golden);
        const QByteArray expected = readData(golden);
        QVERIFY(!expected.isEmpty());
        QString error;
        // toBytes signals failure with an empty array and fills in the error text.
        const QByteArray bytes = goldenFields(withSerial).toBytes(&error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        QCOMPARE(bytes, expected);
        // 36 or 37 lines and one per fault.
        QCOMPARE(bytes.count("\r\n"), (withSerial ? 37 : 36) + 19);
        // Every line ends in CR LF. A bare LF anywhere would make these two counts differ.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    }

    void dataRecords_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("line");
        // Each record has the Intel HEX layout: ":", byte count 0x20, the 4-digit address 32 ×
        // record, type 00, 64 hex digits of data, and a checksum that brings the byte sum to zero
        // modulo 256. For zeros at 0 the checksum is 0x100 − 0x20 = 0xE0.
        QTest::newRow("zeros at 0") << 0 << QByteArray(32, '\0') << ":20000000" + QByteArray(64, '0') + "E0";
        // Record 31 sits at 0x3E0. The sum is 0x20 + 0x03 + 0xE0 + 32 × 0xFF = 0x20E3, its low
        // byte is 0xE3, and the checksum is 0x100 − 0xE3 = 0x1D.
        QTest::newRow("0xFF at 0x3E0") << 31 << QByteArray(32, char(0xFF)) << ":2003E000" + QByteArray(64, 'F') + "1D";
        QByteArray counting;
        for (int i = 0; i < 32; ++i)
            counting.append(char(i));
        // The sum is 0x20 + 0x01 + (0 + … + 31 = 496) = 0x211. Its low byte is 0x11, so the
        // checksum is 0xEF.
        QTest::newRow("counting at 0x100") << 8 << counting << ":20010000" + counting.toHex().toUpper() + "EF";
    }
    void dataRecords()
    {
        QFETCH(int, record);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, line);
        // The rest of the image is 0x5A, so a record that read past its own 32 bytes would not
        // match.
        QByteArray image(FaultLog::kEepromSize, '\x5A');
        image.replace(32 * record, 32, bytes);
        QCOMPARE(FaultTableFile::dataRecord(record, image), line);
    }

    void faultLines_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("slot 0x2A") << 0x2A << QByteArray::fromHex("393000243412")
                                   << QByteArray("FAULT 2A 01FC 00012345 04 HI TEMP    160  1234");
        QTest::newRow("slot 0x7F") << 0x7F << QByteArray::fromHex("FFFFFF0B0000")
                                   << QByteArray("FAULT 7F 03FA 16777215 11 PA DISS     --  0000");
        QTest::newRow("code 3") << 0 << QByteArray::fromHex("000000F30000")
                                << QByteArray("FAULT 00 0100 00000000 03             --  0000");
    }
    void faultLines()
    {
        QFETCH(int, slot);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, line);
        // Using slot + 1 as the ring index makes this slot the first one walked. For slot 0x7F the
        // index is 128.
        QByteArray image = emptyRing(slot + 1);
        putEntry(&image, slot, bytes);
        FaultLog log;
        QVERIFY(log.decode(image));
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(FaultTableFile::faultLine(log.entries().first()), line);
        // Padding keeps each of these fault lines at 46 bytes, whatever the length of the code
        // name.
        QCOMPARE(line.size(), 46);
    }

    void emptyRingEndsWithEndRecord()
    {
        FaultTableFile file = goldenFields(false);
        // An all-empty ring still yields every data record and the end record ":00000001FF", but
        // no FAULT lines. That leaves 36 lines, since there is no serial.
        file.eeprom = emptyRing(0);
        const QByteArray bytes = file.toBytes();
        QVERIFY(bytes.endsWith(":00000001FF\r\n"));
        QVERIFY(!bytes.contains("FAULT"));
        QCOMPARE(bytes.count("\r\n"), 36);
    }

    void indexOutsideTheRingKeepsTheRecords()
    {
        FaultTableFile file = goldenFields(true);
        // With this index the decode fails, yet the file is still written. The 37 lines show that
        // the records stay and only the FAULT lines are dropped.
        file.eeprom[FaultLog::kRingIndexAddress] = char(0xFF);
        const QByteArray bytes = file.toBytes();
        QCOMPARE(bytes.count("\r\n"), 37);
        QVERIFY(bytes.endsWith(":00000001FF\r\n"));
        QVERIFY(!bytes.contains("FAULT"));
    }

    void shortImageIsNotWritten()
    {
        FaultTableFile file = goldenFields(true);
        // 1024 − 32 = 992 bytes. The error must name that size, and nothing is produced.
        file.eeprom.chop(32);
        QString error;
        QVERIFY(file.toBytes(&error).isEmpty());
        QVERIFY2(error.contains(QStringLiteral("992")), qPrintable(error));
    }

    void suggestedFileName()
    {
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
        // The serial is zero-padded to five digits and placed before the yyyyMMddTHHmmss stamp.
        // Without a serial only the stamp and the extension remain.
        QCOMPARE(FaultTableFile::suggestedFileName(when, true, 1234), QStringLiteral("SN01234.20240305T070809.ZEVFaultTable"));
        QCOMPARE(FaultTableFile::suggestedFileName(when, false, 1234), QStringLiteral("20240305T070809.ZEVFaultTable"));
        QCOMPARE(FaultTableFile::suggestedFileName(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), true, 65535),
                 QStringLiteral("SN65535.20241231T235958.ZEVFaultTable"));
    }

    void hex4()
    {
        // Always four upper-case hex digits, padded with zeros on the left.
        QCOMPARE(FaultTableFile::Hex4(0x100), QStringLiteral("0100"));
        QCOMPARE(FaultTableFile::Hex4(0x3FA), QStringLiteral("03FA"));
        QCOMPARE(FaultTableFile::Hex4(0xF), QStringLiteral("000F"));
        QCOMPARE(FaultTableFile::Hex4(0xABCD), QStringLiteral("ABCD"));
    }

    void fileEquality()
    {
        FaultTableFile a = goldenFields(true);
        FaultTableFile b = goldenFields(true);
        QVERIFY(a == b);
        // A single changed EEPROM byte makes the files unequal, so the comparison covers the image
        // as well as the header fields.
        b.eeprom[0x200] = char(0x42);
        QVERIFY(a != b);
    }
};

ZEV_TEST_MAIN(TestFaultLog)
#include "tst_faultlog.moc"
