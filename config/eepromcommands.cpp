// The EEPROM command layer of SaveRestoreQ8Config.
#include "config/saverestoreq8config.h"

#include "app/globals.h"

namespace SaveRestoreQ8Config {

namespace {
// The one reason ReadEeprom and WriteEeprom give, since both always return false;
// FaultLog::readFromDevice therefore stops at its first read and passes this text on.
const QString kNotAvailable = QStringLiteral("The EEPROM commands are not available in this version.");
}

QByteArray FormatERCommand(quint8, quint8, quint8) { return QByteArray(); }
QByteArray FormatEWCommand(quint8, quint8, quint8, const QByteArray &) { return QByteArray(); }
QByteArray ByteArrayToHex(const QByteArray &, int) { return QByteArray(); }
QByteArray SendCommandGetResponse(const QByteArray &) { return QByteArray(); }
bool ParseResponse(quint8, quint8, quint8, const QByteArray &, const QByteArray &) { return false; }
// Accepts page 0 only, addresses 0x00 to 0xDF: page 0 with 0xE0 is refused, as is every address on
// page 1.
bool IsValidAddress(quint8 page, quint8 address) { return page == 0 && address <= 0xDF; }
bool GetSerialNumber() { return false; }
void ResetMcu() {}
void LeaveHiddenCommandMode() {}

// The output buffer is left untouched and errorText is filled only when given, so callers must go
// by the false result, not by the buffer.
bool ReadEeprom(quint8, quint8, quint8, QByteArray *, QString *errorText)
{
    if (errorText)
        *errorText = kNotAvailable;
    return false;
}

bool WriteEeprom(quint8, quint8, const QByteArray &, QString *errorText)
{
    if (errorText)
        *errorText = kNotAvailable;
    return false;
}

} // namespace SaveRestoreQ8Config
