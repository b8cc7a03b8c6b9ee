/*
 * Holds the link's shared state: the port that commands go to and what the connected device was
 * found to be. identify works the device out by sending "I;" and judging the answer.
 */
#include "device/devicelink.h"

#include "device/devicecommands.h"
#include "device/serialexchange.h"

#include <QPointer>
#include <QSerialPort>

#include <chrono>

using namespace std::chrono_literals;

namespace DeviceLink {

namespace {
QPointer<QSerialPort> s_port;
bool s_portSet = false;
QPointer<QSerialPort> s_mainWindowPort;
Identity s_identity = Identity::NotChecked;
} // namespace

QSerialPort *port()
{
    // Once a port was set, a port that has since been destroyed yields null rather than falling
    // back to the main window's port. setPort(nullptr) brings the fallback back.
    if (s_portSet)
        return s_port.data();
    return s_mainWindowPort.data();
}

void setPort(QSerialPort *port)
{
    s_port = port;
    s_portSet = port != nullptr;
}

QSerialPort *mainWindowPort()
{
    return s_mainWindowPort.data();
}

void setMainWindowPort(QSerialPort *port)
{
    s_mainWindowPort = port;
}

Identity identity()
{
    return s_identity;
}

void setIdentity(Identity identity)
{
    s_identity = identity;
}

bool deviceVerified()
{
    // True also while NotChecked, so only a device identified as another model is refused.
    return s_identity != Identity::OtherDevice;
}

bool isOtherModelAnswer(const QByteArray &answer)
{
    const QByteArray upper = answer.toUpper();
    return upper == "I;" || upper == "QW8;" || upper == "LUM900;";
}

bool identify(QByteArray *response)
{
    // The answer has no fixed length: whatever came within 200 ms counts.
    constexpr std::chrono::milliseconds kAnswerTime = 200ms;
    SerialExchange exchange(port());
    // Stale bytes are dropped first so they are not taken for the answer.
    exchange.flushInput();
    QByteArray answer;
    const bool sent = exchange.write(DeviceCommands::Identify);
    if (sent)
        answer = exchange.collectFor(kAnswerTime);
    if (response)
        *response = answer;
    // No answer at all counts as ours. Only a whole answer matching a sibling model's, letter case
    // aside, does not.
    const bool ours = !isOtherModelAnswer(answer);
    // A failed write leaves the identity as it was.
    if (sent)
        s_identity = ours ? Identity::ZEV900 : Identity::OtherDevice;
    return ours;
}

QString lockedOutText()
{
    return QStringLiteral("The connected device is not an Quorvane ZEV900; no command was sent.");
}

void reset()
{
    s_port = nullptr;
    s_portSet = false;
    s_identity = Identity::NotChecked;
}

} // namespace DeviceLink
