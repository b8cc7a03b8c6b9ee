#include "device/radiostate.h"

#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/eepromcommands.h"
#include "device/serialexchange.h"
#include "foundation/basictext.h"
#include "foundation/clock.h"
#include "foundation/globals.h"

#include <QSerialPort>

#include <chrono>

using namespace std::chrono_literals;

namespace RadioState {

QString strResult;
double dwVersionResult = 0;
QString strVersionResult;

namespace {

// "More than 60 ticks": the sensing's time-out for one reply.
constexpr std::chrono::milliseconds kReplyTimeout = 1000ms;
// Lets the whole probe answer arrive before it is judged and flushed, so
// that no late part of it is taken for the answer to the next command.
constexpr std::chrono::milliseconds kProbeSettle = 100ms;
constexpr std::chrono::milliseconds kProbeQuiet = 20ms;
constexpr std::chrono::milliseconds kProbeTailLimit = 300ms;
constexpr int kPassPauseMs = 30;
constexpr int kRetryPauseMs = 50;
// The boot loader's answer to "I;" is judged once this much has arrived.
constexpr int kIdentityLength = 7;

const QString kUnknown = QStringLiteral("Unknown");
const QString kMain = QStringLiteral("Main");
const QString kBootLoader = QStringLiteral("BootLoader");

bool attempt()
{
    return SenseStatus(1) && ReadFirmWareVersions();
}

bool isDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

bool Refresh(int retries)
{
    // One exchange guard for the whole refresh: the data-available handler
    // leaves the port alone also between the single exchanges.
    SerialExchange guard(DeviceLink::port());
    bool ok = attempt();
    while (!ok && retries > 0) {
        --retries;
        Clock::Sleep(kRetryPauseMs);
        ok = attempt();
    }
    return ok;
}

bool SenseStatus(int passes)
{
    setStatus(kUnknown);
    const double rate = SenseBaudRate(passes);
    if (rate == 0)
        return false;
    if (rate != DeviceCommands::BootLoaderBaudRate) {
        setStatus(kMain);
        return true;
    }
    // At 38400 bit/s either firmware may answer: the boot loader names
    // itself in its answer to "I;", the main firmware does not.
    SerialExchange exchange(DeviceLink::port());
    exchange.flushInput();
    QByteArray reply;
    if (exchange.write(DeviceCommands::Identify))
        reply = exchange.read(kReplyTimeout, SerialExchange::atLeast(kIdentityLength)).data;
    if (reply.startsWith(DeviceCommands::BootLoaderIdentity)) {
        setStatus(kBootLoader);
        DeviceLink::setIdentity(DeviceLink::Identity::ZEV900);
    } else {
        setStatus(kMain);
    }
    return true;
}

double SenseBaudRate(int passes)
{
    Globals::m_dwBaudRate = 0;
    bool found = false;
    QSerialPort *port = DeviceLink::port();
    const qint32 speedBefore = port ? port->baudRate() : 0;
    for (int pass = 0; pass < qMax(passes, 1); ++pass) {
        for (const int code : DeviceCommands::probeRateCodes()) {
            if (TestBaudRate(DeviceCommands::baudRateForCode(code), code, found))
                return Globals::m_dwBaudRate;
        }
        Clock::Sleep(kPassPauseMs);
    }
    // Nothing answered: leave the port as the search found it, not at the
    // last speed probed.
    port = DeviceLink::port();
    if (port && speedBefore > 0)
        port->setBaudRate(speedBefore);
    return 0;
}

bool TestBaudRate(double rate, int rateCode, bool &found)
{
    QSerialPort *port = DeviceLink::port();
    SerialExchange exchange(port);
    const int baud = DeviceCommands::baudRateForCode(rateCode);
    if (!exchange.isOpen() || baud == 0 || !port->setBaudRate(baud))
        return false;
    // Whatever was received at the previous speed means nothing now.
    exchange.flushInput();
    if (!exchange.write(DeviceCommands::ProbeFirst) || !exchange.write(DeviceCommands::ProbeSecond))
        return false;
    // The answer may come in pieces: collect until a ';' arrives or the
    // time runs out, not just until the first byte.
    QByteArray answer = exchange.collectFor(kProbeSettle);
    if (!answer.contains(';'))
        answer += exchange.read(kReplyTimeout, SerialExchange::untilByte(';')).data;
    // Six probes get six answers: let the rest of them arrive before the
    // flush, so that none is taken for the answer to the next command.
    if (answer.contains(';'))
        exchange.collectUntilQuiet(kProbeQuiet, kProbeTailLimit);
    exchange.flushInput();
    if (!answer.contains(';'))
        return false;
    Globals::m_dwBaudRate = rate;
    found = true;
    return true;
}

bool setStatus(const QString &state)
{
    Globals::m_FirmwareStatus = state;
    if (Globals::isFirmwareStatus(kBootLoader) || Globals::isFirmwareStatus(kMain))
        return true;
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuVersion = 0;
    Globals::m_strMcuVersion = QStringLiteral("---");
    return false;
}

QString elapsedText(double milliseconds)
{
    return BasicText::Format(milliseconds, QStringLiteral("#0"));
}

bool SendReadCommand(const QByteArray &command)
{
    SerialExchange exchange(DeviceLink::port());
    exchange.flushInput();
    if (!Globals::isFirmwareStatus(kMain))
        return false;
    const qint64 started = Clock::Microseconds();
    strResult.clear();
    if (!exchange.write(command))
        return false;
    const SerialExchange::Reply reply =
        exchange.read(kReplyTimeout, [](const QByteArray &data) { return data.endsWith(';'); });
    const double elapsedMs = double(Clock::Microseconds() - started) / 1000.0;
    const QString text = QString::fromUtf8(reply.data);
    Globals::SetStatusText(QStringLiteral("Response \"") + text + QStringLiteral("\"   ")
                               + elapsedText(elapsedMs) + QStringLiteral(" msec"),
                           true);

    const int end = command.indexOf(';');
    const int keyLength = end < 0 ? int(command.size()) : end;
    const int cut = text.indexOf(QLatin1Char(';'));
    strResult = (cut < 0 ? text : text.left(cut)).trimmed().mid(keyLength);
    exchange.flushInput();
    return reply.ok();
}

bool SendReadVersionCommand(const QByteArray &command)
{
    // Written before the state is looked at: the trace shows every version
    // query the program makes, also one the boot loader never receives.
    Globals::SetStatusText(QStringLiteral("Send \"") + QString::fromLatin1(command) + QLatin1Char('"'), true);
    const bool ok = SendReadCommand(command);
    // Two digits, one separating character, two digits.
    if (ok && strResult.size() == 5 && isDigits(strResult.left(2)) && isDigits(strResult.right(2))) {
        dwVersionResult = BasicText::Val(strResult.left(2)) * 100 + BasicText::Val(strResult.right(2));
        strVersionResult = BasicText::Format(dwVersionResult, QStringLiteral("00\\.00"));
    } else {
        strVersionResult = QStringLiteral("99.99");
        dwVersionResult = 9999;
    }
    return ok;
}

bool ReadFirmWareVersions()
{
    if (SendReadVersionCommand(DeviceCommands::ReadVersion)) {
        Globals::m_dwMcuVersion = dwVersionResult;
        Globals::m_strMcuVersion =
            strVersionResult == QLatin1String("99.99") ? QStringLiteral("N/A") : strVersionResult;
    }
    return SaveRestoreQ8Config::GetSerialNumber();
}

void reset()
{
    strResult.clear();
    dwVersionResult = 0;
    strVersionResult.clear();
}

} // namespace RadioState
