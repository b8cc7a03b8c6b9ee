#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The device's fault log as it stands in its 1 KB EEPROM: a ring of 128
// entries of 6 bytes from 0x100 (pages 1 to 3) and the ring index at 0x0FE.
// The index n says that the newest entry is in slot n - 1; 0 stands for 128.
//
// An entry: b0 b1 b2 a 24-bit time counter, least significant byte first;
// b3 the fault byte (low four bits the fault code, high four bits the band
// index; 0xFF marks an empty slot); b4 b5 two data bytes.
//
// The texts of codes and bands come from Globals::FaultCodes and
// Globals::FaultBands, which the main window builds at start-up.
class FaultLog
{
public:
    static constexpr int kEepromSize = 1024;
    static constexpr int kReadSize = 32;                      // bytes per EEPROM read
    static constexpr int kReadCount = kEepromSize / kReadSize; // 32 reads
    static constexpr int kSlotCount = 128;
    static constexpr int kEntrySize = 6;
    static constexpr int kRingIndexAddress = 0x0FE;
    static constexpr int kFirstEntryAddress = 0x100;
    static constexpr quint8 kEmptySlot = 0xFF;

    struct Entry
    {
        int slot = 0;
        quint32 time = 0;       // 0 to 16777215
        quint8 faultByte = 0;
        quint8 data4 = 0;       // b4
        quint8 data5 = 0;       // b5

        int code() const { return faultByte & 0x0F; }
        int bandIndex() const { return faultByte >> 4; }
        // EEPROM address of the entry: 0x100 + 6 x slot.
        int address() const { return kFirstEntryAddress + kEntrySize * slot; }

        // Eight decimal digits: "00012345".
        QString timeText() const;
        // The code in two decimal digits, a blank and the short name:
        // "04 HI TEMP"; "03 " for a code without a name.
        QString codeText() const;
        // Four characters: " 160", "  --".
        QString bandText() const;
        // b5 then b4 as four hexadecimal digits: "1234".
        QString dataText() const;
        QString description() const;

        bool operator==(const Entry &other) const;
        bool operator!=(const Entry &other) const { return !(*this == other); }
    };

    enum class Error {
        None,
        WrongSize,    // the image does not hold exactly 1024 bytes
        BadRingIndex, // the ring index lies outside 0 to 128
    };

    // Decodes a whole EEPROM image. False with error() and errorString()
    // when it cannot be listed; entries() is then empty.
    bool decode(const QByteArray &eeprom);

    const QByteArray &eeprom() const { return m_eeprom; }
    // The ring index as stored (0 to 255); -1 before a decode of a full image.
    int ringIndex() const { return m_ringIndex; }
    // The non-empty entries, newest first: slots n - 1 down to 0, then 127
    // down to n.
    const QList<Entry> &entries() const { return m_entries; }

    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    bool operator==(const FaultLog &other) const;
    bool operator!=(const FaultLog &other) const { return !(*this == other); }

    // The slots in the order of the walk for ring index n (0 taken as 128),
    // newest first; empty for an index outside the ring.
    static QList<int> walkOrder(int ringIndex);

    // Reads the whole EEPROM from the device through the checked EEPROM
    // layer, 32 bytes at a time, page 0 to 3. Stops at the first read that
    // fails: false with the reason (which names the page and address), and
    // eeprom untouched. progress, when given, is called after each good read
    // with the number of reads done.
    static bool readFromDevice(QByteArray *eeprom, QString *errorText,
                               const std::function<void(int)> &progress = {});

private:
    QByteArray m_eeprom;
    int m_ringIndex = -1;
    QList<Entry> m_entries;
    Error m_error = Error::None;
    QString m_errorString;
};
