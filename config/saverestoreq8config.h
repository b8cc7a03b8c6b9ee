#pragma once

#include "device/eepromcommands.h"

#include <QByteArray>
#include <QString>

// The configuration file with its save and restore, built on the device's
// EEPROM command layer (device/eepromcommands.h), which shares this name.
namespace SaveRestoreQ8Config {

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
