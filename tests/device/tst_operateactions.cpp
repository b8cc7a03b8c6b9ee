// The "Operate" page's buttons on the simulator: each writes its command,
// and the page follows what the device reports.
#include "livestatushelpers.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace LiveStatus;

class TestOperateActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operateStandbyRoundTrip();
    void bandButton_data();
    void bandButton();
    void clearFault();
    void powerRoundTrip();
    void powerOffAndOnKeepTheMainSpeed();
    void powerOnWithoutAKnownSpeedSensesAgain();
    void powerOffNotTakenIsFollowed();
    void repliesBeforeThePowerSwitchAreDiscarded();

private:
    std::unique_ptr<ScriptedPrompts> mPrompts;
};

void TestOperateActions::init()
{
    mPrompts = std::make_unique<ScriptedPrompts>();
}

void TestOperateActions::cleanup()
{
    ZevTest::discardMainWindow();
    mPrompts.reset();
}

void TestOperateActions::operateStandbyRoundTrip()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "operate=0"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(isBold(w->Stby()), 3000);
    QCOMPARE(w->OperStby()->text(), QStringLiteral("Operate"));
    QVERIFY(w->OperStby()->isEnabled());

    w->OperStby()->click();
    // Nothing changes until the device's reply is decoded.
    QCOMPARE(w->OperStby()->text(), QStringLiteral("Operate"));
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^OS1;^OS;"), 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(w->OperStby()->text(), QStringLiteral("Standby"), 2000);
    QVERIFY(isBold(w->Oper()));
    QVERIFY(w->Oper()->isEnabled());
    QVERIFY(!isBold(w->Stby()));
    QVERIFY(!w->Stby()->isEnabled());

    w->OperStby()->click();
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^OS0;^OS;"), 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(w->OperStby()->text(), QStringLiteral("Operate"), 2000);
    QVERIFY(isBold(w->Stby()));
    QVERIFY(!isBold(w->Oper()));

    // A caption naming neither mode writes nothing.
    w->Timer1()->stop();
    const QByteArray before = sim.received();
    w->OperStby()->setText(QStringLiteral("Busy"));
    w->OperStby_Action();
    QVERIFY(sim.control("set temp=31")); // a round trip through the simulator
    QCOMPARE(sim.received(), before);
}

void TestOperateActions::bandButton_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("first band") << 0 << "1.8 MHz" << QByteArray("^BN00;");
    QTest::newRow("second row") << 4 << "10 MHz" << QByteArray("^BN04;");
    QTest::newRow("last band") << 10 << "50 MHz" << QByteArray("^BN10;");
}

void TestOperateActions::bandButton()
{
    QFETCH(int, index);
    QFETCH(QString, readout);
    QFETCH(QByteArray, command);
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "band=7"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Band()->text(), QStringLiteral("21 MHz"), 3000);

    w->BandSelected(index)->click();
    // The pressed button is highlighted before any reply.
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(w->BandSelected(i)->font().bold(), i == index);
        QCOMPARE(w->BandSelected(i)->font().pixelSize() == 18, i == index);
    }
    QCOMPARE(w->Band()->text(), readout);
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, command), 1, 2000);
    // The device now reports the band; the poll keeps the page on it.
    QTRY_COMPARE_WITH_TIMEOUT(Globals::m_BandNumber, qint64(index), 3000);
    QCOMPARE(w->Band()->text(), readout);
    QVERIFY(w->BandSelected(index)->font().bold());
}

void TestOperateActions::clearFault()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "fault=9"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->CurrentFault()->text(), QStringLiteral("REFL HI"), 3000);
    w->Timer1()->stop();
    w->ClearCurrentFaultButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^FLC;^FL;"), 1, 2000);
    // The answer to the query written with it empties the field.
    QTRY_COMPARE_WITH_TIMEOUT(w->CurrentFault()->text(), QString(), 2000);
}

void TestOperateActions::powerRoundTrip()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "temp=40"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("40 C"), 3000);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));

    w->OnOff()->click();
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().contains(QStringLiteral("running boot loader at 38400 bit/s")), 3000);
    // The boot loader answers the poll's identification.
    QTRY_VERIFY_WITH_TIMEOUT(sim.sent().contains("ZEV900"), 3000);

    QVERIFY(sim.control("set temp=44"));
    w->OnOff()->click();
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().contains(QStringLiteral("running main firmware at 38400 bit/s")), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("44 C"), 3000);
    QVERIFY(w->PAVoltage()->isEnabled());
}

