#pragma once

#include "config/faultlog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One ".ZEVFaultTable" file: a plain record of the device's whole EEPROM and
// of its decoded fault log, for the user to keep or pass on. Nothing reads
// it back. Every line ends with CR LF:
//
//   *ZEV Fault Table saved on 2024-03-05 at 07:08:09
//   ZEV Utility Version = Quorvane ZEV Utility Version 1.18.8.20
//   ZEV Firmware Version = 01.34
//   ZEV Serial Number = 01234              (only when the number was read)
//   :20000000<64 hex digits>E0             32 Intel HEX data records, the
//   ...                                    load address = EEPROM address
//   :00000001FF                            the end record
//   FAULT 2A 01FC 00012345 04 HI TEMP    160  1234
//   ...                                    one line per logged fault,
//                                          newest first
class FaultTableFile
{
public:
    // When the file was saved (whole seconds of local time).
    QDateTime savedAt;
    // The program's version (written after "Quorvane ZEV Utility Version ").
    QString utilityVersion;
    QString firmwareVersion;
    bool hasSerialNumber = false;
    qint64 serialNumber = 0;
    // The whole EEPROM, FaultLog::kEepromSize bytes.
    QByteArray eeprom;

    bool operator==(const FaultTableFile &other) const;
    bool operator!=(const FaultTableFile &other) const { return !(*this == other); }

    // The file's bytes. Empty, with the reason, unless the EEPROM image is
    // complete: records built from a short image would carry valid check
    // bytes over wrong data. A ring index outside the ring leaves out the
    // fault lines (the records still hold every byte).
    QByteArray toBytes(QString *errorText = nullptr) const;

    // The lines, without their CR LF. The version and serial-number lines
    // are those of the configuration file (ConfigFile).
    static QByteArray creationLine(const QDateTime &when);
    // Data record n (0 to 31) of the EEPROM: 32 bytes from address 32 x n.
    static QByteArray dataRecord(int record, const QByteArray &eeprom);
    static QByteArray endRecord();
    static QByteArray faultLine(const FaultLog::Entry &entry);

    // A value as four upper-case hexadecimal digits: 0x1FC -> "01FC".
    static QString Hex4(int value);

    // "SN01234.20240305T070809.ZEVFaultTable", or without the "SN" part when
    // the serial number was not read.
    static QString suggestedFileName(const QDateTime &when, bool hasSerialNumber, qint64 serialNumber);
};
