// Live status on the main window: serial input, the one-second poll and
// its decoder, page changes, the device check and the "Operate" page's
// actions. The decoding itself lives in StatusDecoder; what is here puts
// its readings on the page.
#include "app/window1.h"

#include "app/busycursor.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "device/serialexchange.h"
#include "dialogs/designfont.h"
#include "foundation/activitylog.h"
#include "foundation/basictext.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSerialPort>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kFirmwarePage = 1;
constexpr int kOperatePage = 2;
constexpr int kConfigurationPage = 3;
constexpr int kTesterPage = 4;
const QString kNotResponding = QStringLiteral("ZEV is not responding.");

bool isMain() { return Globals::isFirmwareStatus(QStringLiteral("Main")); }
bool isBootLoader() { return Globals::isFirmwareStatus(QStringLiteral("Bootloader")); }

void setBold(QWidget *widget, bool bold)
{
    QFont font = widget->font();
    if (font.bold() != bold) {
        font.setBold(bold);
        widget->setFont(font);
    }
}

QString rateText() { return BasicText::Format(Globals::m_dwBaudRate, QStringLiteral("#####")); }

// Writes a command that nobody waits for an answer to; the answer, if the
// device gives one, arrives through the data-available handler.
void writeCommand(QSerialPort *port, const QByteArray &command)
{
    if (port->isOpen())
        port->write(command);
}

} // namespace

// ------------------------------------------------------------ serial input

void Window1::Serial1_DataAvailable()
{
    // A state switch or a synchronous exchange owns the port; what arrives
    // meanwhile stays in the port for the next event or the exchange.
    if (mStartup || SerialExchange::busy())
        return;
    if (Globals::m_TabPanel == kOperatePage) {
        const QByteArray bytes = Serial1()->readAll();
        if (bytes.isEmpty())
            return;
        if (mLinkWatch.heard())
            setReadoutsStale(false);
        Globals::m_ZEVdata += bytes;
        processZEVdata();
    } else if (Globals::m_TabPanel == kTesterPage) {
        const QByteArray bytes = Serial1()->readAll();
        if (!bytes.isEmpty())
            showTesterInput(bytes);
    }
}

void Window1::processZEVdata()
{
    // The buffer is brought up to date (only the unterminated end stays)
    // before the first reply is applied, so a switch that empties it while
    // replies are applied loses nothing that was already split off.
    const QVector<StatusDecoder::Reading> readings = StatusDecoder::take(Globals::m_ZEVdata, Globals::FaultCodes);
    for (const StatusDecoder::Reading &reading : readings) {
        mLinkWatch.saw(reading.kind);
        applyStatusReading(reading);
    }
}

void Window1::applyStatusReading(const StatusDecoder::Reading &reading)
{
    using Kind = StatusDecoder::Kind;
    using Mode = StatusDecoder::Mode;
    switch (reading.kind) {
    case Kind::VoltageCurrent:
        PAVoltage()->setText(reading.text);
        PACurrent()->setText(reading.secondText);
        break;
    case Kind::Temperature:
        Temperature()->setText(reading.text);
        break;
    case Kind::PowerSwr:
        Power()->setText(reading.text);
        SWR()->setText(reading.secondText);
        break;
    case Kind::Fault:
        CurrentFault()->setText(reading.text);
        break;
    case Kind::Mode:
        Stby()->setEnabled(reading.mode == Mode::Standby);
        setBold(Stby(), reading.mode == Mode::Standby);
        Oper()->setEnabled(reading.mode == Mode::Operate);
        setBold(Oper(), reading.mode == Mode::Operate);
        // The button names the mode that pressing it selects.
        if (reading.mode == Mode::Standby)
            OperStby()->setText(QStringLiteral("Operate"));
        else if (reading.mode == Mode::Operate)
            OperStby()->setText(QStringLiteral("Standby"));
        OperStby()->setEnabled(reading.mode != Mode::Neither);
        break;
    case Kind::BootLoaderBand:
        switchToBootLoaderState();
        break;
    case Kind::Band:
        if (isBootLoader())
            Globals::m_FirmwareStatus = QStringLiteral("Main");
        if (isMain())
            mMainLineSpeed = Serial1()->baudRate();
        if (reading.number >= 0) {
            Globals::m_BandNumber = reading.number;
            highlightBand(reading.number);
            Band()->setText(BandSelected(reading.number)->text() + QStringLiteral(" MHz"));
        } else {
            // A band the amplifier does not have: no button stands for it,
            // and showing the last band would be wrong.
            highlightBand(-1);
            Band()->clear();
        }
        break;
    case Kind::BootLoaderIdentity:
        break;
    }
}

