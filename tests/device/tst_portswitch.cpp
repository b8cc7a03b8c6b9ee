// The main window when the user closes its port or switches it to another
// device: two simulated amplifiers of different speeds and serial numbers.
// Nothing of the first may stay shown as connected, nothing is sent to the
// second until a check identifies it, and the check then shows the second;
// a second found in its boot loader is switched on at its own speed, not
// the first's.
#include "livestatushelpers.h"

#include "app/portlist.h"
#include "device/devicecommands.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace LiveStatus;

namespace {

constexpr int kPortPage = 0;
constexpr int kFirmwarePage = 1;

QList<QLineEdit *> readouts(Window1 *w)
{
    return {w->PAVoltage(), w->PACurrent(), w->Temperature(), w->Band(), w->Power(), w->SWR(), w->CurrentFault()};
}

// The "Operate" page's controls that talk to the device.
QList<QWidget *> operateControls(Window1 *w)
{
    QList<QWidget *> controls{w->OnOff(), w->OperStby(), w->GroupBox5()};
    for (int i = 0; i < 11; ++i)
        controls.append(w->BandSelected(i));
    return controls;
}

} // namespace

class TestPortSwitch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void switchShowsNoDevice_data();
    void switchShowsNoDevice();
    void sameListedPortKeepsTheDevice();
    void bootLoaderFoundAfterTheSwitchStartsAtItsOwnSpeed_data();
    void bootLoaderFoundAfterTheSwitchStartsAtItsOwnSpeed();

private:
    QString linkA() const { return mDir->filePath(QStringLiteral("zevA")); }
    QString linkB() const { return mDir->filePath(QStringLiteral("zevB")); }

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<SimulatorProcess> mFirst;
    std::unique_ptr<SimulatorProcess> mSecond;
    std::unique_ptr<ScriptedPrompts> mPrompts;
};

void TestPortSwitch::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mPrompts = std::make_unique<ScriptedPrompts>();
    // Two amplifiers that differ in everything the window shows of them.
    mFirst = std::make_unique<SimulatorProcess>();
    QVERIFY2(mFirst->start({"--link", linkA(), "--speed", "9600", "--serial", "12345", "--version", "01.34"}),
             qPrintable(mFirst->errorString()));
    mSecond = std::make_unique<SimulatorProcess>();
    QVERIFY2(mSecond->start({"--link", linkB(), "--speed", "38400", "--serial", "222", "--version", "01.35"}),
             qPrintable(mSecond->errorString()));
    const QString a = linkA();
    const QString b = linkB();
    // The machine's own ports stay out of these tests.
    PortList::setProvider([a, b] {
        return QList<SerialPortEntry>{{QStringLiteral("zevA"), a}, {QStringLiteral("zevB"), b}};
    });
    DeviceLink::reset();
    RadioState::reset();
}

void TestPortSwitch::cleanup()
{
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    closeMessageWindows();
    ZevTest::discardMainWindow();
    PortList::setProvider({});
    mPrompts.reset();
    mSecond.reset();
    mFirst.reset();
    mDir.reset();
}

void TestPortSwitch::switchShowsNoDevice_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("page");
    // Where the window ends up: "second" on the other amplifier, "none" on
    // no port at all.
    QTest::addColumn<QString>("ends");
    QTest::newRow("typed path edited, Operate shown") << "edit" << kOperatePage << "second";
    QTest::newRow("typed path edited, Port shown") << "edit" << kPortPage << "second";
    QTest::newRow("typed path edited, Firmware shown") << "edit" << kFirmwarePage << "second";
    QTest::newRow("other listed port chosen") << "row" << kOperatePage << "second";
    QTest::newRow("typed path ticked over a listed port") << "tick" << kOperatePage << "second";
    QTest::newRow("typed path unticked back to the listed port") << "untick" << kOperatePage << "second";
    QTest::newRow("typed path unticked, no listed port chosen") << "close" << kOperatePage << "none";
    QTest::newRow("typed path that does not open") << "missing" << kOperatePage << "none";
    QTest::newRow("refresh finds the listed port gone") << "gone" << kOperatePage << "none";
}