void TestOperateActions::powerOffAndOnKeepTheMainSpeed()
{
    // The simulator is put into the state each command asks for: it may
    // read a command only after the port has changed speed (a
    // pseudo-terminal keeps no order between the two) and then drop it.
    // The round trip itself is checked at one speed in powerRoundTrip.
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--speed", "9600", "--status", "temp=40"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QCOMPARE(Globals::m_dwBaudRate, 9600.0);
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("40 C"), 3000);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));

    // Off: into the boot loader at 38400 bit/s.
    w->OnOff()->click();
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(w->OnOff()->isEnabled());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    QCOMPARE(w->Serial1()->baudRate(), 38400);
    QCOMPARE(Globals::m_dwBaudRate, 9600.0);
    QVERIFY(!w->PAVoltage()->isEnabled());
    QVERIFY(!w->SendZEVButton()->isEnabled());
    QVERIFY(w->Timer1()->isActive());
    QVERIFY(!w->mStartup);
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "^on0;"), 1, 2000);
    QVERIFY(sim.control("state boot"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.sent().contains("ZEV900"), 3000);

    // On: the main firmware talks at its own speed again, without a probe.
    QVERIFY(sim.control("set temp=44"));
    const int probesBefore = timesReceived(sim, ";;;;;");
    w->OnOff()->click();
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QCOMPARE(w->Serial1()->baudRate(), 9600);
    QVERIFY(w->PAVoltage()->isEnabled());
    QVERIFY(w->OperStby()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(timesReceived(sim, "P;"), 1, 2000);
    QVERIFY(sim.control("state main"));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("44 C"), 3000);
    // Confirmed by the replies: no sensing follows within the check time.
    const int polls = timesReceived(sim, "^BN;");
    QTRY_VERIFY_WITH_TIMEOUT(timesReceived(sim, "^BN;") >= polls + LinkWatch::kConfirmTicks, 4500);
    QCOMPARE(timesReceived(sim, ";;;;;"), probesBefore);
    QVERIFY(!isGreyed(w->Temperature()));
}

void TestOperateActions::powerOnWithoutAKnownSpeedSensesAgain()
{
    // Found in the boot loader at start, so the main firmware's speed was
    // never seen: after "P;" the port is at the boot loader's speed and the
    // main firmware (at 9600 bit/s) cannot answer. The missing confirmation
    // makes the program sense the device again.
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--state", "boot", "--speed", "9600", "--status", "temp=41"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    w->OnOff()->click();
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QTRY_COMPARE_WITH_TIMEOUT(w->Serial1()->baudRate(), 9600, 12000);
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("41 C"), 3000);
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QVERIFY(w->PAVoltage()->isEnabled());
    QVERIFY(w->Timer1()->isActive());
    QVERIFY(!w->mStartup);
    QVERIFY(!isGreyed(w->Temperature()));
}

void TestOperateActions::powerOffNotTakenIsFollowed()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "temp=42"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("42 C"), 3000);
    w->OnOff()->click();
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    // The device comes straight back in its main firmware, as if it had
    // never been switched off.
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains(QStringLiteral("restarting")), 2000);
    QVERIFY(sim.control("state main"));
    QVERIFY(sim.control("set temp=43"));
    QTRY_VERIFY_WITH_TIMEOUT(Globals::isFirmwareStatus(QStringLiteral("Main")), 9000);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QVERIFY(w->PAVoltage()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("43 C"), 3000);
    QVERIFY(w->Timer1()->isActive());
    QVERIFY(!w->mStartup);
}

void TestOperateActions::repliesBeforeThePowerSwitchAreDiscarded()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--status", "temp=42"}, kOperatePage);
    QVERIFY2(w, qPrintable(sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("42 C"), 3000);
    w->Timer1()->stop();
    {
        // A reply waiting unread in the port (its event held back) and an
        // unterminated end in the buffer when the switch begins.
        const QSignalBlocker block(w->Serial1());
        QVERIFY(sim.control("set temp=99"));
        w->Serial1()->write("^TM;");
        // Replies to the last poll may still be ahead of it; ours comes last.
        QTRY_VERIFY_WITH_TIMEOUT(w->Serial1()->peek(w->Serial1()->bytesAvailable()).endsWith("^TM099;"), 2000);
        Globals::m_ZEVdata = "^TM0";
        w->OnOff()->click();
    }
    QVERIFY(Globals::m_ZEVdata.isEmpty());
    QCOMPARE(w->Serial1()->bytesAvailable(), qint64(0));
    QCOMPARE(w->Temperature()->text(), QStringLiteral("42 C"));
}

ZEV_TEST_MAIN(TestOperateActions)
#include "tst_operateactions.moc"
