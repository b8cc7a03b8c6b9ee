#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Firmware files for the loader's tests and benchmark.
namespace FirmwareFiles {

struct Segment
{
    quint32 address = 0;
    QByteArray data;
};

// size bytes of repeatable pseudo-random data.
QByteArray pattern(int size, quint32 seed = 1);

// Firmware data for address 0x800 upwards: size bytes (a multiple of 64)
// whose first two bytes are the checksum word.
QByteArray firmwareData(int size, quint16 checksumWord, quint32 seed = 1);

// The checksum word the device must end up with for data loaded at 0x800
// (only whole 64-byte blocks are sent): the word the data carries in its
// first two bytes, or, when that is 0, the word that makes the big-endian
// 16-bit words of the sent image add up to a multiple of 65536. Worked out
// here from the data alone, apart from the loader's own arithmetic.
quint16 expectedChecksumWord(const QByteArray &data);

// Intel HEX text for the segments: an extended linear address record
// before the first data record and wherever the upper 16 address bits
// change, data records of up to recordSize bytes, and the end-of-file
// record unless endRecord is false.
QByteArray hexText(const QList<Segment> &segments, int recordSize = 16, const QByteArray &lineEnd = "\r\n",
                   bool endRecord = true);

// One record as text with its line end.
QByteArray record(quint8 type, quint16 address, const QByteArray &data, const QByteArray &lineEnd = "\r\n");

bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace FirmwareFiles