void TestPortSwitch::switchShowsNoDevice()
{
    QFETCH(QString, way);
    QFETCH(int, page);
    QFETCH(QString, ends);

    // On the first amplifier: typed, or chosen in the list.
    const bool startsListed = way == QLatin1String("row") || way == QLatin1String("tick") || way == QLatin1String("gone");
    QList<QPair<QString, QString>> prefs{{QStringLiteral("Tab"), QString::number(page)}};
    if (startsListed) {
        prefs << qMakePair(QStringLiteral("PortName"), QStringLiteral("zevA"))
              << qMakePair(QStringLiteral("PortField"), linkB());
    } else {
        prefs << qMakePair(QStringLiteral("PortCheck"), QStringLiteral("true"))
              << qMakePair(QStringLiteral("PortField"), linkA());
        // Unticking goes back to the listed port the list shows.
        if (way == QLatin1String("untick"))
            prefs << qMakePair(QStringLiteral("PortName"), QStringLiteral("zevB"));
    }
    Window1 *w = ZevTest::startMainWindow(prefs);
    QVERIFY(w->Serial1()->isOpen());
    const QString firstName = startsListed ? QStringLiteral("zevA") : linkA();
    QCOMPARE(w->windowTitle(), identityTitle(QStringLiteral("12345"), firstName, QStringLiteral("9600")));
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    if (page == kOperatePage) {
        QTRY_VERIFY(timesReceived(*mFirst, "^VI;") >= 1);
        QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());
        QTRY_VERIFY(!w->Band()->text().isEmpty());
        QVERIFY(w->BandSelected(3)->isEnabled());
    }

    if (way == QLatin1String("edit")) {
        w->PortField()->setText(linkB());
        w->PortField_LostFocus();
    } else if (way == QLatin1String("row")) {
        w->SerialPortMenu()->setCurrentIndex(1);
    } else if (way == QLatin1String("tick")) {
        w->PortCheck()->setChecked(true);
    } else if (way == QLatin1String("untick") || way == QLatin1String("close")) {
        w->PortCheck()->setChecked(false);
    } else if (way == QLatin1String("missing")) {
        w->PortField()->setText(mDir->filePath(QStringLiteral("nothing")));
        w->PortField_LostFocus();
    } else if (way == QLatin1String("gone")) {
        PortList::setProvider([] { return QList<SerialPortEntry>(); });
        w->RefreshPortButton()->click();
    }
    QCOMPARE(w->Serial1()->isOpen(), ends == QLatin1String("second"));
    const QByteArray heardByFirst = mFirst->received();

    // As before any check: no device, the program's own title, no version.
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Unknown")));
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(!w->SendZEVButton()->isEnabled());
    if (page != kOperatePage)
        w->TabPanel1()->setCurrentIndex(kOperatePage);
    for (QLineEdit *field : readouts(w))
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName() + ": " + field->text()));
    for (QWidget *control : operateControls(w))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    for (int i = 0; i < 11; ++i)
        QVERIFY(!isBold(w->BandSelected(i)));

    // And it stays so: more than one poll interval passes without a byte
    // to either amplifier (an absence is waited for, not polled for).
    QTest::qWait(1500);
    QCOMPARE(mSecond->received(), QByteArray());
    QCOMPARE(mFirst->received(), heardByFirst);
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QVERIFY(w->PAVoltage()->text().isEmpty());

    if (ends != QLatin1String("second"))
        return;
    // The check identifies the second amplifier, and the page follows it.
    const QString secondName = way == QLatin1String("row") || way == QLatin1String("untick") ? QStringLiteral("zevB")
                                                                                               : linkB();
    w->TestCommunications()->click();
    QCOMPARE(w->windowTitle(), identityTitle(QStringLiteral("00222"), secondName, QStringLiteral("38400")));
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.35"));
    w->TabPanel1()->setCurrentIndex(kPortPage);
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QTRY_VERIFY(timesReceived(*mSecond, "^VI;") >= 1);
    QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());
    QVERIFY(w->BandSelected(3)->isEnabled());
    QCOMPARE(mFirst->received(), heardByFirst);
}

// "Refresh Port List" opens the listed port that is still there again: it
// is the same amplifier, still shown and still polled.
void TestPortSwitch::sameListedPortKeepsTheDevice()
{
    Window1 *w = ZevTest::startMainWindow(
        {{QStringLiteral("PortName"), QStringLiteral("zevA")}, {QStringLiteral("Tab"), QString::number(kOperatePage)}});
    const QString title = identityTitle(QStringLiteral("12345"), QStringLiteral("zevA"), QStringLiteral("9600"));
    QCOMPARE(w->windowTitle(), title);
    QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());

    w->RefreshPortButton()->click();
    QVERIFY(w->Serial1()->isOpen());
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QVERIFY(w->Timer1()->isActive());
    const int polls = timesReceived(*mFirst, "^VI;");
    QTRY_VERIFY(timesReceived(*mFirst, "^VI;") > polls);
    QVERIFY(w->BandSelected(3)->isEnabled());
    QCOMPARE(mSecond->received(), QByteArray());
}

void TestPortSwitch::bootLoaderFoundAfterTheSwitchStartsAtItsOwnSpeed_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("typed path edited") << false;
    QTest::newRow("other listed port chosen") << true;
}

// The second amplifier waits in its boot loader, which talks at 38400 bit/s
// whatever its main firmware's speed; the first runs at 9600. Switched on
// after the check, the second is taken at the speed the check found, never
// at the first's main speed, and its readings come without another search
// for the speed.
void TestPortSwitch::bootLoaderFoundAfterTheSwitchStartsAtItsOwnSpeed()
{
    QFETCH(bool, listed);
    QVERIFY(mSecond->control(QStringLiteral("state boot")));
    QList<QPair<QString, QString>> prefs{{QStringLiteral("Tab"), QString::number(kOperatePage)}};
    if (listed)
        prefs << qMakePair(QStringLiteral("PortName"), QStringLiteral("zevA"));
    else
        prefs << qMakePair(QStringLiteral("PortCheck"), QStringLiteral("true"))
              << qMakePair(QStringLiteral("PortField"), linkA());
    Window1 *w = ZevTest::startMainWindow(prefs);
    QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());
    QCOMPARE(w->Serial1()->baudRate(), 9600);

    if (listed) {
        w->SerialPortMenu()->setCurrentIndex(1);
    } else {
        w->PortField()->setText(linkB());
        w->PortField_LostFocus();
    }
    w->TestCommunications()->click();
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    w->TabPanel1()->setCurrentIndex(kPortPage);
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("ON"));
    QVERIFY(w->OnOff()->isEnabled());
    QVERIFY(w->PAVoltage()->text().isEmpty());

    const qsizetype heardBefore = mSecond->received().size();
    w->OnOff()->click();
    QCOMPARE(w->Serial1()->baudRate(), 38400);
    QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());
    QCOMPARE(w->Serial1()->baudRate(), 38400);
    QCOMPARE(w->OnOff()->text(), QStringLiteral("OFF"));
    QVERIFY(!mSecond->received().mid(heardBefore).contains(DeviceCommands::ProbeSecond));
}

ZEV_TEST_MAIN(TestPortSwitch)
#include "tst_portswitch.moc"
