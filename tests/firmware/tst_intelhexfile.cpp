/*
 * Checks IntelHexFile::parse against hand-built Intel Hex text, then checks how
 * MCULoader::ValidateIntelHex reports the same kinds of files. The helpers assemble records
 * through FirmwareFiles::record, so each row changes one character or one record of an otherwise
 * well-formed file. Table-driven slots compare error codes, data-record counts, error texts, error
 * positions and absolute addresses. The loader slots write the text to a temporary folder, then
 * read back the log edit that init registers as the load window's log, together with the message
 * boxes ScriptedPrompts caught.
 */
#include "firmware/intelhexfile.h"
#include "firmware/mculoader.h"

#include "firmwarefiles.h"
#include "foundation/globals.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using FirmwareFiles::record;
using Error = IntelHexFile::Error;

// Lets QTest::addColumn and QFETCH carry the error enum through the data tables.
Q_DECLARE_METATYPE(IntelHexFile::Error)

namespace {

// Builds a type 04 record whose two data bytes are upper, high byte first: upper 1 becomes the
// text 0001 and so the bytes 00 01.
QByteArray ela(quint16 upper, const QByteArray &lineEnd = "\r\n")
{
    return record(0x04, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')), lineEnd);
}

// End record: type 01 at address 0 with no data bytes.
QByteArray eof(const QByteArray &lineEnd = "\r\n")
{
    return record(0x01, 0, QByteArray(), lineEnd);
}

// A type 00 record of 16 pattern bytes at address, always with the default CR LF ending.
QByteArray data16(quint16 address, quint32 seed = 1)
{
    return record(0x00, address, FirmwareFiles::pattern(16, seed));
}

// A well-formed file: extended linear address, four data records, end.
QByteArray goodFile(const QByteArray &lineEnd = "\r\n")
{
    QByteArray text = ela(0, lineEnd);
    // Data at 0x800, 0x810, 0x820 and 0x830, each record using its index as the pattern seed.
    for (int i = 0; i < 4; ++i)
        text += record(0x00, quint16(0x800 + 16 * i), FirmwareFiles::pattern(16, quint32(i)), lineEnd);
    return text + eof(lineEnd);
}

// Replaces the character at index with c.
QByteArray withCharacter(QByteArray text, int index, char c)
{
    text[index] = c;
    return text;
}

// Counts this process's descriptors open on path by comparing the /proc/self/fd link targets with
// its canonical path, so it needs a /proc file system as on Linux.
int openDescriptorsFor(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &fd : fds) {
        if (fd.symLinkTarget() == target)
            ++count;
    }
    return count;
}

} // namespace

