// The "Operate" page's live status: replies decoded into the page, the
// poll following the page, and a device that stops answering.
#include "livestatushelpers.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace LiveStatus;

namespace {

// What the page shows, as one line per control, for table comparisons.
QStringList pageTexts(Window1 *w)
{
    // A band button counts as highlighted when it is bold at 18 pixels. -1 means none and -2 more
    // than one, so a row can't pass with two buttons lit.
    int highlighted = -1;
    for (int i = 0; i < 11; ++i) {
        if (w->BandSelected(i)->font().bold() && w->BandSelected(i)->font().pixelSize() == 18)
            highlighted = highlighted == -1 ? i : -2; // -2: more than one
    }
    QString mode = QStringLiteral("none");
    // An indicator counts only when it is bold and enabled; both lit gives both.
    if (w->Oper()->font().bold() && w->Oper()->isEnabled())
        mode = QStringLiteral("Oper");
    if (w->Stby()->font().bold() && w->Stby()->isEnabled())
        mode = mode == QLatin1String("none") ? QStringLiteral("Stby") : QStringLiteral("both");
    // Nine entries in the order of addPageRows's columns. The last joins the indicator, the
    // toggle's caption and whether the toggle is enabled.
    return {w->PAVoltage()->text(),
            w->PACurrent()->text(),
            w->Temperature()->text(),
            w->Power()->text(),
            w->SWR()->text(),
            w->Band()->text(),
            w->CurrentFault()->text(),
            QString::number(highlighted),
            mode + QLatin1Char('/') + w->OperStby()->text() + (w->OperStby()->isEnabled() ? "/on" : "/off")};
}

// Empties the page as it is before the first reply.
void clearPage(Window1 *w)
{
    // Restores the state before any reply: empty fields, default fonts, both indicators disabled,
    // the toggle disabled with caption Operate, and an empty receive buffer. This keeps rows from
    // inheriting one another's values.
    for (QLineEdit *f : {w->PAVoltage(), w->PACurrent(), w->Temperature(), w->Power(), w->SWR(), w->Band(),
                         w->CurrentFault()})
        f->clear();
    for (int i = 0; i < 11; ++i)
        w->BandSelected(i)->setFont(QApplication::font(w->BandSelected(i)));
    for (QWidget *label : {static_cast<QWidget *>(w->Oper()), static_cast<QWidget *>(w->Stby())}) {
        label->setFont(QApplication::font(label));
        label->setEnabled(false);
    }
    w->OperStby()->setText(QStringLiteral("Operate"));
    w->OperStby()->setEnabled(false);
    Globals::m_ZEVdata.clear();
}

} // namespace

class TestLiveStatus : public QObject
{
    Q_OBJECT

    void addPageRows();

private slots:
    void init();
    void cleanup();

    void pageShowsReplies_data() { addPageRows(); }
    void pageShowsReplies();
    void pageShowsRepliesSplitAnywhere_data() { addPageRows(); }
    void pageShowsRepliesSplitAnywhere();
    void bareBandReplyWithoutPort();

    void pageChangeEnablesByState_data();
    void pageChangeEnablesByState();

    void operatePageShowsAndFollowsTheSimulator();
    void pollRunsOnlyWhileOperateIsShown();
    void bootLoaderIsPolledWithIdentify();
    void unknownStateSendsNothing();
    void deviceDroppingIntoBootLoaderIsFollowed();
    void otherPagesReadNothing();
    void silentDeviceGreysTheReadouts();

private:
    std::unique_ptr<ScriptedPrompts> mPrompts;
};

void TestLiveStatus::init()
{
    mPrompts = std::make_unique<ScriptedPrompts>();
}

void TestLiveStatus::cleanup()
{
    closeMessageWindows();
    ZevTest::discardMainWindow();
    mPrompts.reset();
}

