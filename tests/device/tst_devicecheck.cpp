// The device check at start-up and from "Test Communications": what is
// logged, shown in the message window, put in the installed-version label
// and the window title, and the lock-out of a device that is not a ZEV900.
#include "livestatushelpers.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using namespace LiveStatus;

namespace {

const QString kNotResponding = QStringLiteral("ZEV is not responding.");
const QString kNoPortOpen = QStringLiteral("No serial port is open.");
const QString kWrongDeviceBox = QStringLiteral("Connected device does not appear\n to be an Quorvane ZEV900");
const QString kWrongDeviceLog = QStringLiteral("Connected device does not appear to be an Quorvane ZEV900");

} // namespace

class TestDeviceCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainFirmware();
    void bootLoader();
    void unreadableVersion();
    void nothingAnswers();
    void wrongDevice_data();
    void wrongDevice();
    void wrongDeviceStaysLockedOut();
    void busyCursorWhileSensing_data();
    void busyCursorWhileSensing();

private:
    std::unique_ptr<ScriptedPrompts> mPrompts;
};

void TestDeviceCheck::init()
{
    mPrompts = std::make_unique<ScriptedPrompts>();
}

void TestDeviceCheck::cleanup()
{
    closeMessageWindows();
    ZevTest::discardMainWindow();
    mPrompts.reset();
}

// Serial "1234" reaches the title as "01234", padded to five digits. The log line and the
// message-window text differ: the log has "Version" and one line, the window has "version" and a
// line break before the port.
void TestDeviceCheck::mainFirmware()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--speed", "9600", "--serial", "1234", "--version", "01.34"});
    QVERIFY2(w, qPrintable(sim.errorString()));
    const QString port = sim.devicePath();
    const QString logLine = QStringLiteral("ZEV Version 01.34. ") + port + QStringLiteral(" RS-232 speed 9600 bit/s");
    QCOMPARE(logCount(w, logLine), 1);
    QCOMPARE(w->windowTitle(), identityTitle(QStringLiteral("01234"), port, QStringLiteral("9600")));
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QVERIFY(w->SendZEVButton()->isEnabled());
    QVERIFY(mPrompts->shown.isEmpty());

    // The label and title are overwritten with "old" so the checks after the click show that Test
    // Communications writes them again rather than leaving the start-up values.
    w->MCUinstalledText()->setText(QStringLiteral("old"));
    w->setWindowTitle(QStringLiteral("old"));
    w->TestCommunications()->click();
    QCOMPARE(messageWindowText(),
             QStringLiteral("ZEV version 01.34. \n") + port + QStringLiteral(" RS-232 speed 9600 bit/s"));
    // Start-up wrote this line once and the button adds a second; the CheckZEVVersion call below
    // makes the count 3.
    QCOMPARE(logCount(w, logLine), 2);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(w->windowTitle(), identityTitle(QStringLiteral("01234"), port, QStringLiteral("9600")));
    QVERIFY(!w->mStartup);

    // The device check of the firmware page senses again and says so.
    QVERIFY(w->CheckZEVVersion());
    QCOMPARE(logCount(w, logLine), 3);
}

// In the boot state no version is read. The line reports the waiting state at the default 38400
// bit/s, the label stays "---" and the title is the plain version title, yet the send button stays
// enabled.
void TestDeviceCheck::bootLoader()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--state", "boot"});
    QVERIFY2(w, qPrintable(sim.errorString()));
    const QString text = QStringLiteral("ZEV waiting for power button or firmware load. RS-232 speed 38400 bit/s");
    QCOMPARE(logCount(w, text), 1);
    // During start-up the label keeps its text and the title stays.
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QVERIFY(w->SendZEVButton()->isEnabled());

    // "old" is written so that the check after the click shows the button puts "---" back, unlike
    // start-up, which leaves the label as it was.
    w->MCUinstalledText()->setText(QStringLiteral("old"));
    w->TestCommunications()->click();
    QCOMPARE(messageWindowText(), text);
    QCOMPARE(logCount(w, text), 2);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QVERIFY(w->SendZEVButton()->isEnabled());
}

// A version given as "1.34" rather than in the two-digit "01.34" form shows as "N/A" in the label
// and the log and disables the send button. The serial "7" still reaches the title as "00007", and
// with no speed given the speed is 38400.
void TestDeviceCheck::unreadableVersion()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--version", "1.34", "--serial", "7"});
    QVERIFY2(w, qPrintable(sim.errorString()));
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("N/A"));
    QVERIFY(!w->SendZEVButton()->isEnabled());
    QCOMPARE(w->windowTitle(), identityTitle(QStringLiteral("00007"), sim.devicePath(), QStringLiteral("38400")));
    QCOMPARE(logCount(w, QStringLiteral("ZEV Version N/A. ") + sim.devicePath() + QStringLiteral(" RS-232 speed 38400 bit/s")),
             1);
}