class TestIntelHexFile : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Globals::reset();
        // Each test gets a fresh edit, so its text holds only the lines logged by that test.
        m_log = std::make_unique<QPlainTextEdit>();
        // An open load window's log receives every line, without stamps.
        Globals::m_loadingfirmware = true;
        Globals::setLoadWindowLog(m_log.get());
    }
    void cleanup()
    {
        // Globals are reset before the edit they were given is destroyed.
        Globals::reset();
        m_log.reset();
    }

    void files_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<IntelHexFile::Error>("error");
        // dataRecords counts type 00 records in records(), including those read before parsing
        // stopped at an error.
        QTest::addColumn<int>("dataRecords");

        const QByteArray good = goodFile();
        QTest::newRow("good, CR LF") << good << Error::None << 4;
        QTest::newRow("good, LF") << goodFile("\n") << Error::None << 4;
        QTest::newRow("lower-case digits") << good.toLower() << Error::None << 4;
        QTest::newRow("CR and LF inside a record")
            << QByteArray(good).insert(ela(0).size() + 3, "\r\n\n") << Error::None << 4;
        // A record starts with the colon, two byte-count digits, four address digits and two type
        // digits, so nine characters past the start of the first data record is its first data
        // digit.
        const int firstDataDigit = int(ela(0).size()) + 9;
        QTest::newRow("bad checksum")
            << withCharacter(good, firstDataDigit, good.at(firstDataDigit) == 'F' ? '0' : 'F') << Error::BadChecksum
            << 0;
        // Offset 12 is the fourth data digit of the first data record, and G is not a hex digit.
        QTest::newRow("bad character") << withCharacter(good, ela(0).size() + 12, 'G') << Error::BadCharacter << 0;
        // Line breaks are skipped between records but a blank is not, so the second record seems
        // to lack its colon.
        QTest::newRow("blank between records") << QByteArray(good).insert(ela(0).size(), ' ')
                                               << Error::MissingStartCharacter << 0;
        QTest::newRow("no end record, line end after the last record")
            << good.left(good.size() - eof().size()) << Error::MissingEndRecord << 4;
        // Dropping two more characters also removes the CR LF of the last data record.
        QTest::newRow("no end record, ends right after a data record")
            << good.left(good.size() - eof().size() - 2) << Error::MissingEndRecord << 4;
        QTest::newRow("empty file") << QByteArray() << Error::MissingEndRecord << 0;
        // A record cut short is not counted, so no data record survives here.
        QTest::newRow("cut inside a record") << good.left(ela(0).size() + 20) << Error::MissingEndRecord << 0;
        // These rows pin the byte count each record type takes: 2 for types 02 and 04, 0 for type
        // 01 and 4 for type 05.
        QTest::newRow("short extended linear address record")
            << record(0x04, 0, QByteArray(1, '\0')) + data16(0x800) + eof() << Error::BadByteCount << 0;
        QTest::newRow("long extended segment address record")
            << record(0x02, 0, QByteArray(3, '\0')) + data16(0x800) + eof() << Error::BadByteCount << 0;
        // The data record read before the faulty end record is still in records().
        QTest::newRow("end record with data") << data16(0x800) + record(0x01, 0, QByteArray(1, '\0'))
                                              << Error::BadByteCount << 1;
        QTest::newRow("short start linear address record")
            << record(0x05, 0, QByteArray(2, '\0')) + eof() << Error::BadByteCount << 0;
        QTest::newRow("start addresses are read and ignored")
            << record(0x03, 0, QByteArray(4, '\1')) + record(0x05, 0, QByteArray(4, '\2')) + data16(0x800) + eof()
            << Error::None << 1;
        QTest::newRow("unknown record type") << record(0x06, 0, QByteArray(2, '\0')) + eof()
                                             << Error::UnknownRecordType << 0;
        // 255 is the largest count a two-digit byte count field can hold.
        QTest::newRow("record of 255 bytes") << record(0x00, 0x800, FirmwareFiles::pattern(255)) + eof()
                                             << Error::None << 1;
        // 256 bytes in records of 32 bytes give eight data records.
        QTest::newRow("records of 32 bytes")
            << FirmwareFiles::hexText({{0x800, FirmwareFiles::pattern(256)}}, 32) << Error::None << 8;
        // Two blocks of 64 bytes are expected as eight records, so the writer's default record
        // here holds 16 bytes.
        QTest::newRow("gaps") << FirmwareFiles::hexText({{0x800, FirmwareFiles::pattern(64)},
                                                         {0x1000, FirmwareFiles::pattern(64, 2)}})
                              << Error::None << 8;
        // 64 + 64 + 14 bytes give 4 + 4 + 1 data records, and parse takes all of them whatever
        // their address.
        QTest::newRow("data above the window")
            << FirmwareFiles::hexText({{0x800, FirmwareFiles::pattern(64)},
                                       {0x1FD80, FirmwareFiles::pattern(64, 2)},
                                       {0x300000, FirmwareFiles::pattern(14, 3)}})
            << Error::None << 9;
        // The trailing text is never parsed, yet files() still expects size() to count it.
        QTest::newRow("whatever follows the end record is not read") << good + "garbage\r\n:zz" << Error::None << 4;
    }
    void files()
    {
        QFETCH(QByteArray, text);
        QFETCH(IntelHexFile::Error, error);
        QFETCH(int, dataRecords);

        const IntelHexFile file = IntelHexFile::parse(text);
        QCOMPARE(file.error(), error);
        QCOMPARE(file.isValid(), error == Error::None);
        // size() is the length of the whole input in every row, even where parsing stopped early.
        QCOMPARE(file.size(), qint64(text.size()));
        int data = 0;
        for (const IntelHexFile::Record &r : file.records())
            data += r.type == IntelHexFile::Data ? 1 : 0;
        QCOMPARE(data, dataRecords);
        if (file.isValid()) {
            // A valid file always ends with its end record, and writing it back out and parsing
            // again must give an equal file.
            QCOMPARE(file.records().constLast().type, quint8(IntelHexFile::EndOfFile));
            // The writer gives back what was read.
            QCOMPARE(IntelHexFile::parse(file.toText()), file);
        } else {
            // Every failing row must carry a message.
            QVERIFY(!file.errorString().isEmpty());
        }
    }

    void errorTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // A data record with no end record after it.
        QTest::newRow("no end record") << data16(0x800) << QStringLiteral("End File record was not found");
        QTest::newRow("start character") << QByteArray(" ") + eof()
                                         << QStringLiteral("Expected start character \":\" not found");
        // The end record's checksum is FF, because the byte sum 01 needs FF to reach zero, so FE
        // fails.
        QTest::newRow("checksum") << QByteArray(":00000001FE\r\n")
                                  << QStringLiteral("Intel Hex checksum verification failed");
        QTest::newRow("record type") << record(0x06, 0, QByteArray()) + eof()
                                     << QStringLiteral("Intel Hex file contains an unrecognized record type");
        // The G sits in the byte count field.
        QTest::newRow("bad character") << QByteArray(":0G000001FF\r\n")
                                       << QStringLiteral("ERROR: Bad character in BIN file");
        // The message names the record type and both the count found and the count the type takes.
        QTest::newRow("byte count") << record(0x04, 0, QByteArray(1, '\0')) + eof()
                                    << QStringLiteral("Intel Hex record of type 04 has a byte count of 1; this record type takes 2");
    }
    void errorTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QCOMPARE(IntelHexFile::parse(text).errorString(), message);
    }

    void badCharacterPosition()
    {
        // Two bad characters on the third line: the first one is reported.
        QByteArray text = goodFile("\n");
        // third is the index where the third line starts, one past the second newline; that line
        // is the second data record.
        const int third = text.indexOf('\n', text.indexOf('\n') + 1) + 1;
        // third + 9 is the first data digit of that line and is reported as column 10, so lines
        // and columns count from 1.
        text[third + 9] = 'x';
        text[third + 15] = 'y';
        const IntelHexFile file = IntelHexFile::parse(text);
        QCOMPARE(file.error(), Error::BadCharacter);
        QCOMPARE(file.errorLine(), 3);
        QCOMPARE(file.errorColumn(), 10);
    }

    void absoluteAddresses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("address");
        // Type 04 adds upper << 16, so 0x0001 and 0x0010 make 0x10010; the type 02 row adds
        // segment * 16, so 0x1000 and 0x0010 make the same.
        QTest::newRow("extended linear 0001") << ela(1) + record(0x00, 0x0010, QByteArray(16, 'x')) + eof()
                                              << quint32(0x10010);
        QTest::newRow("extended segment 1000")
            << record(0x02, 0, QByteArrayLiteral("\x10\x00")) + record(0x00, 0x0010, QByteArray(16, 'x')) + eof()
            << quint32(0x10010);
        QTest::newRow("no extended record") << record(0x00, 0x0810, QByteArray(16, 'x')) + eof() << quint32(0x810);
        // 0xFFFF0000 + 0xFFF0 gives 0xFFFFFFF0.
        QTest::newRow("offset wraps at 32 bits") << ela(0xFFFF) + record(0x00, 0xFFF0, QByteArray(16, 'x')) + eof()
                                                 << quint32(0xFFFFFFF0);
    }
    void absoluteAddresses()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, address);
        const IntelHexFile file = IntelHexFile::parse(text);
        QVERIFY2(file.isValid(), qPrintable(file.errorString()));
        // The record just before the end record is the data record under test.
        QCOMPARE(file.records().at(file.records().size() - 2).absoluteAddress, address);
    }

    void offsetStartsAtZeroForEveryFile()
    {
        QVERIFY(IntelHexFile::parse(ela(3) + data16(0x10) + eof()).isValid());
        // The first parse ended with an upper address of 3, yet this file's first record must
        // still sit at its raw address 0x800.
        const IntelHexFile second = IntelHexFile::parse(data16(0x800) + ela(1) + data16(0x10) + eof());
        QCOMPARE(second.records().at(0).absoluteAddress, quint32(0x800));
        // Record 1 is the type 04 record and record 2 the data after it: 0x10000 + 0x10.
        QCOMPARE(second.records().at(2).absoluteAddress, quint32(0x10010));
    }

    // ---- reporting through the loader's checks ----

    void verifyReportsOnce_data()
    {
        QTest::addColumn<QByteArray>("text");
        // lines is the whole expected log, one entry per line, and messageBoxes counts message
        // prompts.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("messageBoxes");
        const QByteArray good = goodFile();
        QTest::newRow("good") << good << QStringList{QStringLiteral("ZEV firmware file \"f.hex\" verified")} << 0;
        QTest::newRow("no end record")
            << good.left(good.size() - eof().size())
            << QStringList{QStringLiteral("End File record was not found"),
                           QStringLiteral("Verification of ZEV firmware file \"f.hex\" failed")}
            << 0;
        // Three bad characters, two in the first data record and one in the second, must still
        // give one message box and one log line.
        QByteArray twoBad = good;
        twoBad[ela(0).size() + 12] = 'G';
        twoBad[ela(0).size() + 14] = 'H';
        twoBad[ela(0).size() + 60] = '?';
        QTest::newRow("bad characters")
            << twoBad << QStringList{QStringLiteral("Verification of ZEV firmware file \"f.hex\" failed")} << 1;
    }
    void verifyReportsOnce()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        QFETCH(int, messageBoxes);
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        QVERIFY(FirmwareFiles::writeFile(dir.filePath(QStringLiteral("f.hex")), text));
        // ValidateIntelHex gets a bare file name, so the folder path is set with its trailing
        // slash.
        Globals::m_FolderPath = dir.path() + QLatin1Char('/');

        // Only the good row has one line and no message box, so only it expects true.
        QCOMPARE(MCULoader::ValidateIntelHex(QStringLiteral("f.hex")), lines.size() == 1 && messageBoxes == 0);
        // Each logged line ends with a newline, hence the join plus one more newline.
        QCOMPARE(m_log->toPlainText(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QCOMPARE(prompts.count(QStringLiteral("message")), messageBoxes);
        if (messageBoxes)
            QCOMPARE(prompts.texts().constFirst(), QStringLiteral("ERROR: Bad character in BIN file"));
        // The check leaves the file closed.
        QCOMPARE(openDescriptorsFor(dir.filePath(QStringLiteral("f.hex"))), 0);
    }

    void verifyMissingFile()
    {
        ScriptedPrompts prompts;
        // A file that doesn't exist makes Verify return false without showing any prompt.
        QVERIFY(!MCULoader::Verify(QStringLiteral("/nonexistent/ZEV900FP0135.hex")));
        QCOMPARE(prompts.shown.size(), 0);
    }

private:
    // The edit init hands to Globals as the load window log; the loader slots read the logged
    // lines from it.
    std::unique_ptr<QPlainTextEdit> m_log;
};

ZEV_TEST_MAIN(TestIntelHexFile)
#include "tst_intelhexfile.moc"
