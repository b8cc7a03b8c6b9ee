// The low-latency request of the serial line: asked on every open, best
// effort, put back at close. A pseudo-terminal has no such setting, so the
// driver of a USB serial adapter is played by a fake ioctl.
#include "app/portlist.h"
#include "app/window1.h"
#include "device/devicelink.h"
#include "device/serialexchange.h"
#include "device/serialline.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "linerig.h"
#include "simulator.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <linux/serial.h>
#include <sys/ioctl.h>

using namespace std::chrono_literals;

namespace {

// A driver that keeps serial_struct flags, as usb-serial drivers do.
struct FakeDriver
{
    // hasSetting false makes TIOCGSERIAL fail with ENOTTY, as a line without serial_struct does;
    // acceptsChange false makes TIOCSSERIAL fail with EPERM after the read has succeeded.
    bool hasSetting = true;
    bool acceptsChange = true;
    // The driver's serial_struct flags: handed out on each 'G' and replaced whole on each 'S', so
    // the test can read what the line left behind.
    int flags = 0;
    // Every request seen, in order: 'G' for TIOCGSERIAL, 'S' for TIOCSSERIAL.
    QByteArray requests;

    SerialLine::Ioctl ioctl()
    {
        // The lambda captures this, so the FakeDriver must outlive the seam and every open and
        // close made through it. Any request other than the two handled ones fails with EINVAL.
        return [this](int, unsigned long request, void *argument) {
            auto *settings = static_cast<serial_struct *>(argument);
            if (request == TIOCGSERIAL) {
                requests += 'G';
                if (!hasSetting) {
                    errno = ENOTTY;
                    return -1;
                }
                // Only the flags field is filled in; the rest of the caller's serial_struct is
                // left as the caller had it.
                settings->flags = flags;
                return 0;
            }
            if (request == TIOCSSERIAL) {
                requests += 'S';
                if (!acceptsChange) {
                    errno = EPERM;
                    return -1;
                }
                // The whole flags value is taken from the caller, so the driver keeps exactly what
                // the line asked for, other bits included.
                flags = settings->flags;
                return 0;
            }
            errno = EINVAL;
            return -1;
        };
    }
};

// Puts a fake ioctl in place for one test and the real one back after it.
class IoctlSeam
{
public:
    // Copying is deleted so that only one destructor puts the empty function back.
    explicit IoctlSeam(SerialLine::Ioctl ioctl) { SerialLine::setIoctl(std::move(ioctl)); }
    ~IoctlSeam() { SerialLine::setIoctl({}); }
    IoctlSeam(const IoctlSeam &) = delete;
    IoctlSeam &operator=(const IoctlSeam &) = delete;
};

// Keeps only the trace lines whose first argument starts with "Low latency", so other traces from
// open and close do not change the counts compared.
QStringList latencyLines(const QSignalSpy &trace)
{
    QStringList lines;
    for (const QList<QVariant> &args : trace) {
        if (args.at(0).toString().startsWith(QLatin1String("Low latency")))
            lines.append(args.at(0).toString());
    }
    return lines;
}

} // namespace

class TestLowLatency : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fakeDriver_data();
    void fakeDriver();
    void realRequestOnAPseudoTerminal();
    void nothingPutBackAfterALoss();
    void mainWindowAsksOnEveryOpen();

private:
    LineRig mRig;
    QString linkPath() const { return mRig.linkPath(); }
};

// A failed start ends the test here with the rig's own error text.
void TestLowLatency::init()
{
    QString error;
    QVERIFY2(mRig.start(&error), qPrintable(error));
}

// The main window is discarded first, because it may still hold the port open through the fake
// ioctl; the rig is reset last.
void TestLowLatency::cleanup()
{
    ZevTest::discardMainWindow();
    PortList::setProvider({});
    mRig.reset();
}

void TestLowLatency::fakeDriver_data()
{
    QTest::addColumn<int>("initialFlags");
    QTest::addColumn<bool>("hasSetting");
    QTest::addColumn<bool>("acceptsChange");
    QTest::addColumn<int>("flagsWhileOpen");
    QTest::addColumn<QString>("traced");
    QTest::addColumn<QByteArray>("requestsAtClose");
    QTest::addColumn<int>("flagsAfterClose");

    // Example for the first row: flags start as other; open reads them ('G') and writes other|low
    // ('S'); the test then adds meanwhile; close reads other|low|meanwhile and writes it back
    // without low, giving other|meanwhile.
    const int low = int(ASYNC_LOW_LATENCY);
    const int other = int(ASYNC_SKIP_TEST);
    // Set by someone else while the port is open: it stays.
    const int meanwhile = int(ASYNC_SPD_HI);
    QTest::newRow("accepted, then put back") << other << true << true << (other | low)
                                             << QStringLiteral("Low latency switched on for %1") << QByteArray("GS")
                                             << (other | meanwhile);
    // Low latency already set: open writes nothing and traces nothing, so close has nothing to put
    // back and asks nothing.
    QTest::newRow("already on: left as it was") << (other | low) << true << true
                                                << (other | low) << QString() << QByteArray()
                                                << (other | low | meanwhile);
    // The read fails, so the flags stay as they were; the trace carries the system's text for
    // ENOTTY, and close asks nothing.
    QTest::newRow("no such setting") << other << false << true << other
                                     << QStringLiteral("Low latency is not available on %1 (Inappropriate ioctl for "
                                                       "device); it is used as it is.")
                                     << QByteArray() << (other | meanwhile);
    // The read succeeds but the write is refused with EPERM; the flags stay as they were, and
    // close asks nothing.
    QTest::newRow("change refused") << other << true << false << other
                                    << QStringLiteral("Low latency is not available on %1 (Operation not "
                                                      "permitted); it is used as it is.")
                                    << QByteArray() << (other | meanwhile);
}

