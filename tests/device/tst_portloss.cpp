// The main window when its serial port goes away: the simulator is killed
// with SIGKILL (as a USB adapter is pulled out), the window must go idle and
// show the loss, every running exchange must end with its own failure, and
// a new simulator on the same link path must bring the window back.
#include "livestatushelpers.h"

#include "app/portlist.h"
#include "config/faulttablewindow.h"
#include "device/serialline.h"
#include "firmware/loadwindow.h"
#include "firmware/versionedfilename.h"
#include "firmwarefiles.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace LiveStatus;

namespace {

// Tab indices, used both in the "Tab" preference and with TabPanel1()->setCurrentIndex.
constexpr int kFirmwarePage = 1;
constexpr int kConfigurationPage = 3;

// The event loop answers: a zero timer fires within limitMs.
bool responsive(int limitMs = 200)
{
    // The zero timer is queued first; events are then processed in passes of up to 10 ms until it
    // fires or limitMs has passed. A loop held up elsewhere makes this return false.
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    QElapsedTimer timer;
    timer.start();
    while (!fired && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return fired;
}

// Every file in folder, hidden ones (such as a temporary file) included.
QStringList everyFile(const QString &folder)
{
    // Hidden and System are added so that a left-over temporary dot file also counts;
    // NoDotAndDotDot keeps "." and ".." out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestPortLoss : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pollingWindowGoesIdle();
    void wayBack_data();
    void wayBack();
    void lossFoundByAnAction_data();
    void lossFoundByAnAction();
    void testerCommandMeetsTheLoss();
    void configurationSaveEnds();
    void faultLogReadEnds();
    void firmwareLoadEnds();

private:
    Window1 *start(const QStringList &simArguments, const QList<QPair<QString, QString>> &prefs);
    Window1 *startTyped(const QStringList &simArguments, int page);
    QString lossLine() const;
    // Inside a temporary folder made afresh for each test, so every test gets its own link path.
    QString linkPath() const { return mDir->filePath(QStringLiteral("zev900")); }

    // Made in init and reset in cleanup in the order prompts, simulator, folder, so the folder
    // holding the link outlives the simulator.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<SimulatorProcess> mSim;
    std::unique_ptr<ScriptedPrompts> mPrompts;
};

void TestPortLoss::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mSim = std::make_unique<SimulatorProcess>();
    mPrompts = std::make_unique<ScriptedPrompts>();
    // The machine's own ports stay out of these tests.
    PortList::setProvider([] { return QList<SerialPortEntry>(); });
}

void TestPortLoss::cleanup()
{
    // On failure the window's activity log is printed before the window goes.
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    closeMessageWindows();
    ZevTest::discardMainWindow();
    PortList::setProvider({});
    // Clears the static file name that firmwareLoadEnds sets, so it does not carry into the next
    // test.
    VersionedFilename::m_mstrPath.clear();
    mPrompts.reset();
    mSim.reset();
    mDir.reset();
}

Window1 *TestPortLoss::start(const QStringList &simArguments, const QList<QPair<QString, QString>> &prefs)
{
    // The static device and radio state is reset first, so nothing from an earlier test carries
    // over. Returns nullptr if the simulator does not start, which is why every caller checks w.
    DeviceLink::reset();
    RadioState::reset();
    if (!mSim->start(QStringList{QStringLiteral("--link"), linkPath()} + simArguments))
        return nullptr;
    return ZevTest::startMainWindow(prefs);
}

Window1 *TestPortLoss::startTyped(const QStringList &simArguments, int page)
{
    // Opens the typed link path with the box ticked, on the given tab.
    return start(simArguments, {{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                {QStringLiteral("PortField"), linkPath()},
                                {QStringLiteral("Tab"), QString::number(page)}});
}

QString TestPortLoss::lossLine() const
{
    // The exact loss text; counting it with logCount shows that each loss is reported once.
    return QStringLiteral("The serial port %1 was lost: the device hung up. Connect the ZEV900 again and press "
                          "\"Refresh Port List\".")
        .arg(linkPath());
}

void TestPortLoss::pollingWindowGoesIdle()
{
    Window1 *w = startTyped({}, kOperatePage);
    QVERIFY(w && w->Serial1()->isOpen());
    // At least two polls are seen before the kill, so polling was running when the port went.
    QTRY_VERIFY(timesReceived(*mSim, "^VI;") >= 2);
    QTRY_VERIFY(!w->PAVoltage()->text().isEmpty());
    QVERIFY(w->Timer1()->isActive());

    QVERIFY(mSim->kill());
    QTRY_VERIFY_WITH_TIMEOUT(!w->Serial1()->isOpen(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(logCount(w, lossLine()), 1, 2000);
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Unknown")));
    QVERIFY(Globals::m_ZEVdata.isEmpty());
    for (QLineEdit *field : {w->PAVoltage(), w->PACurrent(), w->Temperature(), w->Band(), w->Power(), w->SWR()})
        QVERIFY(isGreyed(field));
    // The controls as for a device that is not known.
    for (QWidget *control : {static_cast<QWidget *>(w->OnOff()), static_cast<QWidget *>(w->OperStby()),
                             static_cast<QWidget *>(w->GroupBox5()), static_cast<QWidget *>(w->PAVoltage())})
        QVERIFY(!control->isEnabled());
    QCOMPARE(w->windowTitle(), Window1::versionTitle());
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));

    // Idle: nothing goes on polling or writing to the dead descriptor.
    const double share = ZevTest::cpuShareWhileWaiting(5000);
    QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 of a core").arg(share)));
    QCOMPARE(logCount(w, lossLine()), 1);
    // Counting the shorter "was lost" as well rules out a second, differently worded loss report.
    QCOMPARE(logCount(w, QStringLiteral("was lost")), 1);
}

void TestPortLoss::wayBack_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("refresh, listed port") << QStringLiteral("refresh listed");
    QTest::newRow("refresh, typed path") << QStringLiteral("refresh typed");
    QTest::newRow("the port's row chosen again") << QStringLiteral("row");
    QTest::newRow("the typed path's box ticked again") << QStringLiteral("box");
}

void TestPortLoss::wayBack()
{
    QFETCH(QString, way);
    // The listed ways open by the entry name "zev900" and the typed ways by the path. For the
    // typed ways the provider lists only an unrelated "nothing" path, so the reopen cannot come
    // from the list.
    const bool listed = way == QLatin1String("refresh listed") || way == QLatin1String("row");
    const QString link = linkPath();
    const QString other = mDir->filePath(QStringLiteral("nothing"));
    PortList::setProvider([listed, link, other] {
        return QList<SerialPortEntry>{listed ? SerialPortEntry{QStringLiteral("zev900"), link}
                                             : SerialPortEntry{QStringLiteral("other"), other}};
    });
    Window1 *w = listed ? start({}, {{QStringLiteral("PortName"), QStringLiteral("zev900")},
                                     {QStringLiteral("Tab"), QString::number(kOperatePage)}})
                        : startTyped({}, kOperatePage);
    QVERIFY(w && w->Serial1()->isOpen());
    QTRY_VERIFY(timesReceived(*mSim, "^VI;") >= 1);

    // Three routes to reopen: the refresh button, emitting activated for the row already chosen,
    // or unticking and ticking the typed path's box.
    const auto goBack = [w, way] {
        if (way.startsWith(QLatin1String("refresh"))) {
            w->RefreshPortButton()->click();
        } else if (way == QLatin1String("row")) {
            emit w->SerialPortMenu()->activated(w->SerialPortMenu()->currentIndex());
        } else {
            w->PortCheck()->setChecked(false);
            w->PortCheck()->setChecked(true);
        }
    };

    QVERIFY(mSim->kill());
    QTRY_COMPARE_WITH_TIMEOUT(logCount(w, lossLine()), 1, 2000);

    // While the device is away the way back fails, as any open would.
    goBack();
    QVERIFY(!w->Serial1()->isOpen());
    const QString messages = mPrompts->texts(QStringLiteral("message")).join(QLatin1Char('|'));
    QVERIFY2(messages.contains(QLatin1String("Unable to open serial port")), qPrintable(messages));
    QVERIFY(!w->Timer1()->isActive());

    // A new simulator on the same link path plays the device plugged in again.
    SimulatorProcess again;
    QVERIFY2(again.start({QStringLiteral("--link"), link}), qPrintable(again.errorString()));
    goBack();
    // Checked at once, without waiting: the reopen and the firmware check finish inside goBack.
    QVERIFY(w->Serial1()->isOpen());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    QVERIFY(w->StatusField()->toPlainText().contains(QStringLiteral("ZEV Version 01.34")));
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QVERIFY(w->Timer1()->isActive());
    QTRY_VERIFY(timesReceived(again, "^VI;") >= 2);
    QTRY_VERIFY(!isGreyed(w->PAVoltage()));
    QVERIFY(w->OnOff()->isEnabled());
    // The failed reopen while the device was away did not count as a second loss.
    QCOMPARE(logCount(w, QStringLiteral("was lost")), 1);
}

void TestPortLoss::lossFoundByAnAction_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("action");
    // "page" starts on tab 0 and switches to the Operate page, whose first poll meets the loss;
    // "power" starts on the Operate page and clicks the power button.
    QTest::newRow("the first poll of the Operate page") << 0 << QStringLiteral("page");
    QTest::newRow("the power switch") << int(kOperatePage) << QStringLiteral("power");
}

