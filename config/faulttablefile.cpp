/*
 * Builds the bytes of a fault-table text file from an EEPROM image and a few version fields.
 * toBytes writes the header lines, then the image as 32 Intel HEX data records and the end record,
 * then one FAULT line per entry of a FaultLog decoded from that same image. The static builders
 * each make one line without its end; the lambda in toBytes adds CR LF to each.
 */
#include "config/faulttablefile.h"

#include "config/configfile.h"
#include "foundation/globals.h"

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
// Fits the two-digit code, a blank and a name of up to ten characters; leftJustified does not cut,
// so a longer name pushes the band column right.
constexpr int kCodeColumnWidth = 13;

QByteArray padded(const QString &digits, int width)
{
    // Zeros are added on the left and a longer string is kept whole: 1234 at width 5 gives
    // "01234".
    return digits.rightJustified(width, QLatin1Char('0')).toLatin1();
}

} // namespace

bool FaultTableFile::operator==(const FaultTableFile &other) const
{
    return savedAt == other.savedAt && utilityVersion == other.utilityVersion
        && firmwareVersion == other.firmwareVersion && hasSerialNumber == other.hasSerialNumber
        && serialNumber == other.serialNumber && eeprom == other.eeprom;
}

QByteArray FaultTableFile::creationLine(const QDateTime &when)
{
    return QByteArrayLiteral("*ZEV Fault Table saved on ")
        + when.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + QByteArrayLiteral(" at ")
        + when.toString(QStringLiteral("HH:mm:ss")).toLatin1();
}

QByteArray FaultTableFile::dataRecord(int record, const QByteArray &eeprom)
{
    // Record 9 starts at byte 288 = 0x120, which is page 1, address 0x20.
    const int start = FaultLog::kReadSize * record;
    const QByteArray data = eeprom.mid(start, FaultLog::kReadSize);
    // The 16-bit load address is the EEPROM address: page, then address.
    const int page = start / 256;
    const int address = start % 256;
    // The Intel HEX check sums the count, both address bytes, the record type 00 and every data
    // byte.
    unsigned sum = unsigned(data.size()) + unsigned(page) + unsigned(address);
    for (char byte : data)
        sum += quint8(byte);
    // Two's complement of the low byte; the outer modulo turns 0x100 into 00. For an all-zero
    // record 0 the sum is 0x20, giving 0xE0.
    const unsigned check = (0x100 - sum % 256) % 256;
    return QByteArrayLiteral(":") + Globals::Hex2(data.size()).toLatin1() + Globals::Hex2(page).toLatin1()
        + Globals::Hex2(address).toLatin1() + QByteArrayLiteral("00") + data.toHex().toUpper()
        + Globals::Hex2(check).toLatin1();
}

QByteArray FaultTableFile::endRecord()
{
    // Zero length, address 0000, type 01 (end of file), check FF.
    return QByteArrayLiteral(":00000001FF");
}

QByteArray FaultTableFile::faultLine(const FaultLog::Entry &entry)
{
    // Slot 42 gives "FAULT 2A 01FC ", then time, the padded code column, the four-character band,
    // two blanks and the data.
    return QByteArrayLiteral("FAULT ") + Globals::Hex2(entry.slot).toLatin1() + ' ' + Hex4(entry.address()).toLatin1()
        + ' ' + entry.timeText().toLatin1() + ' '
        + entry.codeText().leftJustified(kCodeColumnWidth, QLatin1Char(' ')).toLatin1() + entry.bandText().toLatin1()
        + QByteArrayLiteral("  ") + entry.dataText().toLatin1();
}

QString FaultTableFile::Hex4(int value)
{
    // rightJustified does not cut, so values above 0xFFFF give more than four digits.
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString FaultTableFile::suggestedFileName(const QDateTime &when, bool hasSerialNumber, qint64 serialNumber)
{
    QString name;
    // Serial 1234 gives the prefix "SN01234.".
    if (hasSerialNumber)
        name = QStringLiteral("SN") + QString::fromLatin1(padded(QString::number(serialNumber), 5)) + QLatin1Char('.');
    return name + when.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QStringLiteral(".ZEVFaultTable");
}

QByteArray FaultTableFile::toBytes(QString *errorText) const
{
    // Checked first so that no record is built from a short image.
    if (eeprom.size() != FaultLog::kEepromSize) {
        if (errorText) {
            *errorText = QStringLiteral("The EEPROM image holds %1 bytes instead of %2; the fault table is not saved.")
                             .arg(eeprom.size())
                             .arg(FaultLog::kEepromSize);
        }
        return QByteArray();
    }
    QByteArray out;
    const auto line = [&out](const QByteArray &text) { out += text + kLineEnd; };
    line(creationLine(savedAt));
    line(ConfigFile::utilityVersionLine(utilityVersion));
    line(ConfigFile::firmwareVersionLine(firmwareVersion));
    if (hasSerialNumber)
        line(ConfigFile::serialNumberLine(serialNumber));
    for (int record = 0; record < FaultLog::kReadCount; ++record)
        line(dataRecord(record, eeprom));
    line(endRecord());
    // decode's result is ignored: with a ring index outside the ring, entries() is empty and the
    // file simply has no FAULT lines.
    FaultLog log;
    log.decode(eeprom);
    for (const FaultLog::Entry &entry : log.entries())
        line(faultLine(entry));
    return out;
}
