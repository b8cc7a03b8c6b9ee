// The device link of the main window: device identity check, the enabling
// of the device controls, the fault and band text tables and the
// synchronous status query.
#include "app/window1.h"

#include "device/devicelink.h"
#include "device/faulttables.h"
#include "device/statusquery.h"
#include "dialogs/designfont.h"
#include "foundation/globals.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A design size of 0 is passed straight on to DesignFont::apply together with the bold flag; the
// update repaints the widget with its new font.
void setBold(QWidget *widget, bool bold, int designSize = 0)
{
    DesignFont::apply(widget, designSize, bold);
    widget->update();
}

} // namespace

bool Window1::isZEV900()
{
    // The identification result decides DeviceLink::deviceVerified, which gates every device
    // control below; the reply text is kept in m_strResponse.
    return DeviceLink::identify(&m_strResponse);
}

void Window1::EnableControls(bool enable)
{
    // Nothing that sends to the device comes back on while the device is
    // locked out as another model.
    const bool verified = DeviceLink::deviceVerified();
    // enable only counts once the device is verified; an unverified device keeps these controls
    // off whatever the caller asks.
    const bool on = enable && verified;
    QWidget *const controls[] = {
        SendZEVButton(), StaticText24(), StaticText25(), StaticText26(), StaticText27(), StaticText28(),
        StaticText29(), PAVoltage(),     PACurrent(),    Temperature(),  Band(),         Power(),
        SWR(),           GroupBox4(),    GroupBox5(),    OperStby(),     Oper(),         Stby(),
    };
    for (QWidget *control : controls)
        control->setEnabled(on);
    // The on/off button ignores enable: it follows verification and whether the firmware status is
    // "Main" or "Bootloader".
    OnOff()->setEnabled(verified
                        && (Globals::isFirmwareStatus(QStringLiteral("Main"))
                            || Globals::isFirmwareStatus(QStringLiteral("Bootloader"))));
    ClearCurrentFaultButton()->setEnabled(verified);
}

void Window1::UIElementsEnable(bool enable)
{
    // Covers the readouts plus the configuration and tester controls and the fifteen macro
    // buttons, all with the same verified-and-enable rule.
    const bool on = enable && DeviceLink::deviceVerified();
    QWidget *const controls[] = {
        SendZEVButton(),    StaticText24(),     StaticText25(),  StaticText26(), StaticText27(),
        StaticText28(),     StaticText29(),     PAVoltage(),     PACurrent(),    Temperature(),
        Band(),             Power(),            SWR(),           GroupBox4(),    GroupBox5(),
        OperStby(),         Oper(),             Stby(),          OnOff(),        EditBannerButton(),
        SaveConfig(),       RestoreConfig(),    DisplayFaultTable(), TesterField(), ClearButton(),
    };
    for (QWidget *control : controls)
        control->setEnabled(on);
    for (int i = 0; i < 15; ++i)
        CommandMacroButton(i)->setEnabled(on);
    // It sends "^FLC;" like every other device control.
    ClearCurrentFaultButton()->setEnabled(on);
}

void Window1::CreateFaultArrays()
{
    // Copies both tables into Globals, where other code reads the band and fault texts.
    Globals::FaultBands = FaultTables::faultBands();
    Globals::FaultCodes = FaultTables::faultCodes();
}

// On an unverified device or a failed exchange it returns without touching any control, so the
// page keeps its previous readings.
void Window1::SendCommandParseResponse(const QByteArray &command, int expectedLength)
{
    if (!DeviceLink::deviceVerified())
        return;
    QByteArray reply;
    if (!StatusQuery::exchange(DeviceLink::port(), command, expectedLength, &reply))
        return;
    using Kind = StatusQuery::Reading::Kind;
    const StatusQuery::Reading reading = StatusQuery::decode(reply);
    switch (reading.kind) {
    case Kind::Band:
        // Every band button is un-bolded first, so at most one is bold afterwards.
        for (int i = 0; i <= 10; ++i)
            setBold(BandSelected(i), false);
        if (reading.bandValid) {
            Globals::m_BandNumber = reading.band;
            // Guarded by bandValid. For example, band 3 bolds the "7" button at design size 18 and
            // shows "7 MHz".
            QPushButton *button = BandSelected(reading.band);
            setBold(button, true, 18);
            Band()->setText(button->text() + QStringLiteral(" MHz"));
        } else {
            // No button carries that number: show no band.
            Band()->clear();
        }
        break;
    case Kind::VoltageCurrent:
        PAVoltage()->setText(reading.voltage);
        PACurrent()->setText(reading.current);
        break;
    case Kind::Temperature:
        Temperature()->setText(reading.temperature);
        break;
    case Kind::PowerSwr:
        Power()->setText(reading.power);
        SWR()->setText(reading.swr);
        break;
    case Kind::Fault:
        CurrentFault()->setText(reading.fault);
        break;
    case Kind::Mode:
        // Mode 0 is standby and mode 1 is operate; the button offers the other state. Any other
        // mode disables both labels and the button and leaves the button's caption as it was.
        Stby()->setEnabled(reading.mode == 0);
        setBold(Stby(), reading.mode == 0);
        Oper()->setEnabled(reading.mode == 1);
        setBold(Oper(), reading.mode == 1);
        if (reading.mode == 0)
            OperStby()->setText(QStringLiteral("Operate"));
        else if (reading.mode == 1)
            OperStby()->setText(QStringLiteral("Standby"));
        OperStby()->setEnabled(reading.mode == 0 || reading.mode == 1);
        break;
    case Kind::None:
        break;
    }
}