// The action writes to the hung-up port before the event loop has seen the
// loss: it finds the loss itself and stops there.
void TestPortLoss::lossFoundByAnAction()
{
    QFETCH(int, startPage);
    QFETCH(QString, action);
    Window1 *w = startTyped({}, startPage);
    QVERIFY(w && w->Serial1()->isOpen());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
    // On the Operate page a poll is awaited first, so the port was in use before the kill.
    if (startPage == kOperatePage)
        QTRY_VERIFY(timesReceived(*mSim, "^VI;") >= 1);

    QVERIFY(mSim->kill());
    if (action == QLatin1String("page"))
        w->TabPanel1()->setCurrentIndex(kOperatePage);
    else
        w->OnOff()->click();

    // Checked without waiting: the action itself found the loss and shut the port.
    QVERIFY(!w->Serial1()->isOpen());
    QVERIFY(!w->Timer1()->isActive());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Unknown")));
    QVERIFY(!w->OnOff()->isEnabled());
    QCOMPARE(logCount(w, lossLine()), 1);
    // The wait lets the event loop see the hang-up too; the count staying at 1 shows it is not
    // reported again.
    QTest::qWait(100);
    QCOMPARE(logCount(w, QStringLiteral("was lost")), 1);
    QVERIFY(!w->Timer1()->isActive());
}

