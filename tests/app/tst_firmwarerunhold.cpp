// "Copy New Files from Quorvane" holds the window's device and folder
// controls while curl runs, and gives each back its own enabled setting at
// the end: whatever page was shown, whatever the device, and whether or not
// the control's page or group was disabled meanwhile. The band buttons sit
// in a group that stays disabled until "Operate" is shown; they must work
// there after a copy made from any other page.
#include "app/window1.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "firmware/firmwaredownload.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"

#include "ftpserver.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QLabel>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kOperatePage = 2;

// Every widget's own enabled setting (as set on it, whatever its parents).
QList<QPair<QPointer<QWidget>, bool>> ownSettings(Window1 *w)
{
    QList<QPair<QPointer<QWidget>, bool>> settings;
    const QList<QWidget *> widgets = w->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        settings.append({QPointer<QWidget>(widget), widget->isEnabledTo(widget->parentWidget())});
    return settings;
}

// A loopback address on which nothing listens: the copy fails at once,
// as with the placeholder server, without a name lookup.
QString deadServerAddress()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    return QStringLiteral("ftp://127.0.0.1:%1").arg(probe.serverPort());
}

} // namespace

class TestFirmwareRunHold : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsComeBackAsTheyWere_data();
    void controlsComeBackAsTheyWere();

private:
    std::unique_ptr<ScriptedPrompts> mPrompts;
    std::unique_ptr<SimulatorProcess> mSim;
    std::unique_ptr<QTemporaryDir> mServerRoot;
};

void TestFirmwareRunHold::initTestCase()
{
    QVERIFY2(FtpServerProcess::prepareCurl(), "curl is not installed (scripts/setup.sh installs it)");
}

void TestFirmwareRunHold::init()
{
    mPrompts = std::make_unique<ScriptedPrompts>();
    mServerRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
    DeviceLink::reset();
    RadioState::reset();
}

void TestFirmwareRunHold::cleanup()
{
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    ZevTest::discardMainWindow();
    mSim.reset();
    mServerRoot.reset();
    mPrompts.reset();
}

void TestFirmwareRunHold::controlsComeBackAsTheyWere_data()
{
    QTest::addColumn<int>("page");
    // "none": no port open; else the simulator's --state.
    QTest::addColumn<QString>("device");
    // "down": nothing listens (the run ends at the listing); "up": a server
    // with nothing newer (the run ends with a device check).
    QTest::addColumn<QString>("server");
    const char *pages[] = {"Port", "Firmware", "Operate", "Configuration", "Command Tester"};
    const struct
    {
        const char *name;
        const char *state;
    } devices[] = {{"no device", "none"},
                   {"main firmware", "main"},
                   {"boot loader", "boot"},
                   {"another model", "sibling:LUM900;"}};
    for (const auto &device : devices) {
        for (int page = 0; page < 5; ++page)
            QTest::addRow("%s, %s shown, server down", device.name, pages[page])
                << page << QString::fromLatin1(device.state) << QStringLiteral("down");
    }
    for (int page : {1, 2, 4})
        QTest::addRow("main firmware, %s shown, server answers", pages[page])
            << page << QStringLiteral("main") << QStringLiteral("up");
    QTest::addRow("boot loader, Firmware shown, server answers") << 1 << QStringLiteral("boot") << QStringLiteral("up");
}

void TestFirmwareRunHold::controlsComeBackAsTheyWere()
{
    QFETCH(int, page);
    QFETCH(QString, device);
    QFETCH(QString, server);

    std::unique_ptr<FtpServerProcess> ftp;
    QString address;
    if (server == QLatin1String("up")) {
        ftp = std::make_unique<FtpServerProcess>(mServerRoot->path());
        QVERIFY2(ftp->start(), qPrintable(ftp->errorString()));
        address = ftp->url().toString();
    } else {
        address = deadServerAddress();
        QVERIFY(!address.isEmpty());
    }
    QList<QPair<QString, QString>> prefs{{QStringLiteral("Tab"), QString::number(page)},
                                         {QStringLiteral("FirmwareServer"), address}};
    if (device != QLatin1String("none")) {
        mSim = std::make_unique<SimulatorProcess>();
        QVERIFY2(mSim->start({QStringLiteral("--state"), device}), qPrintable(mSim->errorString()));
        prefs << qMakePair(QStringLiteral("PortCheck"), QStringLiteral("true"))
              << qMakePair(QStringLiteral("PortField"), mSim->devicePath());
    }
    Window1 *w = ZevTest::startMainWindow(prefs);
    // Without a port the start shows "Port"; the user then goes to the page.
    if (w->TabPanel1()->currentIndex() != page)
        w->TabPanel1()->setCurrentIndex(page);
    // The poll of "Operate" sets the mode labels by the device's answer:
    // the page is taken as it stands once that has come.
    if (page == kOperatePage && device == QLatin1String("main"))
        QTRY_VERIFY(w->Oper()->isEnabled() != w->Stby()->isEnabled());
    const auto before = ownSettings(w);
    const int linesBefore = ZevTest::logLines(w).size();

    w->CopyNewFilesButton_Action();
    QTRY_VERIFY_WITH_TIMEOUT(ZevTest::logLines(w).mid(linesBefore).contains(QStringLiteral("Ready"))
                                 || ZevTest::logLines(w).mid(linesBefore).contains(QStringLiteral(
                                     "Connected device does not appear to be an Quorvane ZEV900")),
                             30000);
    QTRY_VERIFY(!w->firmwareDownload()->isRunning());

    // Every control as it was; only the send button follows the folder
    // scan that the press runs first.
    QStringList changed;
    for (const auto &[widget, enabled] : before) {
        if (widget && widget != w->SendZEVButton() && widget->isEnabledTo(widget->parentWidget()) != enabled)
            changed.append(widget->objectName() + widget->property("index").toString());
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char(' '))));

    // And "Operate" works as it would have without the copy.
    w->TabPanel1()->setCurrentIndex(kOperatePage);
    const bool main = device == QLatin1String("main");
    for (int i = 0; i < 11; ++i)
        QCOMPARE(w->BandSelected(i)->isEnabled(), main);
    if (main) {
        w->BandSelected(3)->click();
        QTRY_VERIFY(mSim->received().contains(DeviceCommands::selectBand(3)));
    }
}

ZEV_TEST_MAIN(TestFirmwareRunHold)
#include "tst_firmwarerunhold.moc"
