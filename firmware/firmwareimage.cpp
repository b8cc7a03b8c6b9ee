/*
 * Turns the data records of a parsed HEX file into the 68-byte blocks sent to the device, or into
 * an error naming the first problem found. fromHexFile walks the records once and fills one reused
 * buffer four records at a time. Each full block gets its address bytes and check byte and is
 * appended to m_blocks, and the block at WindowStart is also copied aside for the final block.
 * After the walk it looks for a partial block, for window data after the image end and for a
 * missing block at WindowStart. It then completes the final block with the checksum word, the mark
 * and the check byte; every failure goes through fail, which empties the blocks.
 */
#include "firmware/firmwareimage.h"

#include <QSet>

namespace {

QString hexAddress(quint64 address)
{
    // Example: 0x1fd7f gives "0x1FD7F".
    return QStringLiteral("0x") + QString::number(address, 16).toUpper();
}

// True when any byte of [address, address + count) lies in the window.
bool touchesWindow(quint32 address, int count)
{
    // Widened to 64 bits so address + count cannot wrap. Example: a 16-byte record at 0x7F8 ends
    // at 0x808, above WindowStart, so it touches the window; one at 0x7F0 ends at 0x800 and does
    // not.
    const quint64 first = address;
    const quint64 end = first + quint64(count);
    return count > 0 && first < FirmwareImage::WindowEnd && end > FirmwareImage::WindowStart;
}

quint8 byteAt(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

} // namespace

quint8 FirmwareImage::blockChecksum(const QByteArray &block, int count)
{
    quint32 sum = 0;
    // Stops at count or at the block's size, whichever comes first.
    for (int i = 0; i < count && i < block.size(); ++i)
        sum += byteAt(block, i);
    // Example: bytes summing to 300 leave 44, so the check byte is 212 and the total is 512; a sum
    // already divisible by 256 gives 0, not 256.
    return quint8((256 - sum % 256) % 256);
}

void FirmwareImage::fail(Error error, const QString &text)
{
    // Clearing the blocks means a failed image carries no partial result.
    m_error = error;
    m_errorString = text;
    m_blocks.clear();
    m_finalBlock = Block();
}

FirmwareImage FirmwareImage::fromHexFile(const IntelHexFile &file)
{
    FirmwareImage image;
    if (!file.isValid()) {
        image.fail(Error::InvalidFile, file.errorString());
        return image;
    }

    // One buffer serves every block: the four records overwrite bytes 0-63, and bytes 64-67 are
    // rewritten for each block, so nothing carries over.
    QByteArray block(BlockSize, '\0');
    int gathered = 0;
    quint32 firstAddress = 0;
    quint16 imageSum = 0;
    bool haveBlockAt800 = false;
    QSet<quint32> blockAddresses;

    const QList<IntelHexFile::Record> &records = file.records();
    qsizetype index = 0;
    bool imageEnded = false;
    quint32 imageEndAddress = 0;
    // index outlives the loop, so the scan after an image end resumes past the record that ended
    // it.
    for (; index < records.size(); ++index) {
        const IntelHexFile::Record &record = records.at(index);
        if (record.type != IntelHexFile::Data)
            continue;
        const quint32 address = record.absoluteAddress;
        const int count = int(record.data.size());
        // Data beyond the second 64 KB (configuration, EEPROM) ends the image.
        if (((address >> 16) & 0xFF) > 1) {
            imageEnded = true;
            imageEndAddress = address;
            ++index;
            break;
        }
        // Only 16-byte records that start inside the window pass; data wholly outside it, such as
        // data below 0x800, is skipped.
        if (count != RecordSize || address < WindowStart || address >= WindowEnd) {
            if (!touchesWindow(address, count))
                continue;
            // A wrong-sized record that starts inside the window is one error; any other record
            // that touches the window starts outside it and reaches in.
            if (address >= WindowStart && address < WindowEnd && count != RecordSize) {
                image.fail(Error::RecordNotSixteen,
                           QStringLiteral("the data record at address %1 holds %2 bytes; only records of %3 bytes "
                                          "are sent")
                               .arg(hexAddress(address))
                               .arg(count)
                               .arg(RecordSize));
            } else {
                image.fail(Error::RecordCrossesEdge,
                           QStringLiteral("the data record at address %1 lies partly outside the firmware area "
                                          "%2 to %3")
                               .arg(hexAddress(address), hexAddress(WindowStart), hexAddress(WindowEnd - 1)));
            }
            return image;
        }
        if (gathered == 0) {
            firstAddress = address;
            // The block must start on a 64-byte boundary, as packing by position assumes.
            if (address % BlockDataSize != 0) {
                image.fail(Error::BlockNotAligned,
                           QStringLiteral("the data at address %1 does not start a %2-byte block")
                               .arg(hexAddress(address))
                               .arg(BlockDataSize));
                return image;
            }
        } else if (address != firstAddress + quint32(gathered)) {
            image.fail(Error::RecordNotContiguous,
                       QStringLiteral("the data record at address %1 does not follow the one before it "
                                      "(the block at %2 needs address %3 next)")
                           .arg(hexAddress(address), hexAddress(firstAddress), hexAddress(firstAddress + gathered)));
            return image;
        }
        block.replace(gathered, RecordSize, record.data);
        gathered += RecordSize;
        if (gathered < BlockDataSize)
            continue;

        // A complete block. Its address comes from its fourth record.
        gathered = 0;
        // The fourth record starts 48 bytes into the block. The block is 64-byte aligned, so
        // adding 48 never carries into bit 8, and bits 8-23 of address equal those of
        // blockAddress.
        const quint32 blockAddress = address - 48;
        block[64] = char(blockAddress & 0xFF);
        block[65] = char((address >> 8) & 0xFF);
        block[66] = char((address >> 16) & 0xFF);
        if (blockAddresses.contains(blockAddress)) {
            image.fail(Error::BlockRepeated,
                       QStringLiteral("the data at address %1 appears more than once").arg(hexAddress(blockAddress)));
            return image;
        }
        blockAddresses.insert(blockAddress);

        int firstWord = 0;
        if (blockAddress == WindowStart) {
            // Big-endian: byte 0 is the high half of the word.
            image.m_fileChecksumWord = quint16(byteAt(block, 0) << 8 | byteAt(block, 1));
            if (image.m_fileChecksumWord == 0) {
                // The computed word follows in the final block.
                block[0] = char(ChecksumPlaceholder);
                // Word 0 is left out of the sum because byte 0 now holds the placeholder and not
                // image data.
                firstWord = 1;
            }
        }
        // Sums big-endian 16-bit words, wrapping modulo 65536; a nonzero word taken from the file
        // is included.
        for (int word = firstWord; word < BlockDataSize / 2; ++word)
            imageSum = quint16(imageSum + (byteAt(block, 2 * word) << 8 | byteAt(block, 2 * word + 1)));
        if (blockAddress == WindowStart) {
            image.m_finalBlock.address = blockAddress;
            // Copied before byte 67 is set; the final block gets its own byte 66 and check byte at
            // the end.
            image.m_finalBlock.bytes = block;
            haveBlockAt800 = true;
        }
        block[67] = char(blockChecksum(block, 67));
        image.m_blocks.append({blockAddress, block});
    }

    // This is also reached when the image ends in the middle of a block.
    if (gathered != 0) {
        image.fail(Error::BlockIncomplete,
                   QStringLiteral("the block at address %1 holds only %2 of its %3 bytes")
                       .arg(hexAddress(firstAddress))
                       .arg(gathered)
                       .arg(BlockDataSize));
        return image;
    }
    if (imageEnded) {
        for (; index < records.size(); ++index) {
            const IntelHexFile::Record &record = records.at(index);
            // Only window data is refused after the end; other data, such as higher configuration
            // records, may follow.
            if (record.type == IntelHexFile::Data && touchesWindow(record.absoluteAddress, int(record.data.size()))) {
                image.fail(Error::DataAfterImageEnd,
                           QStringLiteral("the data at address %1 follows the data at %2, which ends the image")
                               .arg(hexAddress(record.absoluteAddress), hexAddress(imageEndAddress)));
                return image;
            }
        }
    }
    if (!haveBlockAt800) {
        image.fail(Error::NoBlockAt800, QStringLiteral("the file holds no data at address %1").arg(hexAddress(WindowStart)));
        return image;
    }

    image.m_checksumWord = image.m_fileChecksumWord;
    if (image.m_fileChecksumWord == 0) {
        // 65536 - 0 would wrap to 0, the word that means "computed", so a zero sum cannot be
        // encoded.
        if (imageSum == 0) {
            image.fail(Error::ChecksumError, QStringLiteral("ZEV checksum error"));
            return image;
        }
        // Example: a sum of 0x1234 gives 0xEDCC, and 0x1234 + 0xEDCC = 0x10000, a multiple of
        // 65536.
        image.m_checksumWord = quint16(65536 - imageSum);
        image.m_finalBlock.bytes[0] = char(image.m_checksumWord >> 8);
        image.m_finalBlock.bytes[1] = char(image.m_checksumWord & 0xFF);
    }
    // Replaces bits 16-23 of 0x800, which are 0, with the mark; the check byte is then recomputed
    // over the changed bytes.
    image.m_finalBlock.bytes[66] = char(FinalBlockMark);
    image.m_finalBlock.bytes[67] = char(blockChecksum(image.m_finalBlock.bytes, 67));
    return image;
}
