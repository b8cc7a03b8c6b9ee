#pragma once

#include <QByteArray>
#include <QList>

// The texts of the device's command set, and the builders of the commands
// that carry values. Every command is printable ASCII ending in ';'; the
// device answers in the same form and a reply's key is its first three
// characters. Senders write these texts exactly as they stand (the lower
// case of "^on0;" and "^rpm;" matters to the device).
namespace DeviceCommands {

// The six status queries, in the order the poll sends them.
constexpr char BandQuery[] = "^BN;";
constexpr char FaultQuery[] = "^FL;";
constexpr char ModeQuery[] = "^OS;";
constexpr char PowerSwrQuery[] = "^WS;";
constexpr char TemperatureQuery[] = "^TM;";
constexpr char VoltageCurrentQuery[] = "^VI;";
const QList<QByteArray> &statusQueries();

// Identification: the boot loader answers with a text that begins
// "ZEV900"; sibling models answer "I;", "QW8;" or "LUM900;".
constexpr char Identify[] = "I;";
// Firmware version: "^RVM" + two digits, one character, two digits + ";".
constexpr char ReadVersion[] = "^RVM;";
// Line-speed probe: two writes; any answer holding ';' proves the speed.
constexpr char ProbeFirst[] = ";";
constexpr char ProbeSecond[] = ";;;;;";
// Clear the current fault, then ask for it (one write).
constexpr char ClearFault[] = "^FLC;^FL;";
// Power: off hands over to the boot loader at 38400 bit/s; "P;" tells the
// boot loader to start the main firmware.
constexpr char PowerOff[] = "^on0;";
constexpr char StartMainFirmware[] = "P;";
// Restart into the boot loader for a firmware load.
constexpr char EnterBootLoader[] = "^LDM;";
// Restart the device (after a configuration restore).
constexpr char RestartDevice[] = "^rpm;";
// Leave the hidden command set, then switch automatic status reports off.
constexpr char LeaveHiddenCommands[] = "Q80;";
constexpr char AutoInformationOff[] = "AI0;";

// The identity text the boot loader's answer to "I;" starts with, letter
// case significant.
constexpr char BootLoaderIdentity[] = "ZEV900";

// Band numbers 0 ("1.8" MHz) to 10 ("50" MHz).
constexpr int FirstBand = 0;
constexpr int LastBand = 10;
bool isBandNumber(int band);
// "^BN" + two digits + ";" (band 0 to 10); empty for any other number.
QByteArray selectBand(int band);
// "^OS1;^OS;" or "^OS0;^OS;": switch mode, then ask for it.
QByteArray setOperate(bool operate);

// Line speeds in the order they are probed, and the rate codes the port
// setting is known by (12 = 38400, 10 = 19200, 8 = 9600, 6 = 4800).
constexpr int BootLoaderBaudRate = 38400;
const QList<int> &probeRateCodes();
// Bit/s for a rate code; 0 for an unknown code.
int baudRateForCode(int rateCode);

// ---- EEPROM commands ----
// The check byte that makes sum + check byte = 0 modulo 256.
quint8 checkByte(unsigned sum);
// "^ER" page address count check ";" (12 characters).
QByteArray eepromRead(quint8 page, quint8 address, quint8 count);
// "^EW" page address count data... check ";" (12 + 2 x count characters)
// over data[0 .. count - 1]; empty when data holds fewer than count bytes.
QByteArray eepromWrite(quint8 page, quint8 address, quint8 count, const QByteArray &data);
// Two upper-case hexadecimal digits per byte of data[0 .. count - 1]
// (count is cut to the bytes data holds).
QByteArray toHexPairs(const QByteArray &data, int count);
// The byte written as two hexadecimal digits at 0-based position pos, read
// the forgiving way: the leading hexadecimal digits count, 0 when there
// are none (so a garbled pair does not throw the reading off).
int hexPairValue(const QByteArray &text, int pos);
// Whether the two characters at 0-based position pos are hexadecimal digits.
bool isHexPair(const QByteArray &text, int pos);

} // namespace DeviceCommands
