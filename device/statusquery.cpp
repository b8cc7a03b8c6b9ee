#include "device/statusquery.h"

#include "device/devicecommands.h"
#include "device/faulttables.h"
#include "device/serialexchange.h"
#include "foundation/basictext.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using BasicText::CDbl;
using BasicText::Format;
using BasicText::Mid;

namespace StatusQuery {

namespace {
// The device is given this long before the reply is looked at.
constexpr std::chrono::milliseconds kSettle = 100ms;
// "More than 20 ticks" of collecting after that.
constexpr std::chrono::milliseconds kCollect = 334ms;

} // namespace

Reading decode(const QByteArray &reply)
{
    Reading reading;
    const QString text = QString::fromLatin1(reply);
    const QString key = text.left(3).toUpper();
    if (key == QLatin1String("^BN")) {
        reading.kind = Reading::Kind::Band;
        // The number is read the forgiving way (a reply without one is band
        // 0), but only a whole part that fits an int is kept: a reply of
        // twenty digits must not overflow.
        const double number = std::trunc(BasicText::Val(Mid(text, 4)));
        if (std::fabs(number) <= double(std::numeric_limits<int>::max()))
            reading.band = int(number);
        reading.bandValid = DeviceCommands::isBandNumber(reading.band);
    } else if (key == QLatin1String("^VI")) {
        reading.kind = Reading::Kind::VoltageCurrent;
        reading.voltage = Format(CDbl(Mid(text, 4, 3)) / 10, QStringLiteral("00.0")) + QStringLiteral(" V");
        reading.current = Format(CDbl(Mid(text, 8, 3)) / 10, QStringLiteral("#0.0")) + QStringLiteral(" A");
    } else if (key == QLatin1String("^TM")) {
        reading.kind = Reading::Kind::Temperature;
        reading.temperature = Format(CDbl(Mid(text, 4, 3)), QStringLiteral("##0")) + QStringLiteral(" C");
    } else if (key == QLatin1String("^WS")) {
        reading.kind = Reading::Kind::PowerSwr;
        reading.power = Format(CDbl(Mid(text, 4, 3)), QStringLiteral("##0")) + QStringLiteral(" W");
        // Tenths, as the poll shows them.
        reading.swr = Format(CDbl(Mid(text, 8, 3)) / 10, QStringLiteral("#0.0"));
    } else if (key == QLatin1String("^FL")) {
        reading.kind = Reading::Kind::Fault;
        // "00" is no fault; any other two characters are read as a number
        // (no number is code 0) and named from the table. A code the table
        // lacks is shown as the device sent it.
        const QString code = Mid(text, 4, 2);
        const double number = std::trunc(CDbl(code));
        if (code == QLatin1String("00"))
            reading.fault.clear();
        else if (number >= 0 && FaultTables::isFaultCode(int(number)))
            reading.fault = FaultTables::shortName(int(number));
        else
            reading.fault = code;
    } else if (key == QLatin1String("^OS")) {
        reading.kind = Reading::Kind::Mode;
        const QString mode = Mid(text, 4, 1);
        reading.mode = mode == QLatin1String("0") ? 0 : mode == QLatin1String("1") ? 1 : -1;
    }
    return reading;
}

bool exchange(QSerialPort *port, const QByteArray &command, int expectedLength, QByteArray *reply)
{
    SerialExchange serial(port);
    serial.flushInput();
    if (!serial.write(command))
        return false;
    QByteArray received = serial.collectFor(kSettle);
    if (received.size() != expectedLength) {
        received += serial
                        .read(kCollect,
                              [&received, expectedLength](const QByteArray &more) {
                                  return received.size() + more.size() == expectedLength;
                              })
                        .data;
    }
    if (received.size() != expectedLength)
        return false;
    if (reply)
        *reply = received;
    return true;
}

} // namespace StatusQuery