void TestLiveStatus::addPageRows()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("shown");

    // Columns: voltage, current, temperature, power, SWR, band, fault,
    // highlighted band button, mode indicator / toggle caption / enabled.
    QTest::newRow("one poll") << QByteArray("^BN05;^FL04;^OS1;^WS500 015;^TM045;^VI538 123;")
                              << QStringList{"53.8 V", "12.3 A", "45 C", "500 W", "1.5", "14 MHz", "HI TEMP", "5",
                                             "Oper/Standby/on"};
    // The voltage keeps a leading zero (050 gives 05.0 V), while the current and temperature don't
    // (004 gives 0.4 A, 007 gives 7 C). Band 00 is 1.8 MHz, and ^OS0 lights Stby.
    QTest::newRow("small values") << QByteArray("^VI050 004;^TM007;^WS000 010;^BN00;^OS0;")
                                  << QStringList{"05.0 V", "0.4 A", "7 C", "0 W", "1.0", "1.8 MHz", "", "0",
                                                 "Stby/Operate/on"};
    // Fault 00 clears the shown fault. Without an ^OS reply, the toggle stays disabled with its
    // Operate caption.
    QTest::newRow("later replies win") << QByteArray("^TM045;^BN05;^TM050;^BN09;^FL04;^FL00;")
                                       << QStringList{"", "", "50 C", "", "", "28 MHz", "", "9", "none/Operate/off"};
    QTest::newRow("lower-case keys") << QByteArray("^vi538 123;^bn10;")
                                     << QStringList{"53.8 V", "12.3 A", "", "", "", "50 MHz", "", "10",
                                                    "none/Operate/off"};
    // Malformed replies are dropped and leave the earlier value in place.
    QTest::newRow("malformed fault keeps the fault shown")
        << QByteArray("^FL04;^FL;^FL4;^FLxx;")
        << QStringList{"", "", "", "", "", "", "HI TEMP", "-1", "none/Operate/off"};
    QTest::newRow("malformed values keep the values shown")
        << QByteArray("^VI538 123;^VI538;^VI5x8 123;^TM045;^TM45;")
        << QStringList{"53.8 V", "12.3 A", "45 C", "", "", "", "", "-1", "none/Operate/off"};
    // An out-of-range band clears both the band text and the highlight set by ^BN05.
    QTest::newRow("band out of range shows no band") << QByteArray("^BN05;^BN11;")
                                                     << QStringList{"", "", "", "", "", "", "", "-1", "none/Operate/off"};
    QTest::newRow("fault without a name shows its code") << QByteArray("^FL16;")
                                                         << QStringList{"", "", "", "", "", "", "16", "-1",
                                                                        "none/Operate/off"};
    // A bare ^OS; turns off both indicators and the toggle but keeps the Standby caption from
    // ^OS1.
    QTest::newRow("mode reply naming neither mode") << QByteArray("^OS1;^OS;")
                                                    << QStringList{"", "", "", "", "", "", "", "-1",
                                                                   "none/Standby/off"};
    // The unterminated ^VI reply stays in the buffer undecoded.
    QTest::newRow("unterminated reply waits") << QByteArray("^TM045;^VI538 12")
                                              << QStringList{"", "", "45 C", "", "", "", "", "-1", "none/Operate/off"};
    // Bare terminators, a lone ?, and replies this page doesn't show are skipped without upsetting
    // the temperature after them.
    QTest::newRow("noise and other replies are passed over")
        << QByteArray(";;?;ZEV900 BOOT;^RVM01.34;xyz;^TM045;;")
        << QStringList{"", "", "45 C", "", "", "", "", "-1", "none/Operate/off"};
}

void TestLiveStatus::pageShowsReplies()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    Window1 *w = ZevTest::startMainWindow();
    clearPage(w);
    Globals::m_ZEVdata = stream;
    // processZEVdata decodes whatever complete replies are in the shared buffer.
    w->processZEVdata();
    QCOMPARE(pageTexts(w), shown);
}

void TestLiveStatus::pageShowsRepliesSplitAnywhere()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);
    Window1 *w = ZevTest::startMainWindow();
    // Every split point from 0 to the stream length is tried, so a reply cut mid-key or mid-value
    // must wait in Globals::m_ZEVdata for its end. A 6-byte stream gives seven runs.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        clearPage(w);
        Globals::m_ZEVdata += stream.left(cut);
        w->processZEVdata();
        Globals::m_ZEVdata += stream.mid(cut);
        w->processZEVdata();
        QVERIFY2(pageTexts(w) == shown, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(pageTexts(w).join('|'))));
    }
}

