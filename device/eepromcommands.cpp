// The EEPROM command layer of SaveRestoreQ8Config: the "^ER" and "^EW"
// commands with their check bytes, one exchange with the device, the reply
// check, the serial number, the restart and leaving the hidden command set.
#include "device/eepromcommands.h"

#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/serialexchange.h"
#include "foundation/globals.h"

#include <chrono>

using namespace std::chrono_literals;

namespace SaveRestoreQ8Config {

namespace {

// A first look after 10 ms, then up to 101 looks 5 ms apart.
constexpr std::chrono::milliseconds kReplyTimeout = 10ms + 101 * 5ms;

constexpr quint8 kSerialPage = 0;
constexpr quint8 kSerialAddress = 0xE0;
constexpr quint8 kSerialCount = 2;

// Sent after the first configuration save, and unchanged ever after.
QByteArray m_strOriginalQ8;
QByteArray m_strOriginalAutoInfo;

bool sendWithoutReply(const QByteArray &command, QString *errorText)
{
    if (!DeviceLink::deviceVerified()) {
        if (errorText)
            *errorText = DeviceLink::lockedOutText();
        return false;
    }
    SerialExchange exchange(DeviceLink::port());
    return exchange.write(command, errorText);
}

// The exchange behind SendCommandGetResponse, with the reason of a failure.
SerialExchange::Reply exchangeCommand(const QByteArray &command)
{
    if (!DeviceLink::deviceVerified()) {
        SerialExchange::Reply refused;
        refused.writeFailed = true;
        refused.errorText = DeviceLink::lockedOutText();
        return refused;
    }
    SerialExchange exchange(DeviceLink::port());
    // Timers and repaints go on while the layer waits; the data-available
    // handler leaves the port alone while the exchange lives.
    exchange.letEventsRun(true);
    exchange.flushInput();
    return exchange.query(command, kReplyTimeout, [](const QByteArray &data) { return data.endsWith(';'); });
}

QString describe(quint8 page, quint8 address)
{
    return QStringLiteral("page %1, address 0x%2").arg(page).arg(Globals::Hex2(address));
}

} // namespace

QByteArray FormatERCommand(quint8 page, quint8 address, quint8 count)
{
    return DeviceCommands::eepromRead(page, address, count);
}

QByteArray FormatEWCommand(quint8 page, quint8 address, quint8 count, const QByteArray &data)
{
    return DeviceCommands::eepromWrite(page, address, count, data);
}

QByteArray ByteArrayToHex(const QByteArray &data, int count)
{
    return DeviceCommands::toHexPairs(data, count);
}

QByteArray SendCommandGetResponse(const QByteArray &command)
{
    const SerialExchange::Reply reply = exchangeCommand(command);
    return reply.ok() ? reply.data : QByteArray();
}

bool ParseResponse(quint8 page, quint8 count, quint8 address, const QByteArray &command, const QByteArray &reply)
{
    if (command.size() != 12 || reply.size() < 12)
        return false;
    if (command.left(8).toUpper() != reply.left(8).toUpper())
        return false;
    if (reply.size() != 12 + 2 * int(count))
        return false;
    const int check = DeviceCommands::hexPairValue(reply, int(reply.size()) - 3);
    unsigned sum = (unsigned(page) + address + count + unsigned(check)) % 256;
    for (int i = 0; i < count; ++i)
        sum = (sum + unsigned(DeviceCommands::hexPairValue(reply, 9 + 2 * i))) % 256;
    return sum == 0;
}

bool IsValidAddress(quint8 page, quint8 address)
{
    return page == 0 && address <= 0xDF;
}

bool GetSerialNumber()
{
    // A failed read keeps the serial number known so far.
    if (!Globals::isFirmwareStatus(QStringLiteral("Main")))
        return false;
    QByteArray data;
    if (!ReadEeprom(kSerialPage, kSerialAddress, kSerialCount, &data, nullptr))
        return false;
    Globals::m_SerialNumber = quint8(data.at(1)) * 256 + quint8(data.at(0));
    return true;
}

bool ResetMcu(QString *errorText)
{
    return sendWithoutReply(DeviceCommands::RestartDevice, errorText);
}

bool LeaveHiddenCommandMode(QString *errorText)
{
    if (m_strOriginalAutoInfo.isEmpty())
        m_strOriginalAutoInfo = DeviceCommands::AutoInformationOff;
    if (m_strOriginalQ8.isEmpty())
        m_strOriginalQ8 = DeviceCommands::LeaveHiddenCommands;
    return sendWithoutReply(m_strOriginalQ8 + m_strOriginalAutoInfo, errorText);
}

bool ReadEeprom(quint8 page, quint8 address, quint8 count, QByteArray *data, QString *errorText)
{
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    const QByteArray command = FormatERCommand(page, address, count);
    const SerialExchange::Reply reply = exchangeCommand(command);
    if (!reply.ok()) {
        return fail(QStringLiteral("Reading %1 bytes of EEPROM at %2 failed: %3")
                        .arg(count)
                        .arg(describe(page, address), reply.errorText));
    }
    // Every data pair must be hexadecimal: the sum alone lets a garbled
    // pair through as 0.
    bool hex = true;
    for (int i = 0; i < count && hex; ++i)
        hex = DeviceCommands::isHexPair(reply.data, 9 + 2 * i);
    if (!ParseResponse(page, count, address, command, reply.data) || !hex
        || !DeviceCommands::isHexPair(reply.data, int(reply.data.size()) - 3)) {
        return fail(QStringLiteral("Reading %1 bytes of EEPROM at %2 failed: the reply \"%3\" did not pass its check.")
                        .arg(count)
                        .arg(describe(page, address), QString::fromLatin1(reply.data)));
    }
    if (data) {
        QByteArray bytes;
        bytes.reserve(count);
        for (int i = 0; i < count; ++i)
            bytes.append(char(DeviceCommands::hexPairValue(reply.data, 9 + 2 * i)));
        *data = bytes;
    }
    return true;
}

bool WriteEeprom(quint8 page, quint8 address, const QByteArray &data, QString *errorText)
{
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (data.isEmpty() || data.size() > 255)
        return fail(QStringLiteral("An EEPROM write carries 1 to 255 bytes, not %1.").arg(data.size()));
    const quint8 count = quint8(data.size());
    const SerialExchange::Reply reply = exchangeCommand(FormatEWCommand(page, address, count, data));
    if (reply.writeFailed) {
        return fail(QStringLiteral("Writing %1 bytes of EEPROM at %2 failed: %3")
                        .arg(count)
                        .arg(describe(page, address), reply.errorText));
    }
    // The device's answer to a write says nothing reliable about what it
    // stored, so the bytes are read back: the write counts only when the
    // EEPROM now holds them.
    QByteArray stored;
    QString readError;
    if (!ReadEeprom(page, address, count, &stored, &readError)) {
        return fail(QStringLiteral("Writing %1 bytes of EEPROM at %2 could not be confirmed: %3")
                        .arg(count)
                        .arg(describe(page, address), readError));
    }
    if (stored != data) {
        const QString answer = reply.data.isEmpty() ? QStringLiteral("no answer")
                                                    : QStringLiteral("the answer \"%1\"").arg(QString::fromLatin1(reply.data));
        return fail(QStringLiteral("The device did not store the %1 bytes written to EEPROM at %2 (%3).")
                        .arg(count)
                        .arg(describe(page, address), answer));
    }
    return true;
}

} // namespace SaveRestoreQ8Config