void TestDeviceCheck::nothingAnswers()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {});
    QVERIFY2(w, qPrintable(sim.errorString()));
    // The title is kept so that the port-closed check can show that a failed check leaves it as it
    // was.
    const QString title = w->windowTitle();
    // A silent device on an open port is not taken for a missing port.
    QVERIFY(sim.control(QStringLiteral("state silent")));
    w->TestCommunications()->click();
    QCOMPARE(messageWindowText(), kNotResponding);
    QCOMPARE(logCount(w, kNoPortOpen), 0);
    closeMessageWindows();
    // With the port closed nothing can answer, and the sensing ends at once.
    w->Serial1()->close();
    // This count is taken before the port-closed click, so the comparison after it shows the click
    // writes no not-responding line to the log while still showing that text in the window.
    const int logged = logCount(w, kNotResponding);

    w->TestCommunications()->click();
    QCOMPARE(messageWindowText(), kNotResponding);
    QCOMPARE(logCount(w, kNotResponding), logged);
    // The log says why nothing could answer.
    QCOMPARE(logCount(w, kNoPortOpen), 1);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));
    QVERIFY(!w->SendZEVButton()->isEnabled());
    QCOMPARE(w->windowTitle(), title);

    // Called directly, CheckZEVVersion logs the not-responding line once more (logged + 1) and
    // puts "---" back over "old".
    w->MCUinstalledText()->setText(QStringLiteral("old"));
    QVERIFY(!w->CheckZEVVersion());
    QCOMPARE(logCount(w, kNotResponding), logged + 1);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));

    // While start-up runs the label keeps its text.
    w->MCUinstalledText()->setText(QStringLiteral("old"));
    // mStartup is set by hand and cleared right after the call. Only the flag decides whether the
    // label is reset, and left true it would change what later steps see.
    w->mStartup = true;
    QVERIFY(!w->CheckZEVVersion());
    w->mStartup = false;
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("old"));
}

// Each row is an answer the simulator gives in its sibling state. Every one must be taken as
// another model, not as silence and not as a ZEV900.
void TestDeviceCheck::wrongDevice_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("command given back") << "I;";
    QTest::newRow("QW8") << "QW8;";
    QTest::newRow("lower case") << "lum900;";
    QTest::newRow("upper case") << "LUM900;";
}

void TestDeviceCheck::wrongDevice()
{
    QFETCH(QString, answer);
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--state", "sibling:" + answer});
    QVERIFY2(w, qPrintable(sim.errorString()));
    // Exactly one "message" prompt, holding the box text, is expected; a second box or any "ZEV
    // Version" line would mean the check went on after spotting the other model.
    QCOMPARE(mPrompts->texts(QStringLiteral("message")), QStringList{kWrongDeviceBox});
    QCOMPARE(logCount(w, kWrongDeviceLog), 1);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("N/A"));
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QCOMPARE(logCount(w, QStringLiteral("ZEV Version")), 0);
    // The casts let one brace list hold widgets of different types, and objectName is passed as
    // the failure text so the widget still enabled is named.
    for (QWidget *c : {static_cast<QWidget *>(w->SendZEVButton()), static_cast<QWidget *>(w->OnOff()),
                       static_cast<QWidget *>(w->SaveConfig()), static_cast<QWidget *>(w->TesterField()),
                       static_cast<QWidget *>(w->CommandMacroButton(0))})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
}