void TestLiveStatus::bareBandReplyWithoutPort()
{
    // The boot-loader switch, and the replies after it in the same read
    // still reach the (now disabled) read-outs.
    Window1 *w = ZevTest::startMainWindow();
    // A bare ^BN; in the main firmware is taken as the boot loader. The state switches, OnOff
    // shows ON, the poll timer runs and the port is at 38400 baud. The read-outs are disabled, yet
    // the ^VI reply after the switch is still decoded.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    w->OnOff()->setText(QStringLiteral("OFF"));
    Globals::m_ZEVdata = "^BN;^VI538 123;^TM0";
    w->processZEVdata();
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(w->Timer1()->isActive());
    QCOMPARE(w->Serial1()->baudRate(), 38400);
    QVERIFY(!w->mStartup);
    QVERIFY(!w->PAVoltage()->isEnabled());
    QCOMPARE(w->PAVoltage()->text(), QStringLiteral("53.8 V"));
    // The unterminated end was discarded by the switch.
    QVERIFY(Globals::m_ZEVdata.isEmpty());

    // A proper band reply in the boot-loader state means the main firmware.
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    // BootLoader is the second spelling of the boot-loader state; band 03 is shown as 7 MHz.
    Globals::m_ZEVdata = "^BN03;";
    w->processZEVdata();
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(!w->PAVoltage()->isEnabled());
    QCOMPARE(w->Band()->text(), QStringLiteral("7 MHz"));
    // The switch started Timer1; it is stopped here.
    w->Timer1()->stop();
}

void TestLiveStatus::pageChangeEnablesByState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("enabled");

    // The tester (4) and firmware (1) pages open in any known state, including both boot-loader
    // spellings, while configuration (3) and operate (2) open only in Main. Unknown opens none,
    // giving 16 rows.
    for (const QString &state : {QStringLiteral("Main"), QStringLiteral("Bootloader"), QStringLiteral("BootLoader"),
                                 QStringLiteral("Unknown")}) {
        const bool main = state == QLatin1String("Main");
        const bool known = state != QLatin1String("Unknown");
        QTest::addRow("tester, %s", qPrintable(state)) << state << 4 << known;
        QTest::addRow("configuration, %s", qPrintable(state)) << state << 3 << main;
        QTest::addRow("firmware, %s", qPrintable(state)) << state << 1 << known;
        QTest::addRow("operate, %s", qPrintable(state)) << state << 2 << main;
    }
}

void TestLiveStatus::pageChangeEnablesByState()
{
    QFETCH(QString, state);
    QFETCH(int, page);
    QFETCH(bool, enabled);
    Window1 *w = ZevTest::startMainWindow();
    Globals::m_FirmwareStatus = state;
    // Start from the opposite so that the change is seen.
    for (QWidget *c : {static_cast<QWidget *>(w->TesterField()), static_cast<QWidget *>(w->ClearButton()),
                       static_cast<QWidget *>(w->CommandMacroButton(0)), static_cast<QWidget *>(w->CommandMacroButton(14)),
                       static_cast<QWidget *>(w->SaveConfig()), static_cast<QWidget *>(w->RestoreConfig()),
                       static_cast<QWidget *>(w->DisplayFaultTable()), static_cast<QWidget *>(w->EditBannerButton()),
                       static_cast<QWidget *>(w->SendZEVButton())})
        c->setEnabled(!enabled);
    // setCurrentIndex signals only a real change, so the tab first moves off the target page.
    w->TabPanel1()->setCurrentIndex(page == 0 ? 1 : 0);
    w->TabPanel1()->setCurrentIndex(page);
    QCOMPARE(Globals::m_TabPanel, qint64(page));
    QVERIFY(!w->mStartup);
    switch (page) {
    case 4:
        for (int i = 0; i < 15; ++i)
            QCOMPARE(w->CommandMacroButton(i)->isEnabled(), enabled);
        QCOMPARE(w->TesterField()->isEnabled(), enabled);
        QCOMPARE(w->ClearButton()->isEnabled(), enabled);
        if (enabled)
            QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->TesterField()));
        break;
    case 3:
        for (QPushButton *b : {w->EditBannerButton(), w->SaveConfig(), w->RestoreConfig(), w->DisplayFaultTable()})
            QCOMPARE(b->isEnabled(), enabled);
        break;
    case 2: {
        // On the operate page, OnOff and the poll follow any known state, unlike the read-outs,
        // which need Main. OnOff's caption is OFF in Main and ON in the boot loader.
        const bool poweredButton = !Globals::isFirmwareStatus(QStringLiteral("Unknown"));
        QCOMPARE(w->PAVoltage()->isEnabled(), enabled);
        QCOMPARE(w->GroupBox5()->isEnabled(), enabled);
        QCOMPARE(w->OperStby()->isEnabled(), enabled);
        QCOMPARE(w->OnOff()->isEnabled(), poweredButton);
        QCOMPARE(w->Timer1()->isActive(), poweredButton);
        if (poweredButton)
            QCOMPARE(w->OnOff()->text(), Globals::isFirmwareStatus(QStringLiteral("Main")) ? QStringLiteral("OFF")
                                                                                           : QStringLiteral("ON"));
        break;
    }
    case 1:
        QCOMPARE(w->SendZEVButton()->isEnabled(), enabled);
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->StatusField()));
        break;
    }
    // Every page change stops the poll.
    w->TabPanel1()->setCurrentIndex(0);
    QVERIFY(!w->Timer1()->isActive());
}

