/*
 * Checks that FirmwareImage, built from a parsed Intel HEX file, produces the same 68-byte block
 * stream as a record-by-record packing, and that it refuses files which that packing would send
 * wrongly or only in part. referenceStream replays that packing over the file's records, and
 * streamOf flattens an image into the same list of frames, so the data-driven test can compare the
 * two directly. Each frame holds 64 data bytes, a three-byte little-endian address and a check
 * byte. A last copy of the 0x800 block carries the checksum word and ends the stream. Other tests
 * pin down the check byte, how the checksum word is computed or passed through unchanged, and each
 * refusal's error code and message.
 */
#include "firmware/firmwareimage.h"
#include "firmware/intelhexfile.h"
#include "firmware/mculoader.h"

#include "firmwarefiles.h"
#include "zevtest.h"

using FirmwareFiles::Segment;
using Error = FirmwareImage::Error;

Q_DECLARE_METATYPE(FirmwareImage::Error)

namespace {

// Returns the byte that brings the first count bytes to a sum of 0 modulo 256. For example, 0x10
// and 0x20 sum to 0x30, so the result is 256 - 48 = 0xD0. The outer % 256 turns a sum that is
// already a multiple of 256 into 0 rather than 256.
quint8 checkByte(const QByteArray &block, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += quint8(block.at(i));
    return quint8((256 - sum % 256) % 256);
}

// The block stream as the loader's first version built it, record by
// record: four window records in file order make a block whatever their
// addresses, the block address is the fourth record's address minus 48,
// and the final block is the block at 0x800 with the checksum word.
QList<QByteArray> referenceStream(const IntelHexFile &file)
{
    // word keeps the first 16-bit word of the 0x800 block. sum adds up big-endian words over every
    // block sent, wrapping at 65536. count is how many data bytes the current block holds.
    QList<QByteArray> frames;
    // 68 bytes: 64 data bytes at 0..63, address bytes at 64..66 and the check byte at 67.
    QByteArray block(68, '\0');
    QByteArray finalBlock(68, '\0');
    quint16 word = 0;
    quint16 sum = 0;
    int count = 0;
    for (const IntelHexFile::Record &r : file.records()) {
        if (r.type != IntelHexFile::Data)
            continue;
        const quint32 a = r.absoluteAddress;
        // Once an address's third byte is above 1 (for example 0x300000), reading stops, so window
        // records that come later in the file are never packed.
        if (((a >> 16) & 0xFF) > 1)
            break;
        // Records of another size, and records outside 0x800..0x1FD7F, are dropped without notice.
        if (r.data.size() != 16 || a < 0x800 || a >= 0x1FD80)
            continue;
        // Records fill the block in the order they arrive, not by address.
        block.replace(count, 16, r.data);
        count += 16;
        if (count < 64)
            continue;
        count = 0;
        // A fourth record at 0x830 gives block address 0x800.
        const quint32 blockAddress = a - 48;
        block[64] = char(blockAddress & 0xFF);
        // Bytes 65 and 66 come from the fourth record's address. For a 64-aligned block, adding 48
        // never carries out of the low byte, so these equal the block address's upper bytes.
        block[65] = char((a >> 8) & 0xFF);
        block[66] = char((a >> 16) & 0xFF);
        // A zero first word in the 0x800 block means the word must be computed. The block then
        // goes out with 0xAA in its first byte, and the real word follows in the final block.
        if (blockAddress == 0x800) {
            word = quint16(quint8(block.at(0)) * 256 + quint8(block.at(1)));
            if (word == 0)
                block[0] = char(0xAA);
        }
        // When the word is computed, the placeholder word is left out of the sum. A given word is
        // counted like any other word.
        for (int i = (blockAddress == 0x800 && word == 0) ? 2 : 0; i < 64; i += 2)
            sum = quint16(sum + quint8(block.at(i)) * 256 + quint8(block.at(i + 1)));
        if (blockAddress == 0x800)
            finalBlock = block;
        block[67] = char(checkByte(block, 67));
        frames.append(block);
    }
    // Adding 65536 - sum brings all the words to 0 modulo 65536: a sum of 0x1234 gives 0xEDCC. A
    // sum of 0 yields a word of 0, which this packing keeps but FirmwareImage refuses (see the
    // "image words sum to 0" row).
    if (word == 0) {
        const quint16 computed = quint16(65536 - sum);
        finalBlock[0] = char(computed >> 8);
        finalBlock[1] = char(computed & 0xFF);
    }
    // Byte 66 becomes 2, so the final block's address bytes read 0x00 0x08 0x02 rather than the
    // 0x800 block's 0x00 0x08 0x00.
    finalBlock[66] = char(2);
    finalBlock[67] = char(checkByte(finalBlock, 67));
    frames.append(finalBlock);
    return frames;
}

// Blocks in the image's order, then the final block, matching the order referenceStream builds.
QList<QByteArray> streamOf(const FirmwareImage &image)
{
    QList<QByteArray> frames;
    for (const FirmwareImage::Block &block : image.blocks())
        frames.append(block.bytes);
    frames.append(image.finalBlock().bytes);
    return frames;
}

FirmwareImage imageOf(const QByteArray &text)
{
    const IntelHexFile file = IntelHexFile::parse(text);
    return FirmwareImage::fromHexFile(file);
}

// Hex text for the given segments, with 16-byte records unless recordSize says otherwise.
QByteArray text(const QList<Segment> &segments, int recordSize = 16)
{
    return FirmwareFiles::hexText(segments, recordSize);
}

} // namespace