// The tester writes without waiting: the loss is found as Qt fails to send
// the command, and the page's controls go off with the port.
void TestPortLoss::testerCommandMeetsTheLoss()
{
    // The tester's tab index.
    constexpr int kTesterPage = 4;
    Window1 *w = startTyped({}, kTesterPage);
    QVERIFY(w && w->Serial1()->isOpen());
    QVERIFY(w->TesterField()->isEnabled());

    QVERIFY(mSim->kill());
    w->TesterField()->setText(QStringLiteral("^BN"));
    // The ";" key sends the field's text as a command.
    QVERIFY(w->TesterField_KeyDown(QStringLiteral(";")));

    QTRY_VERIFY_WITH_TIMEOUT(!w->Serial1()->isOpen(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(logCount(w, lossLine()), 1, 2000);
    QVERIFY(!w->TesterField()->isEnabled());
    QVERIFY(!w->CommandMacroButton(0)->isEnabled());
    // Once the loss is found, the process stays under 2% of a core for a second.
    QVERIFY(ZevTest::cpuShareWhileWaiting(1000) < 0.02);
    QCOMPARE(logCount(w, QStringLiteral("was lost")), 1);
}

void TestPortLoss::configurationSaveEnds()
{
    // Slow reads, so that the plug is pulled in the middle of the save.
    Window1 *w = startTyped({QStringLiteral("--delay-replies"), QStringLiteral("50:^ER")}, kConfigurationPage);
    QVERIFY(w && w->Serial1()->isOpen());
    const QString folder = mDir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder));
    // The queued file name answers the save dialog.
    mPrompts->files << folder + QStringLiteral("/unit.ZEVConfig");
    // The serial number is read twice first; the fourth read is a block.
    const int readsBefore = int(mSim->received().count("^ER"));
    SimulatorKiller killer(*mSim, [readsBefore](const QByteArray &received) {
        return received.count("^ER") >= readsBefore + 4;
    });

    w->SaveConfig()->click();

    QVERIFY(killer.fired());
    // The save gave up within two seconds of the kill.
    QVERIFY2(killer.msSinceFired() < 2000, qPrintable(QString::number(killer.msSinceFired())));
    const QString log = w->StatusField()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Configuration was not saved - Unable to read EEPROM address")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("was lost: the device hung up.")));
    QVERIFY(!log.contains(QStringLiteral("Configuration was saved")));
    // Nothing is left in the folder, not even a hidden temporary file.
    QCOMPARE(everyFile(folder), QStringList());
    QCOMPARE(logCount(w, lossLine()), 1);
    // The tabs are usable again, while Save stays off because the port is gone.
    QVERIFY(w->TabPanel1()->isEnabled());
    QVERIFY(!w->SaveConfig()->isEnabled());
    QVERIFY(responsive());
}

