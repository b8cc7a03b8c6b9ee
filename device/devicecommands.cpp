/*
 * Builds the device's command texts from their parts. hexDigit and pair give the digit and byte
 * forms that the EEPROM commands and the reply readers share. checkByte makes each EEPROM
 * command's page, address, count and data bytes sum to zero modulo 256.
 */
#include "device/devicecommands.h"

#include "foundation/globals.h"

namespace DeviceCommands {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray pair(unsigned value)
{
    // Masks to the low byte first, so Hex2 only ever gets 0 to 255.
    return Globals::Hex2(value & 0xFF).toLatin1();
}

} // namespace

const QList<QByteArray> &statusQueries()
{
    static const QList<QByteArray> queries = {
        BandQuery, FaultQuery, ModeQuery, PowerSwrQuery, TemperatureQuery, VoltageCurrentQuery,
    };
    return queries;
}

bool isBandNumber(int band)
{
    return band >= FirstBand && band <= LastBand;
}

QByteArray selectBand(int band)
{
    if (!isBandNumber(band))
        return {};
    // Band 3 gives "^BN03;": the number is padded to two digits.
    return "^BN" + QByteArray::number(band).rightJustified(2, '0') + ';';
}

QByteArray setOperate(bool operate)
{
    return operate ? QByteArrayLiteral("^OS1;^OS;") : QByteArrayLiteral("^OS0;^OS;");
}

const QList<int> &probeRateCodes()
{
    static const QList<int> codes = {12, 10, 8, 6};
    return codes;
}

int baudRateForCode(int rateCode)
{
    switch (rateCode) {
    case 12:
        return 38400;
    case 10:
        return 19200;
    case 8:
        return 9600;
    case 6:
        return 4800;
    default:
        return 0;
    }
}

quint8 checkByte(unsigned sum)
{
    // The outer modulo gives check 0, not 256, when the sum is already a multiple of 256. For page
    // 0, address 0x50 and count 8 the sum is 88 and the check 168, and 88 + 168 = 256.
    return quint8((256 - sum % 256) % 256);
}

QByteArray eepromRead(quint8 page, quint8 address, quint8 count)
{
    const quint8 check = checkByte(unsigned(page) + address + count);
    return "^ER" + pair(page) + pair(address) + pair(count) + pair(check) + ';';
}

QByteArray eepromWrite(quint8 page, quint8 address, quint8 count, const QByteArray &data)
{
    if (data.size() < count)
        return {};
    unsigned sum = unsigned(page) + address + count;
    // Each byte is taken as 0 to 255 before it is added, so bytes above 0x7F do not lower the sum.
    for (int i = 0; i < count; ++i)
        sum += quint8(data.at(i));
    return "^EW" + pair(page) + pair(address) + pair(count) + toHexPairs(data, count) + pair(checkByte(sum)) + ';';
}

QByteArray toHexPairs(const QByteArray &data, int count)
{
    // A negative count gives no digits.
    const int n = qBound(0, count, int(data.size()));
    return data.left(n).toHex().toUpper();
}

int hexPairValue(const QByteArray &text, int pos)
{
    if (pos < 0 || pos >= text.size())
        return 0;
    const int high = hexDigit(text.at(pos));
    if (high < 0)
        return 0;
    const int low = pos + 1 < text.size() ? hexDigit(text.at(pos + 1)) : -1;
    // "7G" reads 7, "G7" reads 0, and a lone final digit "A" reads 10.
    return low < 0 ? high : high * 16 + low;
}

bool isHexPair(const QByteArray &text, int pos)
{
    return pos >= 0 && pos + 1 < text.size() && hexDigit(text.at(pos)) >= 0 && hexDigit(text.at(pos + 1)) >= 0;
}

} // namespace DeviceCommands