class TestFirmwareImage : public QObject
{
    Q_OBJECT
private slots:
    void blockChecksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("check");
        // 64 bytes of 0x04 sum to exactly 256, so the check byte is 0. A single 0x01 needs 0xFF.
        // With count 2, only 0x10 and 0x20 are summed.
        QTest::newRow("zeros") << QByteArray(67, '\0') << 67 << 0;
        QTest::newRow("sum is a multiple of 256") << QByteArray(64, '\x04') << 64 << 0;
        QTest::newRow("one") << QByteArray(1, '\x01') << 1 << 0xFF;
        QTest::newRow("count limits the sum") << QByteArrayLiteral("\x10\x20\x30") << 2 << 0xD0;
    }
    void blockChecksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(int, check);
        // The loader's routine and FirmwareImage's must agree on every row.
        QCOMPARE(int(MCULoader::ComputeBlockChecksum(bytes, count)), check);
        QCOMPARE(int(FirmwareImage::blockChecksum(bytes, count)), check);
    }

    // Files of contiguous 16-byte records on 64-byte boundaries go out
    // exactly as the record-by-record packing sent them.
    void sameStreamAsRecordPacking_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("computed");
        const QByteArray given = FirmwareFiles::firmwareData(2048, 0x1234);
        const QByteArray zero = FirmwareFiles::firmwareData(2048, 0);
        // 2048 bytes make 32 blocks. As givenWordIsSentUnchanged shows, firmwareData's second
        // argument becomes the image's first word, and 0 asks for the word to be computed.
        QTest::newRow("checksum word given") << text({{0x800, given}}) << 32 << false;
        QTest::newRow("checksum word computed") << text({{0x800, zero}}) << 32 << true;
        QTest::newRow("LF line ends") << FirmwareFiles::hexText({{0x800, zero}}, 16, "\n") << 32 << true;
        // Data below 0x800, from 0x1FD80 onward, and at 0x300000 and 0xF00000 is all left out, so
        // the 32 blocks at 0x800 remain.
        QTest::newRow("records outside the window are skipped")
            << text({{0x0, FirmwareFiles::pattern(0x800, 7)},
                     {0x800, given},
                     {0x1FD80, FirmwareFiles::pattern(0x280, 8)},
                     {0x300000, FirmwareFiles::pattern(14, 9)},
                     {0xF00000, FirmwareFiles::pattern(256, 10)}})
            << 32 << false;
        // 256 + 128 + 64 bytes make 4 + 2 + 1 = 7 blocks, with whole empty blocks between the
        // segments.
        QTest::newRow("gaps of whole blocks")
            << text({{0x800, zero.left(256)}, {0x1000, FirmwareFiles::pattern(128, 3)},
                     {0x4000, FirmwareFiles::pattern(64, 4)}})
            << 7 << true;
        // One block at 0x800, plus two blocks at 0xFFC0 and 0x10000 that lie on either side of the
        // 64 KB line.
        QTest::newRow("across 64 KB") << text({{0x800, given.left(64)}, {0xFFC0, FirmwareFiles::pattern(128, 5)}})
                                      << 3 << false;
        // The 0x800 block comes after the 0x1000 blocks in the file; the final block is still its
        // copy.
        QTest::newRow("block at 0x800 not first")
            << text({{0x1000, FirmwareFiles::pattern(128, 3)}, {0x800, zero.left(128)}}) << 4 << true;
        // (0x1FD80 - 0x800) / 64 = 2006 blocks, the largest image the window holds.
        QTest::newRow("the whole window")
            << text({{0x800, FirmwareFiles::firmwareData(0x1FD80 - 0x800, 0)}}) << (0x1FD80 - 0x800) / 64 << true;
    }
    void sameStreamAsRecordPacking()
    {
        QFETCH(QByteArray, hex);
        QFETCH(int, blocks);
        QFETCH(bool, computed);
        const IntelHexFile file = IntelHexFile::parse(hex);
        QVERIFY2(file.isValid(), qPrintable(file.errorString()));
        const FirmwareImage image = FirmwareImage::fromHexFile(file);
        QVERIFY2(image.isValid(), qPrintable(image.errorString()));
        QCOMPARE(image.blocks().size(), blocks);
        QCOMPARE(image.checksumComputed(), computed);
        // Must match frame for frame, placeholder, check bytes and final block included.
        QCOMPARE(streamOf(image), referenceStream(file));

        for (const FirmwareImage::Block &block : image.blocks()) {
            QCOMPARE(block.bytes.size(), 68);
            // The address bytes are little-endian: low byte at 64, highest at 66.
            QCOMPARE(quint8(block.bytes.at(64)) | quint8(block.bytes.at(65)) << 8 | quint8(block.bytes.at(66)) << 16,
                     int(block.address));
            // With the check byte included, all 68 bytes sum to 0 modulo 256.
            QCOMPARE(checkByte(block.bytes, 68), quint8(0));
        }
        const QByteArray finalBytes = image.finalBlock().bytes;
        QCOMPARE(image.finalBlock().address, quint32(0x800));
        QCOMPARE(finalBytes.mid(64, 3), QByteArrayLiteral("\x00\x08\x02"));
        QCOMPARE(checkByte(finalBytes, 68), quint8(0));
        // The final block opens with the checksum word in big-endian order.
        QCOMPARE(quint16(quint8(finalBytes.at(0)) << 8 | quint8(finalBytes.at(1))), image.checksumWord());
    }

    void computedWordCompletesTheSum()
    {
        const QByteArray data = FirmwareFiles::firmwareData(4096, 0, 11);
        const FirmwareImage image = imageOf(text({{0x800, data}}));
        QVERIFY(image.isValid());
        // Sent with the placeholder first, the computed word last.
        QCOMPARE(quint8(image.blocks().at(0).bytes.at(0)), quint8(0xAA));
        // The device's memory once the final block has replaced the placeholder with the computed
        // word.
        QByteArray loaded = data;
        loaded[0] = char(image.checksumWord() >> 8);
        loaded[1] = char(image.checksumWord() & 0xFF);
        quint16 sum = 0;
        // 4096 bytes read as 2048 big-endian words must wrap to 0.
        for (int i = 0; i < loaded.size(); i += 2)
            sum = quint16(sum + (quint8(loaded.at(i)) << 8 | quint8(loaded.at(i + 1))));
        QCOMPARE(sum, quint16(0));
        QVERIFY(image.checksumWord() != 0);
    }

    void givenWordIsSentUnchanged()
    {
        const FirmwareImage image = imageOf(text({{0x800, FirmwareFiles::firmwareData(256, 0x1234)}}));
        QVERIFY(image.isValid());
        // A nonzero given word goes out as is in both the first block and the final block, with no
        // 0xAA placeholder.
        QCOMPARE(image.blocks().at(0).bytes.left(2), QByteArrayLiteral("\x12\x34"));
        QCOMPARE(image.finalBlock().bytes.left(2), QByteArrayLiteral("\x12\x34"));
        QCOMPARE(image.fileChecksumWord(), quint16(0x1234));
    }

    // Files the record-by-record packing would send wrongly or only in part.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<FirmwareImage::Error>("error");
        QTest::addColumn<QString>("message");
        const QByteArray data = FirmwareFiles::firmwareData(1024, 0x1234);
        // 1024 bytes in 32-byte records; the first record is refused at once.
        QTest::newRow("records of 32 bytes") << text({{0x800, data}}, 32) << Error::RecordNotSixteen
                                             << QStringLiteral("the data record at address 0x800 holds 32 bytes; "
                                                               "only records of 16 bytes are sent");
        // 1024 bytes end at 0xC00, so the extra 8 bytes form a short record there.
        QTest::newRow("short last record")
            << text({{0x800, data + QByteArray(8, '\x11')}}) << Error::RecordNotSixteen
            << QStringLiteral("the data record at address 0xC00 holds 8 bytes; only records of 16 bytes are sent");
        // Records at 0x800 and 0x810 are followed by 0x830, skipping 0x820.
        QTest::newRow("gap inside a block")
            << text({{0x800, data.left(32)}, {0x830, data.mid(48, 16)}, {0x840, data.mid(64, 64)}})
            << Error::RecordNotContiguous
            << QStringLiteral("the data record at address 0x830 does not follow the one before it "
                              "(the block at 0x800 needs address 0x820 next)");
        // 0x850 is 2128, not a multiple of 64.
        QTest::newRow("block off a 64-byte boundary")
            << text({{0x800, data.left(64)}, {0x850, data.mid(64, 64)}}) << Error::BlockNotAligned
            << QStringLiteral("the data at address 0x850 does not start a 64-byte block");
        // 256 bytes fill four blocks; the 16, 32 or 48 bytes after them leave the block at 0x900
        // partly filled.
        for (int left = 1; left <= 3; ++left) {
            QTest::addRow("%d trailing records", left)
                << text({{0x800, data.left(256 + 16 * left)}}) << Error::BlockIncomplete
                << QStringLiteral("the block at address 0x900 holds only %1 of its 64 bytes").arg(16 * left);
        }
        // 8 bytes at 0x7F8 end at 0x7FF, just below the window, so they are ignored and the file
        // is accepted with an empty message.
        QTest::newRow("record ending right below the window")
            << FirmwareFiles::record(0x00, 0x7F8, QByteArray(8, '\x22')) + text({{0x800, data}}) << Error::None
            << QString();
        // 16 bytes at 0x7F8 run from 0x7F8 to 0x807, straddling the window's start.
        QTest::newRow("record across 0x800")
            << FirmwareFiles::record(0x00, 0x7F8, QByteArray(16, '\x22')) + text({{0x800, data}})
            << Error::RecordCrossesEdge
            << QStringLiteral("the data record at address 0x7F8 lies partly outside the firmware area "
                              "0x800 to 0x1FD7F");
        // A record straddling the window's end at 0x1FD78 is reported as unaligned, not as
        // crossing the edge.
        QTest::newRow("record across the end of the window")
            << text({{0x800, data}, {0x1FD78, QByteArray(16, '\x33')}}) << Error::BlockNotAligned
            << QStringLiteral("the data at address 0x1FD78 does not start a 64-byte block");
        QTest::newRow("block twice")
            << text({{0x800, data.left(128)}, {0x840, data.mid(64, 64)}}) << Error::BlockRepeated
            << QStringLiteral("the data at address 0x840 appears more than once");
        QTest::newRow("window data after the end of the image")
            << text({{0x800, data.left(64)}, {0x300000, QByteArray(14, '\x44')}, {0x1000, data.mid(64, 64)}})
            << Error::DataAfterImageEnd
            << QStringLiteral("the data at address 0x1000 follows the data at 0x300000, which ends the image");
        QTest::newRow("no data at 0x800")
            << text({{0x1000, data}}) << Error::NoBlockAt800 << QStringLiteral("the file holds no data at address 0x800");
        // All-zero data needs a computed word, and since the words sum to 0 that word would also
        // be 0.
        QTest::newRow("image words sum to 0") << text({{0x800, QByteArray(256, '\0')}}) << Error::ChecksumError
                                              << QStringLiteral("ZEV checksum error");
        // Cut-off text fails to parse, and the parser's own message is passed on.
        QTest::newRow("file that does not read")
            << text({{0x800, data}}).left(100) << Error::InvalidFile << QStringLiteral("End File record was not found");
    }
    void refused()
    {
        QFETCH(QByteArray, hex);
        QFETCH(FirmwareImage::Error, error);
        QFETCH(QString, message);
        const FirmwareImage image = imageOf(hex);
        QCOMPARE(image.error(), error);
        QCOMPARE(image.errorString(), message);
        // A refused file leaves neither blocks nor a final block. The accepted row (Error::None)
        // is not checked here.
        if (error != Error::None) {
            QVERIFY(image.blocks().isEmpty());
            QVERIFY(image.finalBlock().bytes.isEmpty());
        }
    }
};

ZEV_TEST_MAIN(TestFirmwareImage)
#include "tst_firmwareimage.moc"
