// The main window's device link: identification and the wrong-device
// lock-out, control enabling, the fault tables and the synchronous status
// query, on a main window whose port is the simulated amplifier.
#include "app/window1.h"
#include "device/devicelink.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "simulator.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>

namespace {

// The eighteen controls both enabling operations switch first, in order.
QList<QWidget *> operateControls(Window1 *w)
{
    // This list feeds namesWithEnabled, so a failing comparison prints the object name of each
    // operate control left in the wrong state instead of just reporting a mismatch.
    return {w->SendZEVButton(), w->StaticText24(), w->StaticText25(), w->StaticText26(), w->StaticText27(),
            w->StaticText28(),  w->StaticText29(), w->PAVoltage(),    w->PACurrent(),    w->Temperature(),
            w->Band(),          w->Power(),        w->SWR(),          w->GroupBox4(),    w->GroupBox5(),
            w->OperStby(),      w->Oper(),         w->Stby()};
}

// Six widgets from the other pages plus the fifteen macro buttons, twenty-one in all. The enabling
// tests expect EnableControls to leave all of them as they were and UIElementsEnable(false) to
// switch all of them off.
QList<QWidget *> otherPageControls(Window1 *w)
{
    QList<QWidget *> controls{w->EditBannerButton(), w->SaveConfig(),  w->RestoreConfig(),
                              w->DisplayFaultTable(), w->TesterField(), w->ClearButton()};
    for (int i = 0; i < 15; ++i)
        controls.append(w->CommandMacroButton(i));
    return controls;
}

// Joins with spaces the object names of the controls whose enabled state equals enabled. An empty
// result means none matched, so comparing it with an empty QString passes only when every control
// is in the other state.
QString namesWithEnabled(const QList<QWidget *> &controls, bool enabled)
{
    QStringList names;
    for (QWidget *c : controls)
        if (c->isEnabled() == enabled)
            names.append(c->objectName());
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestWindow1Device : public QObject
{
    Q_OBJECT
private:
    // Created in startWith and released last in cleanup, after the main window has been discarded.
    std::unique_ptr<SimulatorProcess> sim;
    Window1 *w = nullptr;

    // Starts the simulator with the given command-line arguments, then the main window, then
    // points the window's serial port at the simulator's device path and opens it read-write.
    void startWith(const QStringList &arguments)
    {
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(arguments), qPrintable(sim->errorString()));
        // The port is opened after start-up, so that start-up's own device
        // check does not talk to the simulator first.
        w = ZevTest::startMainWindow();
        w->Serial1()->setPortName(sim->devicePath());
        QVERIFY(w->Serial1()->open(QIODevice::ReadWrite));
        // Called only after the port is open, so any link state left by start-up is cleared before
        // the test's own calls; cleanup calls it again.
        DeviceLink::reset();
    }

private slots:
    // Discards the window before the simulator is released, so the window's port never outlives
    // the simulator it points at.
    void cleanup()
    {
        ZevTest::discardMainWindow();
        DeviceLink::reset();
        w = nullptr;
        sim.reset();
    }

    void faultTablesBuiltAtStartUp()
    {
        startWith({});
        // Start-up alone fills both tables: thirty-two fault codes and sixteen band names.
        QCOMPARE(Globals::FaultCodes.size(), 32);
        QCOMPARE(Globals::FaultBands.size(), 16);
        // Overwriting the codes with a single entry shows that CreateFaultArrays replaces the list
        // rather than appending: the size comes back to exactly 32.
        Globals::FaultCodes = QStringList{QStringLiteral("old")};
        w->CreateFaultArrays();
        QCOMPARE(Globals::FaultCodes.size(), 32);
        QCOMPARE(Globals::FaultCodes.at(8), QStringLiteral("HI TEMP"));
        // The band names keep their leading space.
        QCOMPARE(Globals::FaultBands.at(2), QStringLiteral(" 160"));
    }

    void identification_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("zev900");
        // The main firmware's reply and silence both count as the expected device; the three rows
        // from another model expect isZEV900 false and their reply kept as received.
        QTest::newRow("main firmware") << "main" << QByteArray("?;") << true;
        QTest::newRow("silent: nothing within 200 ms") << "silent" << QByteArray() << true;
        QTest::newRow("LUM900") << "sibling:LUM900;" << QByteArray("LUM900;") << false;
        QTest::newRow("lower-case echo") << "sibling:i;" << QByteArray("i;") << false;
        QTest::newRow("QW8") << "sibling:QW8;" << QByteArray("QW8;") << false;
    }
    void identification()
    {
        QFETCH(QString, state);
        QFETCH(QByteArray, response);
        QFETCH(bool, zev900);
        startWith({"--state", state});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(w->isZEV900(), zev900);
        // Every row waits at least about 200 ms, even one that replies at once, and none takes 600
        // ms or more.
        QVERIFY(timer.elapsed() >= 195 && timer.elapsed() < 600);
        // m_strResponse holds the bytes received, empty when the device stayed silent.
        QCOMPARE(w->m_strResponse, response);
        QCOMPARE(DeviceLink::deviceVerified(), zev900);
        // Only the identification command is sent, once, whatever the reply.
        QCOMPARE(sim->received(), QByteArray("I;"));
    }