void TestPortLoss::faultLogReadEnds()
{
    Window1 *w = startTyped({QStringLiteral("--delay-replies"), QStringLiteral("50:^ER")}, kConfigurationPage);
    QVERIFY(w && w->Serial1()->isOpen());
    const int readsBefore = int(mSim->received().count("^ER"));
    SimulatorKiller killer(*mSim, [readsBefore](const QByteArray &received) {
        // The kill comes at the sixth read made after the click.
        return received.count("^ER") >= readsBefore + 6;
    });
    bool saveEnabled = true;
    int rows = -1;
    // Runs when the fault table window is shown modally: it records the Save button's state and
    // the row count, then closes the window so the click returns.
    mPrompts->modalActions.append([&saveEnabled, &rows](QDialog *dialog) {
        auto *window = qobject_cast<FaultTableWindow *>(dialog);
        QVERIFY(window);
        saveEnabled = window->SaveToFileButton()->isEnabled();
        rows = window->Listbox1()->topLevelItemCount();
        window->close();
    });

    w->DisplayFaultTable()->click();

    QVERIFY(killer.fired());
    QVERIFY2(killer.msSinceFired() < 2000, qPrintable(QString::number(killer.msSinceFired())));
    QVERIFY(!saveEnabled);
    QCOMPARE(rows, 0);
    bool explained = false;
    // A box only counts if it shows the fault log text and its explanation names the loss.
    for (const ScriptedPrompts::Shown &box : std::as_const(mPrompts->shown))
        explained = explained || (box.text == QLatin1String("Unable to read the fault log from the ZEV.")
                                  && box.explanation.contains(QLatin1String("was lost: the device hung up.")));
    QVERIFY2(explained, qPrintable(mPrompts->texts().join(QLatin1Char('|'))));
    // No fault table file was written to the home folder.
    QCOMPARE(everyFile(QDir::home().filePath(QStringLiteral("Quorvane/ZEV_Fault_Tables"))), QStringList());
    QCOMPARE(logCount(w, lossLine()), 1);
    QVERIFY(responsive());
}

void TestPortLoss::firmwareLoadEnds()
{
    // At the line's real byte time a block takes 18 ms each way.
    Window1 *w = startTyped({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--pace")},
                            kFirmwarePage);
    QVERIFY(w && w->Serial1()->isOpen());
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
    // The firmware folder, with its trailing slash, and the file name, whose "0134" matches the
    // "01.34" set as available below. The file holds 4096 bytes of data at 0x800.
    Globals::m_FolderPath = mDir->path() + QLatin1Char('/');
    VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
    QVERIFY(FirmwareFiles::writeFile(mDir->filePath(VersionedFilename::m_mstrPath),
                                     FirmwareFiles::hexText({{0x800, FirmwareFiles::firmwareData(4096, 0, 4)}})));
    w->MCUavailableText()->setText(QStringLiteral("01.34"));

    // The handshake "D", then twenty blocks of 68 bytes.
    SimulatorKiller killer(*mSim, [](const QByteArray &received) {
        // Counts the bytes after the first 'D': the simulator is killed once 20 * 68 = 1360 block
        // bytes have arrived.
        const int at = int(received.indexOf('D'));
        return at >= 0 && received.size() - at - 1 >= 20 * 68;
    });
    // -1 until the failure line is seen.
    qint64 failedAfterKill = -1;
    QString windowLog;
    mPrompts->modalActions.append([&](QDialog *dialog) {
        auto *window = qobject_cast<LoadWindow *>(dialog);
        QVERIFY(window);
        QPlainTextEdit *log = window->ActivityLog();
        // On each change the log is copied; the first time it ends with the failure line, the time
        // since the kill is recorded.
        QObject::connect(log, &QPlainTextEdit::textChanged, window, [&, log] {
            windowLog = log->toPlainText();
            if (failedAfterKill < 0 && windowLog.endsWith(QLatin1String("\nZEV firmware load failed\n")))
                failedAfterKill = killer.msSinceFired();
        });
        // Checks every 20 ms and closes the window once the load has stopped, Close is enabled and
        // the window's timer is idle, so runLoad can return.
        auto *poll = new QTimer(window);
        QObject::connect(poll, &QTimer::timeout, window, [window] {
            if (!window->isLoading() && window->CloseIt()->isEnabled() && !window->Timer1()->isActive())
                window->close();
        });
        poll->start(20);
    });

    // runLoad returns false because the load failed.
    QVERIFY(!LoadWindow::runLoad());

    QVERIFY(killer.fired());
    // The failure line came within two seconds of the kill.
    QVERIFY2(failedAfterKill >= 0 && failedAfterKill < 2000, qPrintable(QString::number(failedAfterKill)));
    QVERIFY2(windowLog.contains(QStringLiteral("was lost: the device hung up.")), qPrintable(windowLog));
    QVERIFY(windowLog.contains(QStringLiteral("ZEV Block write failed at address: x")));
    QVERIFY(!windowLog.contains(QStringLiteral("ZEV firmware load is complete")));
    // Nothing is known about a device whose port is gone.
    QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Unknown")));
    // The installed version shows "---" again, as for a device that is not known.
    QCOMPARE(w->MCUinstalledText()->text(), QStringLiteral("---"));
    QCOMPARE(logCount(w, lossLine()), 1);
    QVERIFY(!w->Serial1()->isOpen());
    // The event loop still answers after the failed load.
    QVERIFY(responsive());
}

ZEV_TEST_MAIN(TestPortLoss)
#include "tst_portloss.moc"
