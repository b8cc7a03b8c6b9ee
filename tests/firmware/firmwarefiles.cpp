/*
 * Builds test firmware: repeatable pseudo-random bytes, data carrying a checksum word in its first
 * two bytes, and the checksum word the device should end with. It also builds Intel HEX records
 * and whole files, and provides a file writer that reports any short write.
 */
#include "firmwarefiles.h"

#include <QFile>

namespace FirmwareFiles {

QByteArray pattern(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    // The seed is scrambled once, then each byte takes bits 16 to 23 of a linear congruential
    // step, so equal seeds always give equal bytes.
    quint32 state = seed * 2654435761u + 12345u;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 16);
    }
    return bytes;
}

QByteArray firmwareData(int size, quint16 checksumWord, quint32 seed)
{
    QByteArray data = pattern(size, seed);
    // The word is stored big-endian, which needs size to be at least 2.
    data[0] = char(checksumWord >> 8);
    data[1] = char(checksumWord & 0xFF);
    return data;
}

quint16 expectedChecksumWord(const QByteArray &data)
{
    const quint32 given = quint32(quint8(data.at(0))) << 8 | quint8(data.at(1));
    if (given != 0)
        return quint16(given);
    // Only whole 64-byte blocks count. For example, 100 bytes give sent = 64, so the words at 2 to
    // 62 are summed; a sum of 0x1234 modulo 65536 gives 0xEDCC, and a sum of 0 gives 0.
    const int sent = int(data.size()) / 64 * 64;
    quint32 sum = 0;
    for (int i = 2; i < sent; i += 2)
        sum += quint32(quint8(data.at(i))) << 8 | quint8(data.at(i + 1));
    return quint16((0x10000 - sum % 0x10000) % 0x10000);
}

QByteArray record(quint8 type, quint16 address, const QByteArray &data, const QByteArray &lineEnd)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char c : std::as_const(bytes))
        sum = quint8(sum + quint8(c));
    // The checksum is the two's complement of the byte sum: the end record 00 00 00 01 sums to 1
    // and gets FF.
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + lineEnd;
}

QByteArray hexText(const QList<Segment> &segments, int recordSize, const QByteArray &lineEnd, bool endRecord)
{
    QByteArray text;
    qint64 upper = -1;
    for (const Segment &segment : segments) {
        for (int offset = 0; offset < segment.data.size(); offset += recordSize) {
            const quint32 address = segment.address + quint32(offset);
            // upper starts at -1 so the first data record always gets an extended address record;
            // address 0x800 gives upper 0, written as the two bytes 00 00.
            if (qint64(address >> 16) != upper) {
                upper = address >> 16;
                text += record(0x04, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')),
                               lineEnd);
            }
            text += record(0x00, quint16(address & 0xFFFF), segment.data.mid(offset, recordSize), lineEnd);
        }
    }
    if (endRecord)
        text += record(0x01, 0, QByteArray(), lineEnd);
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

} // namespace FirmwareFiles