void Window1::switchToBootLoaderState()
{
    QScopedValueRollback<bool> guard(mStartup, true);
    Timer1()->stop();
    OnOff()->setText(QStringLiteral("ON"));
    SerialExchange(Serial1()).flushInput();
    Globals::m_ZEVdata.clear();
    EnableControls(false);
    // Globals::m_dwBaudRate keeps the main firmware's speed.
    if (Serial1()->baudRate() != DeviceCommands::BootLoaderBaudRate)
        Serial1()->setBaudRate(DeviceCommands::BootLoaderBaudRate);
    Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
    mLinkWatch.reset();
    setReadoutsStale(false);
    Timer1()->start();
}

void Window1::highlightBand(int index)
{
    const QFont plain = QApplication::font(BandSelected(0));
    const QFont highlighted = DesignFont::font(plain, 18, true);
    for (int i = 0; i < 11; ++i)
        BandSelected(i)->setFont(i == index ? highlighted : plain);
}

void Window1::setReadoutsStale(bool stale)
{
    // Grey text, not disabled controls: the enabled state follows the
    // firmware state and is set elsewhere.
    for (QLineEdit *field : {PAVoltage(), PACurrent(), Temperature(), Band(), Power(), SWR(), CurrentFault()}) {
        if (stale) {
            QPalette palette = field->palette();
            palette.setColor(QPalette::Active, QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
            palette.setColor(QPalette::Inactive, QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
            field->setPalette(palette);
        } else {
            field->setPalette(QPalette());
        }
    }
}

void Window1::clearReadouts()
{
    for (QLineEdit *field : {PAVoltage(), PACurrent(), Temperature(), Band(), Power(), SWR(), CurrentFault()})
        field->clear();
    setReadoutsStale(false);
    highlightBand(-1);
    setBold(Stby(), false);
    setBold(Oper(), false);
}

void Window1::drainPendingInput()
{
    // Bytes that arrived while a switch or an exchange held the port raised
    // their event then; without another byte arriving there would be no
    // further event, so look once more when the event loop is next free.
    QTimer::singleShot(0, this, [this] {
        if (Serial1()->bytesAvailable() > 0)
            Serial1_DataAvailable();
    });
}

// ----------------------------------------------------------------- the poll

bool Window1::sendPoll()
{
    // Never inside another exchange: its reply would get mixed with ours.
    if (!Serial1()->isOpen() || SerialExchange::busy() || deviceLockedOut())
        return false;
    // Each query leaves the port before the next is written.
    SerialExchange exchange(Serial1());
    if (isMain()) {
        for (const QByteArray &query : DeviceCommands::statusQueries()) {
            if (!exchange.write(query))
                break;
        }
        return true;
    }
    if (isBootLoader()) {
        exchange.write(DeviceCommands::Identify);
        return true;
    }
    return false;
}

void Window1::Timer1_Action()
{
    if (!isMain() && !isBootLoader())
        return;
    // One interval has passed since the last poll: judge its answers first.
    const LinkWatch::TickResult result = mLinkWatch.tick();
    if (result.confirmMissing) {
        followSensedState();
        return;
    }
    if (result.wentSilent) {
        setReadoutsStale(true);
        Globals::SetStatusText(kNotResponding, false);
    }
    if (sendPoll())
        drainPendingInput();
}

void Window1::followSensedState()
{
    // The device did not report the state a power switch took it to: ask
    // it what it runs now and show that.
    {
        QScopedValueRollback<bool> guard(mStartup, true);
        Timer1()->stop();
        Globals::m_ZEVdata.clear();
        {
            const BusyCursor busy;
            if (RadioState::SenseStatus(1) && isMain())
                RadioState::ReadFirmWareVersions();
        }
        SerialExchange(Serial1()).flushInput();
        mLinkWatch.reset();
        setReadoutsStale(false);
        if (isMain()) {
            mMainLineSpeed = qint32(Globals::m_dwBaudRate);
            OnOff()->setText(QStringLiteral("OFF"));
            EnableControls(true);
            Timer1()->start();
        } else if (isBootLoader()) {
            OnOff()->setText(QStringLiteral("ON"));
            EnableControls(false);
            Timer1()->start();
        } else {
            EnableControls(false);
            setReadoutsStale(true);
        }
    }
    if (!isMain() && !isBootLoader())
        Globals::SetStatusText(kNotResponding, false);
}

void Window1::TabPanel1_Change()
{
    Globals::m_TabPanel = TabPanel1()->currentIndex();
    // A device that failed the identity check keeps its controls disabled
    // on every page until a check finds the ZEV900.
    const bool lockedOut = deviceLockedOut();
    bool enable = isMain() && !lockedOut;
    Timer1()->stop();

    switch (Globals::m_TabPanel) {
    case kTesterPage:
        enable = enable || (isBootLoader() && !lockedOut);
        for (int i = 0; i < 15; ++i)
            CommandMacroButton(i)->setEnabled(enable);
        TesterField()->setEnabled(enable);
        ClearButton()->setEnabled(enable);
        if (enable)
            TesterField()->setFocus();
        break;
    case kConfigurationPage:
        for (QPushButton *b : {EditBannerButton(), SaveConfig(), RestoreConfig(), DisplayFaultTable()})
            b->setEnabled(enable);
        break;
    case kOperatePage: {
        {
            QScopedValueRollback<bool> guard(mStartup, true);
            // A locked-out device keeps every control disabled (the power
            // button too) and is not polled.
            EnableControls(enable);
            // A port found lost by the first poll has stopped everything
            // already; the state then reads "Unknown".
            if (!lockedOut && isMain()) {
                sendPoll();
                if (isMain()) {
                    OnOff()->setText(QStringLiteral("OFF"));
                    Timer1()->start();
                }
            } else if (!lockedOut && isBootLoader()) {
                sendPoll();
                if (isBootLoader()) {
                    OnOff()->setText(QStringLiteral("ON"));
                    Timer1()->start();
                }
            }
        }
        drainPendingInput();
        break;
    }
    case kFirmwarePage:
        enable = enable || (isBootLoader() && !lockedOut);
        SendZEVButton()->setEnabled(enable);
        StatusField()->setFocus();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------- device check

bool Window1::deviceLockedOut() const
{
    return !DeviceLink::deviceVerified();
}

bool Window1::refusedWhileLockedOut()
{
    if (!deviceLockedOut())
        return false;
    Globals::SetStatusText(DeviceLink::lockedOutText(), false);
    return true;
}

QString Window1::portNameInUse() const
{
    return PortCheck()->isChecked() ? PortField()->text() : SerialPortMenu()->currentText();
}

QString Window1::identityTitle() const
{
    return QStringLiteral("Quorvane ZEV Utility v") + QCoreApplication::applicationVersion() + QStringLiteral(" - S/N ")
        + BasicText::Format(double(Globals::m_SerialNumber), QStringLiteral("00000")) + QStringLiteral(" on ")
        + portNameInUse() + QStringLiteral(" at ") + rateText() + QStringLiteral(" bps");
}

bool Window1::refuseWrongDevice()
{
    // Only the main firmware is asked who it is; a device of the same
    // command family would otherwise be driven as a ZEV900.
    if (!isMain() || isZEV900())
        return false;
    Prompts::instance().message(QStringLiteral("Connected device does not appear\n to be an Quorvane ZEV900"));
    Globals::SetStatusText(QStringLiteral("Connected device does not appear to be an Quorvane ZEV900"), false);
    MCUinstalledText()->setText(QStringLiteral("N/A"));
    setWindowTitle(versionTitle());
    UIElementsEnable(false);
    return true;
}

// The send button can load firmware into a boot loader whatever the
// version, and into a main firmware whose version could be read.
bool Window1::sendButtonAllowed()
{
    if (isBootLoader())
        return true;
    return !(Globals::m_strMcuVersion == QLatin1String("N/A") || Globals::m_strMcuVersion == QLatin1String("---")
             || Globals::isFirmwareStatus(QStringLiteral("Unknown")));
}

bool Window1::senseDevice(int retries)
{
    const BusyCursor busy;
    return RadioState::Refresh(retries);
}

bool Window1::readVersionsAfterLockOut()
{
    const BusyCursor busy;
    return RadioState::ReadFirmWareVersions();
}

bool Window1::CheckZEVVersion()
{
    const bool wasLockedOut = deviceLockedOut();
    bool ok = senseDevice(2);
    mLinkWatch.reset();
    setReadoutsStale(false);
    if (refuseWrongDevice())
        return false;
    // While locked out the sensing was refused the serial number; the
    // device has now passed the identity check, so read it again.
    if (wasLockedOut && isMain())
        ok = readVersionsAfterLockOut();

    const QString rate = rateText();
    if (Globals::isFirmwareStatus(QStringLiteral("Unknown")))
        Globals::SetStatusText(kNotResponding, false);
    else if (isBootLoader())
        Globals::SetStatusText(QStringLiteral("ZEV waiting for power button or firmware load. RS-232 speed ") + rate
                                   + QStringLiteral(" bit/s"),
                               false);
    else if (isMain())
        Globals::SetStatusText(QStringLiteral("ZEV Version ") + Globals::m_strMcuVersion + QStringLiteral(". ")
                                   + portNameInUse() + QStringLiteral(" RS-232 speed ") + rate + QStringLiteral(" bit/s"),
                               false);
    if (isMain())
        mMainLineSpeed = qint32(Globals::m_dwBaudRate);

    SendZEVButton()->setEnabled(sendButtonAllowed());
    if (ok) {
        MCUinstalledText()->setText(Globals::m_strMcuVersion);
        setWindowTitle(identityTitle());
    } else if (!mStartup) {
        MCUinstalledText()->setText(QStringLiteral("---"));
    }
    return ok;
}

void Window1::TestCommunications_Action()
{
    const bool wasLockedOut = deviceLockedOut();
    bool ok = senseDevice(1);
    mLinkWatch.reset();
    setReadoutsStale(false);
    if (refuseWrongDevice())
        return;
    // As in CheckZEVVersion: the serial number was refused while locked out.
    if (wasLockedOut && isMain())
        ok = readVersionsAfterLockOut();

    const QString rate = rateText();
    if (isBootLoader()) {
        const QString text = QStringLiteral("ZEV waiting for power button or firmware load. RS-232 speed ") + rate
            + QStringLiteral(" bit/s");
        MyMsgBox(text);
        Globals::SetStatusText(text, false);
    } else if (isMain()) {
        MyMsgBox(QStringLiteral("ZEV version ") + Globals::m_strMcuVersion + QStringLiteral(". \n") + portNameInUse()
                 + QStringLiteral(" RS-232 speed ") + rate + QStringLiteral(" bit/s"));
        Globals::SetStatusText(QStringLiteral("ZEV Version ") + Globals::m_strMcuVersion + QStringLiteral(". ")
                                   + portNameInUse() + QStringLiteral(" RS-232 speed ") + rate + QStringLiteral(" bit/s"),
                               false);
        mMainLineSpeed = qint32(Globals::m_dwBaudRate);
    } else {
        // Nothing could have answered: say so where the reason can be read.
        if (!Serial1()->isOpen())
            Globals::SetStatusText(QStringLiteral("No serial port is open."), false);
        MyMsgBox(kNotResponding);
    }

    SendZEVButton()->setEnabled(sendButtonAllowed());
    if (ok) {
        MCUinstalledText()->setText(Globals::m_strMcuVersion);
        setWindowTitle(identityTitle());
    } else {
        MCUinstalledText()->setText(QStringLiteral("---"));
    }

    QScopedValueRollback<bool> guard(mStartup, true);
    CheckNewVersion();
}

// ------------------------------------------------------ "Operate" actions

void Window1::BandSelected_Action(int index)
{
    const QByteArray command = DeviceCommands::selectBand(index);
    if (command.isEmpty() || refusedWhileLockedOut())
        return;
    writeCommand(Serial1(), command);
    // Shown at once; the device's band reply confirms it on the next poll.
    highlightBand(index);
    Band()->setText(BandSelected(index)->text() + QStringLiteral(" MHz"));
}

void Window1::ClearCurrentFaultButton_Action()
{
    if (refusedWhileLockedOut())
        return;
    // Clear, then ask: the fault reply shows what is left.
    writeCommand(Serial1(), DeviceCommands::ClearFault);
}

void Window1::OperStby_Action()
{
    if (refusedWhileLockedOut())
        return;
    // The page changes only when the device's mode reply is decoded.
    const QString caption = OperStby()->text();
    if (caption.compare(QLatin1String("Operate"), Qt::CaseInsensitive) == 0)
        writeCommand(Serial1(), DeviceCommands::setOperate(true));
    else if (caption.compare(QLatin1String("Standby"), Qt::CaseInsensitive) == 0)
        writeCommand(Serial1(), DeviceCommands::setOperate(false));
}

void Window1::OnOff_Action()
{
    if (refusedWhileLockedOut())
        return;
    {
        QScopedValueRollback<bool> guard(mStartup, true);
        Timer1()->stop();
        SerialExchange exchange(Serial1());
        if (OnOff()->text().compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0) {
            // Off: the main firmware stops and the boot loader takes over.
            OnOff()->setText(QStringLiteral("ON"));
            exchange.flushInput();
            Globals::m_ZEVdata.clear();
            // A port lost on this write has been dealt with; the switch ends.
            if (!exchange.write(DeviceCommands::PowerOff) && !Serial1()->isOpen())
                return;
            EnableControls(false);
            if (Serial1()->baudRate() != DeviceCommands::BootLoaderBaudRate)
                Serial1()->setBaudRate(DeviceCommands::BootLoaderBaudRate);
            Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
            mLinkWatch.reset();
            mLinkWatch.expect(LinkWatch::Expect::BootLoader);
        } else {
            // On: the boot loader starts the main firmware, which talks at
            // its own speed, not the boot loader's.
            if (!exchange.write(DeviceCommands::StartMainFirmware) && !Serial1()->isOpen())
                return;
            OnOff()->setText(QStringLiteral("OFF"));
            exchange.flushInput();
            Globals::m_ZEVdata.clear();
            EnableControls(true);
            const qint32 mainSpeed = mMainLineSpeed ? mMainLineSpeed : qint32(Globals::m_dwBaudRate);
            if (mainSpeed > 0 && Serial1()->baudRate() != mainSpeed)
                Serial1()->setBaudRate(mainSpeed);
            Globals::m_FirmwareStatus = QStringLiteral("Main");
            mLinkWatch.reset();
            mLinkWatch.expect(LinkWatch::Expect::MainFirmware);
        }
        setReadoutsStale(false);
        Timer1()->start();
    }
    drainPendingInput();
}