void TestLiveStatus::operatePageShowsAndFollowsTheSimulator()
{
    SimulatorProcess sim;
    // Simulator band 3 shows as 7 MHz on button 3, matching ^BN03 in the decoder rows.
    Window1 *w = startOnSimulator(
        sim, {"--status", "band=3,fault=4,operate=1,watts=500,swr=1.5,temp=45,volts=53.8,amps=12.3"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QCOMPARE(w->TabPanel1()->currentIndex(), kOperatePage);
    QTRY_COMPARE_WITH_TIMEOUT(pageTexts(w),
                              (QStringList{"53.8 V", "12.3 A", "45 C", "500 W", "1.5", "7 MHz", "HI TEMP", "3",
                                           "Oper/Standby/on"}),
                              3000);
    QVERIFY(w->PAVoltage()->isEnabled());
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));

    QVERIFY(sim.control("set band=9,fault=0,operate=0,watts=100,swr=2.5,temp=61,volts=50.0,amps=3.2"));
    QTRY_COMPARE_WITH_TIMEOUT(pageTexts(w),
                              (QStringList{"50.0 V", "3.2 A", "61 C", "100 W", "2.5", "28 MHz", "", "9",
                                           "Stby/Operate/on"}),
                              3000);
    QCOMPARE(Globals::m_BandNumber, qint64(9));
    // Nothing on this path is logged.
    QCOMPARE(logCount(w, QStringLiteral("^")), 0);
}

void TestLiveStatus::pollRunsOnlyWhileOperateIsShown()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {}, 0);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    // Started on page 0, the poll timer is off and no band query has gone out.
    QVERIFY(!w->Timer1()->isActive());
    QCOMPARE(timesReceived(sim, "^BN;"), 0);

    // Showing the page polls at once, the six queries in order, and then
    // every second.
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QVERIFY(w->Timer1()->isActive());
    QCOMPARE(w->Timer1()->interval(), 1000);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    // The first full sequence must arrive within 900 ms, before the 1000 ms interval could produce
    // it, so it comes from showing the page. Three sequences by 3.5 s show the timer repeating.
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^BN;^FL;^OS;^WS;^TM;^VI;"), 1, 900);
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^BN;^FL;^OS;^WS;^TM;^VI;"), 3, 3500);
    // Equal counts mean every band query goes out as part of the full six-query sequence.
    QCOMPARE(timesReceived(sim, "^BN;"), timesReceived(sim, "^BN;^FL;^OS;^WS;^TM;^VI;"));

    // Any other page stops it; coming back polls at once again.
    for (int page : {0, 1, 3, 4}) {
        w->TabPanel1()->setCurrentIndex(page);
        QVERIFY(!w->Timer1()->isActive());
        const int before = timesReceived(sim, "^BN;");
        w->TabPanel1()->setCurrentIndex(kOperatePage);
        QVERIFY(w->Timer1()->isActive());
        // Each return polls within 900 ms, again sooner than the interval.
        QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^BN;"), before + 1, 900);
    }
}

void TestLiveStatus::bootLoaderIsPolledWithIdentify()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--state", "boot"}, 0);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    // The boot loader is polled with I; alone. The read-outs and mode controls stay disabled while
    // OnOff, captioned ON, stays usable, and the disabled read-outs aren't greyed.
    const int before = timesReceived(sim, "I;");
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(w->OnOff()->isEnabled());
    QVERIFY(!w->PAVoltage()->isEnabled());
    QVERIFY(!w->GroupBox5()->isEnabled());
    QVERIFY(!w->OperStby()->isEnabled());
    QVERIFY(!w->Oper()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "I;"), before + 1, 900);
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "I;"), before + 3, 3500);
    QCOMPARE(timesReceived(sim, "^BN;"), 0);
    QVERIFY(!isGreyed(w->PAVoltage()));
}

