#include "config/configfile.h"
#include "zevtest.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(ZEV_TEST_SOURCE_DIR "/config/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return file.readAll();
}

// The image of the golden files (make_golden.py): byte i = i * 37 + 11.
QByteArray goldenImage()
{
    QByteArray image(ConfigFile::kImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 37 + 11) & 0xFF);
    return image;
}

ConfigFile goldenConfig(bool withSerial)
{
    ConfigFile file;
    file.image = goldenImage();
    file.savedAt = QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7));
    file.utilityVersion = QStringLiteral("1.0.0");
    file.firmwareVersion = withSerial ? QStringLiteral("01.34") : QStringLiteral("N/A");
    file.hasSerialNumber = withSerial;
    file.serialNumber = withSerial ? 345 : 0;
    return file;
}

QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

// Joins lines with CR LF and gives them a matching CRC line in place of
// the last one, so that only the check under test can refuse the file.
QByteArray signLines(QList<QByteArray> lines)
{
    lines.removeLast();
    quint32 crc = 0;
    QByteArray bytes;
    for (const QByteArray &line : std::as_const(lines)) {
        crc = ConfigFile::crc32(line, crc);
        bytes += line + "\r\n";
    }
    return bytes + ConfigFile::crcLine(crc) + "\r\n";
}

QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(ConfigFile::Error)