    void enableControls_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("power");
        // Both letter cases of the boot-loader status give the same result, so the status
        // comparison ignores case. Disabling in the boot loader keeps OnOff enabled; enabling
        // while Unknown leaves it disabled.
        QTest::newRow("off in the boot loader: power stays on") << "Bootloader" << false << true;
        QTest::newRow("other letter case") << "BootLoader" << false << true;
        QTest::newRow("on while unknown: no power button") << "Unknown" << true << false;
        QTest::newRow("off in the main firmware") << "Main" << false << true;
        QTest::newRow("on in the main firmware") << "Main" << true << true;
    }
    void enableControls()
    {
        QFETCH(QString, state);
        QFETCH(bool, enable);
        QFETCH(bool, power);
        startWith({});
        // These start enabled so the checks below can show that EnableControls leaves them alone.
        w->ClearCurrentFaultButton()->setEnabled(true);
        w->EditMacrosButton()->setEnabled(true);
        for (QWidget *c : otherPageControls(w))
            c->setEnabled(true);
        // EnableControls reads the firmware status from this global, so it is set just before the
        // call.
        Globals::m_FirmwareStatus = state;
        w->EnableControls(enable);
        // Every operate control must end in the requested state: with enable true none may stay
        // disabled, with false none may stay enabled.
        QCOMPARE(namesWithEnabled(operateControls(w), !enable), QString());
        QCOMPARE(w->OnOff()->isEnabled(), power);
        QVERIFY(w->ClearCurrentFaultButton()->isEnabled());
        QVERIFY(w->EditMacrosButton()->isEnabled());
        QCOMPARE(namesWithEnabled(otherPageControls(w), false), QString());
    }

    void uiElementsEnable()
    {
        startWith({});
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        w->EnableControls(true);
        // After everything was enabled, this turns off the operate and other-page controls, OnOff
        // and ClearCurrentFaultButton. EditMacrosButton, RefreshPortButton and TestCommunications
        // stay usable.
        w->UIElementsEnable(false);
        QCOMPARE(namesWithEnabled(operateControls(w) + otherPageControls(w), true), QString());
        QVERIFY(!w->OnOff()->isEnabled());
        QVERIFY(!w->ClearCurrentFaultButton()->isEnabled());
        QVERIFY(w->EditMacrosButton()->isEnabled());
        QVERIFY(w->RefreshPortButton()->isEnabled());
        QVERIFY(w->TestCommunications()->isEnabled());
    }

    // Another model stays locked out until the device identifies as ours.
    void wrongDeviceLockOut()
    {
        // The simulator answers the identification as another model does.
        startWith({"--state", "sibling:LUM900;"});
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        QVERIFY(!w->isZEV900());
        w->UIElementsEnable(false);
        // What a page change does: it does not bring the controls back.
        w->EnableControls(true);
        w->UIElementsEnable(true);
        QCOMPARE(namesWithEnabled(operateControls(w) + otherPageControls(w), true), QString());
        QVERIFY(!w->OnOff()->isEnabled());
        QVERIFY(!w->ClearCurrentFaultButton()->isEnabled());
        // No query reaches the device meanwhile.
        w->SendCommandParseResponse("^VI;", 11);
        // The port still shows only the identification, so the status query was never written.
        QCOMPARE(sim->received(), QByteArray("I;"));

        // Once the simulator answers as the main firmware, isZEV900 succeeds and
        // EnableControls(true) brings back the operate controls, OnOff and
        // ClearCurrentFaultButton.
        QVERIFY(sim->control(QStringLiteral("state main")));
        QVERIFY(w->isZEV900());
        w->EnableControls(true);
        QCOMPARE(namesWithEnabled(operateControls(w), false), QString());
        QVERIFY(w->OnOff()->isEnabled());
        QVERIFY(w->ClearCurrentFaultButton()->isEnabled());
    }

    void statusQuery_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("shown");
        // shown: PAVoltage, PACurrent, Temperature, Power, SWR, Band,
        // CurrentFault, OperStby caption.
        const QStringList unchanged{"-", "-", "-", "-", "-", "-", "-", "Operate"};
        // The reply must have exactly the expected length. The same reply read with 11 fills
        // voltage and current, while 10 or 12 leave every field at "-".
        QTest::newRow("voltage and current") << "volts=12.3,amps=4.5" << QByteArray("^VI;") << 11
                                             << QStringList{"12.3 V", "4.5 A", "-", "-", "-", "-", "-", "Operate"};
        QTest::newRow("one too few expected") << "volts=12.3,amps=4.5" << QByteArray("^VI;") << 10 << unchanged;
        QTest::newRow("one too many expected") << "volts=12.3,amps=4.5" << QByteArray("^VI;") << 12 << unchanged;
        QTest::newRow("temperature") << "temp=45" << QByteArray("^TM;") << 7
                                     << QStringList{"-", "-", "45 C", "-", "-", "-", "-", "Operate"};
        QTest::newRow("power and SWR") << "watts=500,swr=1.5" << QByteArray("^WS;") << 11
                                       << QStringList{"-", "-", "-", "500 W", "1.5", "-", "-", "Operate"};
        QTest::newRow("band 3") << "band=3" << QByteArray("^BN;") << 6
                                << QStringList{"-", "-", "-", "-", "-", "7 MHz", "-", "Operate"};
        // Band 3 shows "7 MHz", but band 11 clears the Band field.
        QTest::newRow("band 11: no band shown") << "band=11" << QByteArray("^BN;") << 6
                                                << QStringList{"-", "-", "-", "-", "-", "", "-", "Operate"};
        // Fault 4 shows a name from the fault table, fault 23 shows its own number and fault 0
        // clears the field.
        QTest::newRow("fault 4") << "fault=4" << QByteArray("^FL;") << 6
                                 << QStringList{"-", "-", "-", "-", "-", "-", "HI TEMP", "Operate"};
        QTest::newRow("fault 23: the code itself") << "fault=23" << QByteArray("^FL;") << 6
                                                   << QStringList{"-", "-", "-", "-", "-", "-", "23", "Operate"};
        QTest::newRow("no fault") << "fault=0" << QByteArray("^FL;") << 6
                                  << QStringList{"-", "-", "-", "-", "-", "-", "", "Operate"};
        // In operate mode the OperStby caption reads "Standby".
        QTest::newRow("operate") << "operate=1" << QByteArray("^OS;") << 5
                                 << QStringList{"-", "-", "-", "-", "-", "-", "-", "Standby"};
    }
    void statusQuery()
    {
        QFETCH(QString, status);
        QFETCH(QByteArray, command);
        QFETCH(int, length);
        QFETCH(QStringList, shown);
        startWith({"--status", status});
        const QList<QLineEdit *> fields{w->PAVoltage(), w->PACurrent(), w->Temperature(), w->Power(),
                                        w->SWR(),       w->Band(),      w->CurrentFault()};
        // Each field starts at "-" so a field the reply leaves alone can be told from one it sets,
        // even one set to empty.
        for (QLineEdit *field : fields)
            field->setText(QStringLiteral("-"));
        // Starting at 0 lets the band=3 row show that the reply wrote the number.
        Globals::m_BandNumber = 0;
        w->SendCommandParseResponse(command, length);
        QStringList actual;
        for (QLineEdit *field : fields)
            actual.append(field->text());
        actual.append(w->OperStby()->text());
        QCOMPARE(actual, shown);
        // The simulator receives exactly the command, with no identification sent before it.
        QCOMPARE(sim->received(), command);
        if (status == QLatin1String("band=3")) {
            QCOMPARE(Globals::m_BandNumber, qint64(3));
            // The selected band's button becomes bold at 18 pixels, while another band's button
            // stays plain.
            QVERIFY(w->BandSelected(3)->font().bold());
            QCOMPARE(w->BandSelected(3)->font().pixelSize(), 18);
            QVERIFY(!w->BandSelected(5)->font().bold());
        }
        if (status == QLatin1String("operate=1")) {
            // Operate mode enables Oper and makes it bold, disables Stby and leaves it plain, and
            // keeps OperStby enabled.
            QVERIFY(w->Oper()->isEnabled() && w->Oper()->font().bold());
            QVERIFY(!w->Stby()->isEnabled() && !w->Stby()->font().bold());
            QVERIFY(w->OperStby()->isEnabled());
        }
    }

    // The boot loader answers "^BN;" without a number: the query reads it
    // as band 0 and shows that band.
    void bareBandReplyIsBandZero()
    {
        startWith({"--state", "boot"});
        w->Band()->setText(QStringLiteral("-"));
        // Starting from 7 shows that the bare reply wrote 0 rather than leaving the number alone.
        Globals::m_BandNumber = 7;
        w->SendCommandParseResponse("^BN;", 4);
        QCOMPARE(sim->received(), QByteArray("^BN;"));
        // Band 0 is shown as "1.8 MHz".
        QCOMPARE(w->Band()->text(), QStringLiteral("1.8 MHz"));
        QCOMPARE(Globals::m_BandNumber, qint64(0));
        QVERIFY(w->BandSelected(0)->font().bold());
        QCOMPARE(w->BandSelected(0)->font().pixelSize(), 18);
        // Only band 0's button is bold; buttons 1 to 10 stay plain.
        for (int i = 1; i <= 10; ++i)
            QVERIFY(!w->BandSelected(i)->font().bold());
    }
};

ZEV_TEST_MAIN(TestWindow1Device)
#include "tst_window1device.moc"