void TestLiveStatus::unknownStateSendsNothing()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {}, 0);
    QVERIFY2(w, qPrintable(sim.errorString()));
    // The state is forced after start-up. Calling Timer1_Action by hand shows that the tick itself
    // sends nothing in this state, not just that the timer is off.
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    const QByteArray before = sim.received();
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(!w->OnOff()->isEnabled());
    QVERIFY(!w->PAVoltage()->isEnabled());
    w->Timer1_Action();
    QCOMPARE(sim.received(), before);
}

void TestLiveStatus::deviceDroppingIntoBootLoaderIsFollowed()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("30 C"), 3000);
    QVERIFY(sim.control("state boot"));
    // The boot loader answers the band query without a band number.
    QTRY_VERIFY_WITH_TIMEOUT(Globals::isFirmwareStatus(QStringLiteral("Bootloader")), 3000);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(w->OnOff()->isEnabled());
    QVERIFY(!w->PAVoltage()->isEnabled());
    QVERIFY(w->Timer1()->isActive());
    QCOMPARE(w->Serial1()->baudRate(), 38400);
    // From the next tick on only the identification is asked.
    const int queries = timesReceived(sim, "^BN;");
    const int identifies = timesReceived(sim, "I;");
    QTRY_VERIFY_WITH_TIMEOUT(timesReceived(sim, "I;") >= identifies + 2, 3500);
    QCOMPARE(timesReceived(sim, "^BN;"), queries);
}

void TestLiveStatus::otherPagesReadNothing()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("30 C"), 3000);
    // A reply that arrives on another page waits in the port.
    w->TabPanel1()->setCurrentIndex(3);
    QVERIFY(sim.control("set temp=72"));
    w->Serial1()->write("^TM;");
    // The answer ^TM072; is seven bytes. It stays in the port while the receive buffer is empty
    // and the old 30 C is shown.
    QTRY_COMPARE_WITH_TIMEOUT(w->Serial1()->bytesAvailable(), qint64(7), 2000);
    QVERIFY(Globals::m_ZEVdata.isEmpty());
    QCOMPARE(w->Temperature()->text(), QStringLiteral("30 C"));
    // Back on the page it is read and decoded, even though nothing else
    // arrives after it.
    QVERIFY(sim.control("state silent"));
    // Silencing the simulator first means the only data to read is the waiting reply, which must
    // be decoded within 900 ms.
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("72 C"), 900);
    QCOMPARE(w->Serial1()->bytesAvailable(), qint64(0));
}

void TestLiveStatus::silentDeviceGreysTheReadouts()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("30 C"), 3000);
    QVERIFY(!isGreyed(w->PAVoltage()));
    const QString notResponding = QStringLiteral("ZEV is not responding.");
    const int logged = logCount(w, notResponding);

    QVERIFY(sim.control("state silent"));
    // Greying waits for the silence to be detected, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(isGreyed(w->PAVoltage()), 5000);
    for (QLineEdit *f : {w->PACurrent(), w->Temperature(), w->Band(), w->Power(), w->SWR(), w->CurrentFault()})
        QVERIFY(isGreyed(f));
    QCOMPARE(logCount(w, notResponding), logged + 1);
    // The last values stay readable, greyed, and the poll goes on; the
    // silence is logged once.
    QCOMPARE(w->Temperature()->text(), QStringLiteral("30 C"));
    const int polls = timesReceived(sim, "^BN;");
    // The poll keeps running while the device is silent, and the log count stays at one.
    QTRY_VERIFY_WITH_TIMEOUT(timesReceived(sim, "^BN;") >= polls + 2, 3500);
    QCOMPARE(logCount(w, notResponding), logged + 1);

    // The temperature is changed before the device answers again, so 55 C proves that fresh
    // replies are decoded; the recovery adds no log line.
    QVERIFY(sim.control("set temp=55"));
    QVERIFY(sim.control("state main"));
    QTRY_VERIFY_WITH_TIMEOUT(!isGreyed(w->PAVoltage()), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("55 C"), 3000);
    for (QLineEdit *f : {w->PACurrent(), w->Temperature(), w->Band(), w->Power(), w->SWR(), w->CurrentFault()})
        QVERIFY(!isGreyed(f));
    QCOMPARE(logCount(w, notResponding), logged + 1);
}

ZEV_TEST_MAIN(TestLiveStatus)
#include "tst_livestatus.moc"
