#pragma once

#include "firmware/intelhexfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The firmware blocks a HEX file turns into, built and checked in full
// before the device is touched.
//
// A block is 68 bytes: 64 bytes of the image, the block address in bytes
// 64 (bits 0-7), 65 (bits 8-15) and 66 (bits 16-23), and a check byte that
// makes all 68 bytes sum to a multiple of 256. Only the image window
// 0x800..0x1FD7F is sent, in blocks of four 16-byte data records in file
// order; a data record with more than 1 in address bits 16-23 ends the
// image. The first two bytes of the block at 0x800 are the image's checksum
// word: a zero word is computed here (so that the big-endian words of the
// image sum to a multiple of 65536) and sent in the final block, which is
// the block at 0x800 again with 2 in byte 66; meanwhile the block at 0x800
// goes out with 0xAA in byte 0.
//
// Packing four records by their position in the file is only right when
// they are contiguous and start on a 64-byte boundary, so anything else
// with data in the window is refused, as is a file whose image would be
// incomplete or has no block at 0x800: such a file would put data at wrong
// addresses or leave part of the image unsent.
class FirmwareImage
{
public:
    static constexpr quint32 WindowStart = 0x800;
    static constexpr quint32 WindowEnd = 0x1FD80; // first address not sent
    static constexpr int BlockSize = 68;
    static constexpr int BlockDataSize = 64;
    static constexpr int RecordSize = 16;
    static constexpr quint8 FinalBlockMark = 2;
    static constexpr quint8 ChecksumPlaceholder = 0xAA;

    struct Block
    {
        quint32 address = 0; // address of the block's first byte
        QByteArray bytes;    // all 68 bytes, check byte included

        bool operator==(const Block &other) const { return address == other.address && bytes == other.bytes; }
    };

    enum class Error {
        None,
        InvalidFile,        // the HEX file itself did not read
        RecordNotSixteen,   // a data record in the window that is not 16 bytes long
        RecordCrossesEdge,  // a data record partly inside the window
        BlockNotAligned,    // a block that does not start on a 64-byte boundary
        RecordNotContiguous,
        BlockIncomplete,    // fewer than four records left at the end
        BlockRepeated,
        DataAfterImageEnd,  // window data after the record that ends the image
        NoBlockAt800,
        ChecksumError,      // a zero checksum word and an image that sums to 0
    };

    FirmwareImage() = default;

    static FirmwareImage fromHexFile(const IntelHexFile &file);

    bool isValid() const { return m_error == Error::None; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // The ordinary blocks in the order they are sent, each with its check byte.
    const QList<Block> &blocks() const { return m_blocks; }
    const Block &finalBlock() const { return m_finalBlock; }
    // The checksum word as the file gives it (0: computed).
    quint16 fileChecksumWord() const { return m_fileChecksumWord; }
    // The word the final block carries.
    quint16 checksumWord() const { return m_checksumWord; }
    bool checksumComputed() const { return m_fileChecksumWord == 0; }

    // The check byte for the first count bytes of a block.
    static quint8 blockChecksum(const QByteArray &block, int count);

private:
    void fail(Error error, const QString &text);

    QList<Block> m_blocks;
    Block m_finalBlock;
    quint16 m_fileChecksumWord = 0;
    quint16 m_checksumWord = 0;
    Error m_error = Error::None;
    QString m_errorString;
};