void TestDeviceCheck::wrongDeviceStaysLockedOut()
{
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, {"--state", "sibling:LUM900;"});
    QVERIFY2(w, qPrintable(sim.errorString()));
    QCOMPARE(logCount(w, kWrongDeviceLog), 1);

    // The button shows the same box and ends there: no status text.
    w->TestCommunications()->click();
    // The button adds a second identical box and log line. The empty message window shows that no
    // status text follows them.
    QCOMPARE(mPrompts->texts(QStringLiteral("message")), (QStringList{kWrongDeviceBox, kWrongDeviceBox}));
    QCOMPARE(logCount(w, kWrongDeviceLog), 2);
    QVERIFY(messageWindowText().isEmpty());
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("N/A"));

    // No page brings the device controls back, and nothing is polled.
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(!w->OnOff()->isEnabled());
    QVERIFY(!w->OperStby()->isEnabled());
    QVERIFY(!w->GroupBox5()->isEnabled());
    w->TabPanel1()->setCurrentIndex(4);
    QVERIFY(!w->TesterField()->isEnabled());
    QVERIFY(!w->CommandMacroButton(3)->isEnabled());
    w->TabPanel1()->setCurrentIndex(3);
    QVERIFY(!w->SaveConfig()->isEnabled());
    w->TabPanel1()->setCurrentIndex(1);
    QVERIFY(!w->SendZEVButton()->isEnabled());

    // Every sender refuses, and says why.
    const QByteArray before = sim.received();
    w->OperStby()->setText(QStringLiteral("Operate"));
    w->OperStby_Action();
    w->BandSelected_Action(3);
    w->ClearCurrentFaultButton_Action();
    w->OnOff()->setText(QStringLiteral("OFF"));
    w->OnOff_Action();
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    w->Timer1_Action();
    QVERIFY(sim.control("set temp=30")); // a round trip through the simulator
    QCOMPARE(sim.received(), before);
    // Four locked-out lines are expected from these five calls, and the OnOff text stays "OFF", as
    // it was set before OnOff_Action.
    QCOMPARE(logCount(w, DeviceLink::lockedOutText()), 4);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));

    // A check that finds a ZEV900 ends the lock-out.
    QVERIFY(sim.control("state main"));
    w->TabPanel1()->setCurrentIndex(0);
    w->TestCommunications()->click();
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QVERIFY(w->Timer1()->isActive());
    QVERIFY(w->OperStby()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w->Temperature()->text(), QStringLiteral("30 C"), 3000);
}

// Three buttons run the device check. For Test Communications there are two more device cases:
// "sibling" stays another model, while "unlocked" starts as one and is switched to main before the
// click, so the click lifts the lock-out.
void TestDeviceCheck::busyCursorWhileSensing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("device");
    QTest::newRow("Test Communications") << "TestCommunications" << "main";
    QTest::newRow("Check Versions Now") << "GetRevButton" << "main";
    QTest::newRow("the Default folder button") << "DefaultButton" << "main";
    QTest::newRow("Test Communications, another model") << "TestCommunications" << "sibling";
    QTest::newRow("Test Communications, a locked-out unit now a ZEV900") << "TestCommunications" << "unlocked";
}

// The device checks hold the window for seconds: the busy cursor shows
// while the device is sensed (every trace line of the sensing is written
// under it), the wrong-device box and line come without it, and nothing is
// left on the cursor stack afterwards.
void TestDeviceCheck::busyCursorWhileSensing()
{
    QFETCH(QString, button);
    QFETCH(QString, device);
    SimulatorProcess sim;
    Window1 *w = startOnSimulator(sim, device == QLatin1String("main") ? QStringList()
                                                                       : QStringList{"--state", "sibling:LUM900;"});
    QVERIFY2(w, qPrintable(sim.errorString()));
    if (device == QLatin1String("unlocked"))
        QVERIFY(sim.control(QStringLiteral("state main")));
    // No override cursor may be set before the click, or the empty-stack check after it would
    // prove nothing.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Verbose mode makes the sensing write its Send and Response trace lines into the status
    // field; the lambda sorts those lines.
    Globals::m_Verbose = true;
    QStringList busyLines;
    QStringList idleLines;
    connect(w->StatusField(), &QPlainTextEdit::textChanged, this, [w, &busyLines, &idleLines] {
        // The second-to-last newline-separated section is taken as the newest line, and its first
        // nine characters are dropped. The rest can then be matched against kWrongDeviceLog and
        // the "^(Send|Response) " pattern.
        const QString line = w->StatusField()->toPlainText().section(QLatin1Char('\n'), -2, -2).mid(9);
        const QCursor *cursor = QGuiApplication::overrideCursor();
        (cursor && cursor->shape() == Qt::WaitCursor ? busyLines : idleLines).append(line);
    });

    w->findChild<QPushButton *>(button)->click();

    QVERIFY(!QGuiApplication::overrideCursor());
    // All trace lines from both lists are gathered. The test passes only if there are some and the
    // busy list holds the same ones in the same order, so no trace line was written without the
    // wait cursor.
    const QStringList sensing = (busyLines + idleLines).filter(QRegularExpression(QStringLiteral("^(Send|Response) ")));
    QVERIFY(!sensing.isEmpty());
    QCOMPARE(busyLines.filter(QRegularExpression(QStringLiteral("^(Send|Response) "))), sensing);
    // In the sibling case the wrong-device line must come with the cursor normal and the last
    // message prompt must be the box. The other cases must end with the version line in the status
    // field.
    if (device == QLatin1String("sibling")) {
        QVERIFY(idleLines.contains(kWrongDeviceLog));
        QCOMPARE(mPrompts->texts(QStringLiteral("message")).last(), kWrongDeviceBox);
    } else {
        QVERIFY(w->StatusField()->toPlainText().contains(QStringLiteral("ZEV Version 01.34.")));
    }
}

ZEV_TEST_MAIN(TestDeviceCheck)
#include "tst_devicecheck.moc"
