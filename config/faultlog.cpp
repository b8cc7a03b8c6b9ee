/*
 * Turns a 1024-byte EEPROM image into the device's fault log and reads that image from the device.
 * readFromDevice gathers the image in 32 reads of 32 bytes and hands it back only when every read
 * succeeded. decode then checks the size and the ring index, walks the slots newest first with
 * walkOrder and keeps each slot whose fault byte is not 0xFF. The Entry methods format one entry's
 * fields for the list and the file, taking names from the Globals tables.
 */
#include "config/faultlog.h"

#include "device/eepromcommands.h"
#include "foundation/globals.h"

namespace {

// arg only pads, so 4 gives "04" while 123 stays "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FaultLog::Entry::timeText() const
{
    // Width 8 holds the 24-bit maximum 16777215; 12345 gives "00012345".
    return QStringLiteral("%1").arg(time, 8, 10, QLatin1Char('0'));
}

QString FaultLog::Entry::codeText() const
{
    // FaultCodes holds two strings per code, the short name at 2 x code and the description at 2 x
    // code + 1; code 4 reads index 8. A missing index gives an empty name, leaving "04 ".
    return twoDigits(code()) + QLatin1Char(' ') + Globals::FaultCodes.value(2 * code());
}

// bandIndex is the high nibble, 0 to 15; an index past the table's end gets the four-character
// placeholder.
QString FaultLog::Entry::bandText() const
{
    // The file's columns rely on four characters.
    return Globals::FaultBands.value(bandIndex(), QStringLiteral("  --"));
}

QString FaultLog::Entry::dataText() const
{
    // b5 comes first: data5 0x12 and data4 0x34 give "1234".
    return Globals::Hex2(data5) + Globals::Hex2(data4);
}

QString FaultLog::Entry::description() const
{
    return Globals::FaultCodes.value(2 * code() + 1);
}

bool FaultLog::Entry::operator==(const Entry &other) const
{
    // code and band come from faultByte, so comparing the stored bytes covers them.
    return slot == other.slot && time == other.time && faultByte == other.faultByte && data4 == other.data4
        && data5 == other.data5;
}

bool FaultLog::operator==(const FaultLog &other) const
{
    // m_errorString is not compared; logs that failed with the same Error are equal even if their
    // texts differ.
    return m_eeprom == other.m_eeprom && m_ringIndex == other.m_ringIndex && m_entries == other.m_entries
        && m_error == other.m_error;
}

QList<int> FaultLog::walkOrder(int ringIndex)
{
    QList<int> order;
    // Both 0 and 128 are accepted and name slot 127 as the newest.
    if (ringIndex < 0 || ringIndex > kSlotCount)
        return order;
    const int newest = (ringIndex == 0 ? kSlotCount : ringIndex) - 1;
    order.reserve(kSlotCount);
    for (int step = 0; step < kSlotCount; ++step)
        order.append((newest - step + kSlotCount) % kSlotCount);
    return order;
}

bool FaultLog::decode(const QByteArray &eeprom)
{
    *this = FaultLog();
    m_eeprom = eeprom;
    if (eeprom.size() != kEepromSize) {
        m_error = Error::WrongSize;
        m_errorString = QStringLiteral("The EEPROM image holds %1 bytes instead of %2.").arg(eeprom.size()).arg(kEepromSize);
        return false;
    }
    m_ringIndex = quint8(eeprom.at(kRingIndexAddress));
    if (m_ringIndex > kSlotCount) {
        // An erased EEPROM holds 0xFF here: no slot can be called the newest.
        m_error = Error::BadRingIndex;
        m_errorString = QStringLiteral("The fault log index 0x%1 lies outside the ring of %2 entries "
                                       "(0x00 to 0x80), so the fault log cannot be listed.")
                            .arg(Globals::Hex2(m_ringIndex))
                            .arg(kSlotCount);
        return false;
    }
    const QList<int> order = walkOrder(m_ringIndex);
    for (int slot : order) {
        // Slot 42 sits at 0x100 + 6 x 42 = 0x1FC.
        const int at = kFirstEntryAddress + kEntrySize * slot;
        Entry entry;
        entry.slot = slot;
        entry.faultByte = quint8(eeprom.at(at + 3));
        // An empty slot is skipped before its other bytes are read.
        if (entry.faultByte == kEmptySlot)
            continue;
        // Least significant byte first: bytes 0x39, 0x30, 0x00 give 12345.
        entry.time = quint32(quint8(eeprom.at(at))) | quint32(quint8(eeprom.at(at + 1))) << 8
            | quint32(quint8(eeprom.at(at + 2))) << 16;
        entry.data4 = quint8(eeprom.at(at + 4));
        entry.data5 = quint8(eeprom.at(at + 5));
        m_entries.append(entry);
    }
    return true;
}

bool FaultLog::readFromDevice(QByteArray *eeprom, QString *errorText, const std::function<void(int)> &progress)
{
    QByteArray image;
    image.reserve(kEepromSize);
    // Eight reads fill a 256-byte page: read 9 is page 1, address 0x20; read 31 is page 3, address
    // 0xE0.
    for (int read = 0; read < kReadCount; ++read) {
        const auto page = quint8(read / 8);
        const auto address = quint8(kReadSize * (read % 8));
        QByteArray data;
        QString error;
        // A missing or bad reply ends the reading: appending less than the
        // 32 bytes would move every later byte to another address.
        if (!SaveRestoreQ8Config::ReadEeprom(page, address, kReadSize, &data, &error) || data.size() != kReadSize) {
            if (errorText) {
                *errorText = error.isEmpty() ? QStringLiteral("Reading EEPROM page %1, address 0x%2 gave %3 bytes instead of %4.")
                                                   .arg(page)
                                                   .arg(Globals::Hex2(address))
                                                   .arg(data.size())
                                                   .arg(kReadSize)
                                             : error;
            }
            return false;
        }
        image.append(data);
        if (progress)
            progress(read + 1);
    }
    // The caller's buffer is written only after all 32 reads succeeded.
    if (eeprom)
        *eeprom = image;
    return true;
}