class TestConfigFile : public QObject
{
    Q_OBJECT
private slots:
    void crc32_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<quint32>("crc");
        QTest::addColumn<QByteArray>("crcLine");
        QTest::newRow("abc") << QByteArrayList{"abc"} << 0x352441C2u << QByteArray("CRC32 = 0xCADBBE3D");
        QTest::newRow("ab then c") << QByteArrayList{"ab", "c"} << 0x352441C2u << QByteArray("CRC32 = 0xCADBBE3D");
        QTest::newRow("empty line changes nothing")
            << QByteArrayList{"a", "", "bc"} << 0x352441C2u << QByteArray("CRC32 = 0xCADBBE3D");
        QTest::newRow("leading zeros") << QByteArrayList{"awy"} << 0xFFF35EACu << QByteArray("CRC32 = 0x000CA153");
        QTest::newRow("nothing") << QByteArrayList{} << 0u << QByteArray("CRC32 = 0xFFFFFFFF");
        QTest::newRow("bytes above 127") << QByteArrayList{"\xE9\xFF\x80"} << 0x27EE4C6Fu
                                         << QByteArray("CRC32 = 0xD811B390");
    }
    void crc32()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(quint32, crc);
        QFETCH(QByteArray, crcLine);
        quint32 running = 0;
        for (const QByteArray &part : parts)
            running = ConfigFile::crc32(part, running);
        QCOMPARE(running, crc);
        QCOMPARE(ConfigFile::crcLine(running), crcLine);
    }

    void headerLines()
    {
        QCOMPARE(ConfigFile::creationLine(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7))),
                 QByteArray("*ZEV Configuration saved on 2024-01-31 at 09:05:07"));
        QCOMPARE(ConfigFile::creationLine(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7))).size(), 50);
        QCOMPARE(ConfigFile::serialNumberLine(345), QByteArray("ZEV Serial Number = 00345"));
        QCOMPARE(ConfigFile::firmwareVersionLine(QStringLiteral("01.34")), QByteArray("ZEV Firmware Version = 01.34"));
        QCOMPARE(ConfigFile::utilityVersionLine(QStringLiteral("1.0.0")),
                 QByteArray("ZEV Utility Version = Quorvane ZEV Utility Version 1.0.0"));
        const QByteArray mem = ConfigFile::memLine(0xA0, QByteArray(32, '\xAB'));
        QCOMPARE(mem, QByteArray("MEM2 00 A0 20 ") + QByteArray("AB").repeated(32));
        QCOMPARE(mem.size(), 78);
    }

    void writesGoldenFiles_data()
    {
        QTest::addColumn<bool>("withSerial");
        QTest::addColumn<QString>("golden");
        QTest::newRow("with serial number") << true << QStringLiteral("golden-serial.ZEVConfig");
        QTest::newRow("serial number unreadable") << false << QStringLiteral("golden-noserial.ZEVConfig");
    }
    void writesGoldenFiles()
    {
        QFETCH(bool, withSerial);
        QFETCH(QString, golden);
        const QByteArray bytes = goldenConfig(withSerial).toBytes();
        QCOMPARE(bytes, dataFile(golden));
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(bytes.count("\r\n"), withSerial ? 14 : 13);
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    }

    void readsGoldenFiles_data() { writesGoldenFiles_data(); }
    void readsGoldenFiles()
    {
        QFETCH(bool, withSerial);
        QFETCH(QString, golden);
        ConfigFile file;
        QVERIFY2(file.read(dataFile(golden)), qPrintable(file.errorString()));
        QCOMPARE(file.error(), ConfigFile::Error::None);
        QVERIFY(file == goldenConfig(withSerial));
        QCOMPARE(file.lineCount(), withSerial ? 14 : 13);
    }

    void roundTrip()
    {
        QRandomGenerator random(12);
        for (int run = 0; run < 50; ++run) {
            ConfigFile file;
            for (int i = 0; i < ConfigFile::kImageSize; ++i)
                file.image[i] = char(random.bounded(256));
            file.savedAt = QDateTime(QDate(2020 + run % 10, 1 + run % 12, 1 + run % 28),
                                     QTime(run % 24, run % 60, (run * 7) % 60));
            file.utilityVersion = QStringLiteral("1.%1").arg(run);
            file.firmwareVersion = QStringLiteral("01.%1").arg(run, 2, 10, QLatin1Char('0'));
            file.hasSerialNumber = run % 3 != 0;
            file.serialNumber = file.hasSerialNumber ? random.bounded(65536) : 0;
            ConfigFile back;
            QVERIFY2(back.read(file.toBytes()), qPrintable(back.errorString()));
            QVERIFY(back == file);
            QCOMPARE(back.toBytes(), file.toBytes());
        }
    }

    // Forms the reader has always taken and still takes.
    void accepts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray golden = dataFile(QStringLiteral("golden-serial.ZEVConfig"));
        const QList<QByteArray> lines = splitLines(golden);
        QTest::newRow("CR line ends") << QByteArray(golden).replace("\r\n", "\r");
        QTest::newRow("CRC line in lower case") << joinLines(lines.mid(0, 13) << lines.at(13).toLower());
        QTest::newRow("CRC line with upper-case X")
            << joinLines(lines.mid(0, 13) << QByteArray(lines.at(13)).replace("0x", "0X"));
        QTest::newRow("LF after the CRC line") << golden + "\n\n";
        QList<QByteArray> lower = lines;
        for (int i = 6; i < 13; ++i)
            lower[i] = lower[i].toLower();
        QTest::newRow("MEM2 lines in lower case") << signLines(lower);
        QList<QByteArray> shuffled = lines;
        shuffled.swapItemsAt(6, 12);
        QTest::newRow("blocks in another order") << signLines(shuffled);
        QList<QByteArray> extra = lines;
        extra.insert(5, "*My note: \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
        QTest::newRow("comment that is not Latin-1") << signLines(extra);
    }
    void accepts()
    {
        QFETCH(QByteArray, bytes);
        ConfigFile file;
        QVERIFY2(file.read(bytes), qPrintable(file.errorString()));
        QCOMPARE(file.image, goldenImage());
        QCOMPARE(file.serialNumber, 345);
    }

    // Every file that must not reach the device, with the kind of refusal.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ConfigFile::Error>("error");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        using E = ConfigFile::Error;
        const QByteArray golden = dataFile(QStringLiteral("golden-serial.ZEVConfig"));
        const QList<QByteArray> lines = splitLines(golden);
        auto withLine = [&](int index, const QByteArray &line) {
            QList<QByteArray> changed = lines;
            changed[index] = line;
            return signLines(changed);
        };
        auto without = [&](int index) {
            QList<QByteArray> changed = lines;
            changed.removeAt(index);
            return signLines(changed);
        };
        const QByteArray mem20 = lines.at(7);

        QTest::newRow("empty file") << QByteArray() << E::NoCrcLine << 0 << "no CRC line";
        QTest::newRow("LF line ends") << QByteArray(golden).replace("\r\n", "\n") << E::NoCrcLine << 0
                                      << "no CRC line";
        QTest::newRow("cut off in the CRC line") << golden.left(golden.size() - 5) << E::NoCrcLine << 0
                                                 << "no CRC line";
        QTest::newRow("CRC line without its line end") << golden.left(golden.size() - 2) << E::NoCrcLine << 0
                                                       << "no CRC line";
        QTest::newRow("cut off before the CRC line") << joinLines(lines.mid(0, 13)) << E::NoCrcLine << 0
                                                     << "no CRC line";
        QTest::newRow("only a CRC line") << QByteArray("CRC32 = 0xFFFFFFFF\r\n") << E::MissingBlocks << 0
                                         << "0x00 to 0x1F, 0x20 to 0x3F, 0x40 to 0x5F, 0x60 to 0x7F, 0x80 to "
                                            "0x9F, 0xA0 to 0xBF, 0xC0 to 0xDF";
        QTest::newRow("a MEM2 line missing") << without(9) << E::MissingBlocks << 0 << "at 0x60 to 0x7F.";
        auto withCrcLine = [&](const QByteArray &line) { return joinLines(lines.mid(0, 13) << line); };
        QTest::newRow("CRC with seven digits") << withCrcLine(lines.at(13).left(17)) << E::MalformedCrcLine << 14
                                               << "not a valid CRC line";
        QTest::newRow("CRC without the blank") << withCrcLine("CRC32 =0x" + lines.at(13).mid(10))
                                               << E::MalformedCrcLine << 14 << "not a valid CRC line";
        QTest::newRow("CRC with a non-hex digit") << withCrcLine(lines.at(13).left(17) + "G")
                                                  << E::MalformedCrcLine << 14 << "not a valid CRC line";
        QList<QByteArray> changedDigit = lines;
        changedDigit[8][20] = changedDigit[8][20] == '0' ? '1' : '0';
        QTest::newRow("one data digit changed") << joinLines(changedDigit) << E::CrcMismatch << 14
                                                << "CRC compare failure, expected 0x";
        QList<QByteArray> changedComment = lines;
        changedComment[1] = "*Do edit this file!";
        QTest::newRow("comment changed") << joinLines(changedComment) << E::CrcMismatch << 14
                                         << "CRC compare failure, expected 0x";
        QList<QByteArray> notLatin1 = lines;
        notLatin1[1] = "*Do not edit \xE2\x82\xAC\xF0\x9F\x98\x80 file!";
        QTest::newRow("changed to text outside Latin-1") << joinLines(notLatin1) << E::CrcMismatch << 14
                                                         << "CRC compare failure, expected 0x";
        QTest::newRow("MEM2 line after the CRC line") << golden + mem20 + "\r\n" << E::LineAfterCrcLine << 15
                                                      << "after the CRC line";
        QTest::newRow("address C1") << withLine(12, QByteArray(lines.at(12)).replace(8, 2, "C1")) << E::BadAddress
                                    << 13 << "address 0xC1";
        QTest::newRow("address DF") << withLine(12, QByteArray(lines.at(12)).replace(8, 2, "DF")) << E::BadAddress
                                    << 13 << "address 0xDF";
        QTest::newRow("address E0") << withLine(12, QByteArray(lines.at(12)).replace(8, 2, "E0")) << E::BadAddress
                                    << 13 << "address 0xE0";
        QTest::newRow("address 10") << withLine(6, QByteArray(lines.at(6)).replace(8, 2, "10")) << E::BadAddress
                                    << 7 << "address 0x10";
        QTest::newRow("page 01") << withLine(7, QByteArray(mem20).replace(5, 2, "01")) << E::BadPage << 8
                                 << "page 01";
        QTest::newRow("count 21") << withLine(7, QByteArray(mem20).replace(11, 2, "21") + "00") << E::BadCount << 8
                                  << "holds 33 bytes";
        QTest::newRow("count 10") << withLine(7, QByteArray(mem20).replace(11, 2, "10").left(46)) << E::BadCount
                                  << 8 << "holds 16 bytes";
        QTest::newRow("63 data digits") << withLine(7, mem20.left(77)) << E::BadData << 8 << "64 hexadecimal";
        QTest::newRow("65 data digits") << withLine(7, mem20 + "0") << E::BadData << 8 << "64 hexadecimal";
        QTest::newRow("data digit G") << withLine(7, QByteArray(mem20).replace(40, 1, "G")) << E::BadData << 8
                                      << "64 hexadecimal";
        QTest::newRow("three-digit address") << withLine(7, QByteArray(mem20).replace(8, 3, "020")) << E::BadMemLine
                                             << 8 << "not a valid MEM2 line";
        QTest::newRow("address not hex") << withLine(7, QByteArray(mem20).replace(8, 2, "2O")) << E::BadMemLine << 8
                                         << "not a valid MEM2 line";
        QTest::newRow("no fields") << withLine(7, "MEM2 ") << E::BadMemLine << 8 << "not a valid MEM2 line";
        QList<QByteArray> duplicate = lines;
        duplicate[8] = mem20;
        QTest::newRow("a block twice") << signLines(duplicate) << E::DuplicateBlock << 9 << "0x20 to 0x3F a second";
        QTest::newRow("serial number not a number") << withLine(5, "ZEV Serial Number = 3A5") << E::BadSerialNumberLine
                                                    << 6 << "serial number";
        QTest::newRow("serial number above 65535") << withLine(5, "ZEV Serial Number = 65536")
                                                   << E::BadSerialNumberLine << 6 << "from 0 to 65535";
        QTest::newRow("serial number of nine digits") << withLine(5, "ZEV Serial Number = 999999999")
                                                      << E::BadSerialNumberLine << 6 << "from 0 to 65535";
        auto withQ8 = [&](const QByteArray &value) {
            QList<QByteArray> changed = lines;
            changed[5] = "Q8 Serial Number = " + value;
            return signLines(changed);
        };
        for (const char *value : {"1e30", "-1e30", "inf", "-inf", "nan", "65536", "-1", "99999999999999999999", "abc",
                                  "&hFFFF"})
            QTest::newRow(qPrintable(QStringLiteral("Q8 serial number %1").arg(QLatin1String(value))))
                << withQ8(value) << E::BadSerialNumberLine << 6 << "from 0 to 65535";
        QTest::newRow("text after the CRC digits") << withCrcLine(lines.at(13) + " ") << E::TextAfterCrc << 14
                                                   << "after the eight digits";
        QTest::newRow("a ninth CRC digit") << withCrcLine(lines.at(13) + "0") << E::TextAfterCrc << 14
                                           << "after the eight digits";
        QTest::newRow("comment after the CRC line") << golden + "*saved by hand\r\n" << E::LineAfterCrcLine << 15
                                                    << "after the CRC line";
        QTest::newRow("empty line after the CRC line") << golden + "\r\n" << E::LineAfterCrcLine << 15
                                                       << "after the CRC line";
        QTest::newRow("second CRC line") << golden + lines.at(13) + "\r\n" << E::LineAfterCrcLine << 15
                                         << "after the CRC line";
        QTest::newRow("unended text after the CRC line") << golden + "x" << E::LineAfterCrcLine << 15
                                                         << "after the CRC line";
        QTest::newRow("text after the CRC digits, then a line") << withCrcLine(lines.at(13) + " checked") + "*a note\r\n"
                                                                << E::TextAfterCrc << 14 << "after the eight digits";
        QList<QByteArray> twoSerials = lines;
        twoSerials.insert(6, "ZEV Serial Number = 00346");
        QTest::newRow("two serial numbers") << signLines(twoSerials) << E::DuplicateSerialNumber << 7
                                            << "second serial number";
    }
    void refuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ConfigFile::Error, error);
        QFETCH(int, line);
        QFETCH(QString, text);
        ConfigFile file;
        QVERIFY(!file.read(bytes));
        QCOMPARE(file.error(), error);
        QCOMPARE(file.errorLine(), line);
        QVERIFY2(file.errorString().contains(text), qPrintable(file.errorString()));
        // Nothing of a refused file is kept.
        QCOMPARE(file.image, QByteArray(ConfigFile::kImageSize, '\0'));
        QVERIFY(!file.hasSerialNumber);
    }

    // The CRC message compares the file's value with the value the file
    // should hold, not with the running register.
    void crcMismatchShowsOneQuantity()
    {
        QList<QByteArray> lines = splitLines(dataFile(QStringLiteral("golden-serial.ZEVConfig")));
        const QByteArray right = lines.at(13);
        lines[13] = "CRC32 = 0x0000ABCD";
        ConfigFile file;
        QVERIFY(!file.read(joinLines(lines)));
        QCOMPARE(file.error(), ConfigFile::Error::CrcMismatch);
        QCOMPARE(file.expectedCrc(), 0x0000ABCDu);
        QCOMPARE(file.computedCrc(), right.mid(10).toUInt(nullptr, 16));
        QCOMPARE(file.errorString(), QStringLiteral("CRC compare failure, expected 0xABCD, computed 0x")
                                         + QString::fromLatin1(right.mid(10)));
    }

    // Faults in data lines come second to a CRC that does not match: a
    // damaged file is reported as modified.
    void crcMismatchBeforeLineFaults()
    {
        QList<QByteArray> lines = splitLines(dataFile(QStringLiteral("golden-serial.ZEVConfig")));
        lines[7].replace(8, 2, "21");
        ConfigFile file;
        QVERIFY(!file.read(joinLines(lines)));
        QCOMPARE(file.error(), ConfigFile::Error::CrcMismatch);
    }

    // Serial numbers at the ends of the range the device can hold.
    void serialNumbersInRange_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("q8");
        QTest::addColumn<qint64>("number");
        QTest::newRow("0") << QByteArray("ZEV Serial Number = 00000") << false << qint64(0);
        QTest::newRow("65535") << QByteArray("ZEV Serial Number = 65535") << false << qint64(65535);
        QTest::newRow("Q8 0") << QByteArray("Q8 Serial Number = 0") << true << qint64(0);
        QTest::newRow("Q8 65535") << QByteArray("Q8 Serial Number = 65535") << true << qint64(65535);
        QTest::newRow("Q8 fraction cut") << QByteArray("Q8 Serial Number = 12.9") << true << qint64(12);
        QTest::newRow("Q8 nothing after it") << QByteArray("Q8 Serial Number = ") << true << qint64(0);
        QTest::newRow("Q8 exponent in range") << QByteArray("Q8 Serial Number = 1.5e3") << true << qint64(1500);
    }
    void serialNumbersInRange()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, q8);
        QFETCH(qint64, number);
        QList<QByteArray> lines = splitLines(dataFile(QStringLiteral("golden-serial.ZEVConfig")));
        lines[5] = line;
        ConfigFile file;
        QVERIFY2(file.read(signLines(lines)), qPrintable(file.errorString()));
        QCOMPARE(file.hasQ8SerialNumber, q8);
        QCOMPARE(file.hasSerialNumber, !q8);
        QCOMPARE(q8 ? file.q8SerialNumber : file.serialNumber, number);
    }

    void q8SerialNumberLine()
    {
        QList<QByteArray> lines = splitLines(dataFile(QStringLiteral("golden-noserial.ZEVConfig")));
        lines.insert(5, "q8 serial number = 777");
        ConfigFile file;
        QVERIFY2(file.read(signLines(lines)), qPrintable(file.errorString()));
        QVERIFY(file.hasQ8SerialNumber);
        QCOMPARE(file.q8SerialNumber, 777);
        QVERIFY(!file.hasSerialNumber);
    }
};

ZEV_TEST_MAIN(TestConfigFile)
#include "tst_configfile.moc"
