#pragma once

#include <QByteArray>
#include <QString>

// The device's EEPROM command layer, and the configuration file with its
// save and restore, which are built on it.
namespace SaveRestoreQ8Config {

// ---- EEPROM command layer ----
// "^ER" page address count check ";" (12 characters).
QByteArray FormatERCommand(quint8 page, quint8 address, quint8 count);
// "^EW" page address count data... check ";".
QByteArray FormatEWCommand(quint8 page, quint8 address, quint8 count, const QByteArray &data);
// Two upper-case hexadecimal digits for each of data[0 .. count - 1].
QByteArray ByteArrayToHex(const QByteArray &data, int count);
// One command-and-reply exchange on the main window's port; the empty
// text after a time-out.
QByteArray SendCommandGetResponse(const QByteArray &command);
// Whether reply is a good answer to the read command for page/count/address.
bool ParseResponse(quint8 page, quint8 count, quint8 address, const QByteArray &command, const QByteArray &reply);
// True for page 0, addresses 0x00 to 0xDF: what a restore may write.
bool IsValidAddress(quint8 page, quint8 address);
// Reads the serial number into Globals::m_SerialNumber.
bool GetSerialNumber();
// "^rpm;": restarts the device.
void ResetMcu();
// "Q80;AI0;": leaves the hidden command set.
void LeaveHiddenCommandMode();

// Checked read: count bytes from page/address into data. False with a
// reason when the device did not answer or the reply failed its check.
bool ReadEeprom(quint8 page, quint8 address, quint8 count, QByteArray *data, QString *errorText);
// Write that reports whether the device accepted it.
bool WriteEeprom(quint8 page, quint8 address, const QByteArray &data, QString *errorText);

// ---- configuration file, save and restore ----
// Asks for a file and saves the device's configuration (EEPROM page 0,
// 0x00 to 0xDF) to it as a ".ZEVConfig" file. True when the file was
// written; a failed save leaves any earlier file of that name untouched.
bool Save();
// Asks for a ".ZEVConfig" file, checks it whole, writes its image into the
// device, reads it back and restarts the device. True only when the device
// holds the file's configuration.
bool Restore();
// Advances Globals::m_dwCrc32 over text, the running CRC-32 of a file's
// lines (line ends are not fed).
void CalcCrc32(const QByteArray &text);
// "SN" + serial number (five digits) + "." + yyyyMMdd + "T" + hhmmss +
// ".ZEVConfig"; without the "SN" part unless the device runs its main
// firmware and its serial number reads back.
QString CreateTimeStampedFilename();

} // namespace SaveRestoreQ8Config
