#pragma once

#include <QByteArray>
#include <QString>

// The device's EEPROM command layer. It carries the name of the
// configuration module (config/saverestoreq8config.h) whose save and
// restore are built on it; it sits with the device protocol because the
// device's sensing reads the serial number through it too.
namespace SaveRestoreQ8Config {

// Every sender here refuses while the device is locked out as another model
// (DeviceLink::deviceVerified()). The exchanges let the event loop run
// between their looks (user input stays queued); the status poll must not
// run meanwhile.
//
// "^ER" page address count check ";" (12 characters); the check byte makes
// page + address + count + check = 0 modulo 256.
QByteArray FormatERCommand(quint8 page, quint8 address, quint8 count);
// "^EW" page address count data... check ";" over data[0 .. count - 1];
// empty when data holds fewer than count bytes.
QByteArray FormatEWCommand(quint8 page, quint8 address, quint8 count, const QByteArray &data);
// Two upper-case hexadecimal digits for each of data[0 .. count - 1].
QByteArray ByteArrayToHex(const QByteArray &data, int count);
// One command-and-reply exchange on the device's port: flushes, writes and
// returns everything received once it ends with ';' (about half a second
// at most); the empty text after a time-out or a failed write.
QByteArray SendCommandGetResponse(const QByteArray &command);
// Whether reply is a good answer to the read command for page/count/address
// (note the order: count before address): the command has 12 characters,
// the reply 12 + 2 x count, the first 8 characters agree (letter case
// ignored) and page + address + count + data bytes + check = 0 modulo 256.
bool ParseResponse(quint8 page, quint8 count, quint8 address, const QByteArray &command, const QByteArray &reply);
// True for page 0, addresses 0x00 to 0xDF: what a restore may write.
bool IsValidAddress(quint8 page, quint8 address);
// In the state "Main", reads the serial number (page 0, 0xE0 low byte, 0xE1
// high byte) into Globals::m_SerialNumber. False, with the number known so
// far kept, when the state is not "Main" or the read fails.
bool GetSerialNumber();
// "^rpm;": restarts the device. Nothing is read back; false with a reason
// when it could not be sent.
bool ResetMcu(QString *errorText = nullptr);
// "Q80;AI0;" in one write: leaves the hidden command set. Nothing is read
// back; false with a reason when it could not be sent.
bool LeaveHiddenCommandMode(QString *errorText = nullptr);

// Checked read: count bytes from page/address into data. False with a
// reason when the device did not answer in time or the reply failed its
// check (length, echo, check byte, hexadecimal digits); data is then not
// touched.
bool ReadEeprom(quint8 page, quint8 address, quint8 count, QByteArray *data, QString *errorText);
// Confirmed write of 1 to 255 bytes at page/address: sends "^EW", then
// reads the bytes back. True only when the EEPROM holds data afterwards;
// false with a reason otherwise (refused, ignored, no answer, unreadable).
bool WriteEeprom(quint8 page, quint8 address, const QByteArray &data, QString *errorText);

} // namespace SaveRestoreQ8Config