void TestLowLatency::fakeDriver()
{
    QFETCH(int, initialFlags);
    QFETCH(bool, hasSetting);
    QFETCH(bool, acceptsChange);
    QFETCH(int, flagsWhileOpen);
    QFETCH(QString, traced);
    QFETCH(QByteArray, requestsAtClose);
    QFETCH(int, flagsAfterClose);

    FakeDriver driver;
    driver.flags = initialFlags;
    driver.hasSetting = hasSetting;
    driver.acceptsChange = acceptsChange;
    IoctlSeam seam(driver.ioctl());
    QSignalSpy trace(mRig.line, &SerialLine::traceLine);

    QVERIFY(mRig.line->open(linkPath()));
    QCOMPARE(driver.flags, flagsWhileOpen);
    // The expected trace holds %1, filled here with the link path; an empty expectation means no
    // "Low latency" line at all.
    QCOMPARE(latencyLines(trace), traced.isEmpty() ? QStringList() : QStringList{traced.arg(linkPath())});
    // Whatever the driver said, the port works.
    SerialExchange exchange(mRig.port.get());
    QVERIFY(exchange.query("^RVM;", 2s, SerialExchange::untilByte(';')).ok());

    // The meanwhile bit and the cleared record make the comparison after close cover only the
    // close's own requests.
    driver.flags |= int(ASYNC_SPD_HI);
    driver.requests.clear();
    mRig.line->close();
    QCOMPARE(driver.requests, requestsAtClose);
    QCOMPARE(driver.flags, flagsAfterClose);
    // Close adds no "Low latency" trace line of its own.
    QCOMPARE(latencyLines(trace).size(), traced.isEmpty() ? 0 : 1);
}

void TestLowLatency::realRequestOnAPseudoTerminal()
{
    QByteArray requests;
    // Every request is recorded, then passed to the real ioctl. On a pseudo-terminal only the read
    // is seen: it fails, so open writes nothing and close has nothing to put back.
    IoctlSeam seam([&requests](int descriptor, unsigned long request, void *argument) {
        requests += request == TIOCGSERIAL ? 'G' : request == TIOCSSERIAL ? 'S' : '?';
        return ::ioctl(descriptor, request, argument);
    });
    QSignalSpy trace(mRig.line, &SerialLine::traceLine);
    QVERIFY(mRig.line->open(linkPath()));
    QCOMPARE(requests, QByteArray("G"));
    QCOMPARE(latencyLines(trace).size(), 1);
    SerialExchange exchange(mRig.port.get());
    QVERIFY(exchange.query("^RVM;", 2s, SerialExchange::untilByte(';')).ok());
    mRig.line->close();
    QCOMPARE(requests, QByteArray("G"));
}

void TestLowLatency::nothingPutBackAfterALoss()
{
    FakeDriver driver;
    IoctlSeam seam(driver.ioctl());
    QVERIFY(mRig.line->open(linkPath()));
    QCOMPARE(driver.requests, QByteArray("GS"));
    // Killing the simulator hangs up the line; the wait gives the line up to two seconds to mark
    // itself lost.
    QVERIFY(mRig.sim->kill());
    QTRY_VERIFY_WITH_TIMEOUT(mRig.line->isLost(), 2000);
    mRig.line->close();
    // The adapter went with the device: nothing is asked of a dead port.
    QCOMPARE(driver.requests, QByteArray("GS"));
}

void TestLowLatency::mainWindowAsksOnEveryOpen()
{
    ScriptedPrompts prompts;
    // An empty port list keeps the machine's own ports out of the test.
    PortList::setProvider([] { return QList<SerialPortEntry>(); });
    FakeDriver driver;
    IoctlSeam seam(driver.ioctl());
    // PortCheck true with PortField set makes the window open the typed path as it starts.
    Window1 *w = ZevTest::startMainWindow(
        {{QStringLiteral("PortCheck"), QStringLiteral("true")}, {QStringLiteral("PortField"), linkPath()}});
    QVERIFY(w->Serial1()->isOpen());
    QCOMPARE(driver.requests, QByteArray("GS"));
    // The flags started at 0, so after open only the low latency bit is set.
    QCOMPARE(driver.flags, int(ASYNC_LOW_LATENCY));

    // Unticking the typed path closes the port and puts the setting back.
    w->PortCheck()->setChecked(false);
    QVERIFY(!w->Serial1()->isOpen());
    // Each open and each close adds one read and one write, "GS".
    QCOMPARE(driver.requests, QByteArray("GSGS"));
    QCOMPARE(driver.flags, 0);

    w->PortCheck()->setChecked(true);
    QVERIFY(w->Serial1()->isOpen());
    QCOMPARE(driver.requests, QByteArray("GSGSGS"));
    QCOMPARE(driver.flags, int(ASYNC_LOW_LATENCY));

    // The end of the window closes the port as well.
    ZevTest::discardMainWindow();
    // Discarding the window closes its open port, which adds the fourth "GS" and clears the bit
    // again.
    QCOMPARE(driver.requests, QByteArray("GSGSGSGS"));
    QCOMPARE(driver.flags, 0);
}

ZEV_TEST_MAIN(TestLowLatency)
#include "tst_lowlatency.moc"
