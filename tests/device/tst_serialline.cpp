// The serial line watch and the exchanges on a device that goes away: the
// simulator is killed with SIGKILL, which leaves the port's descriptor
// hung up exactly as a pulled USB adapter does.
#include "device/serialexchange.h"
#include "device/serialline.h"
#include "linerig.h"
#include "simulator.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

// Each case starts with the rig running and its line opened on the link path, and ends with the
// rig reset. The cases drive the rig's line, port and sim.
class TestSerialLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lossClosesThePortOnceAndIdles_data();
    void lossClosesThePortOnceAndIdles();
    void waitingExchangeEndsAtTheLoss_data();
    void waitingExchangeEndsAtTheLoss();
    void writeAfterTheLossFails();
    void reopensOnANewDeviceAtTheSamePath();
    void ordinaryCloseIsNoLoss();
    void linesOffAndLowLatencyRefusedOnAPseudoTerminal();

private:
    LineRig mRig;
    QString linkPath() const { return mRig.linkPath(); }
};

void TestSerialLine::init()
{
    QString error;
    // The rig has to start before the line can open at its link path. A failure stops the case and
    // reports the error text.
    QVERIFY2(mRig.start(&error), qPrintable(error));
    QVERIFY2(mRig.line->open(linkPath()), qPrintable(mRig.line->errorString()));
}

void TestSerialLine::cleanup()
{
    // Resetting after every case means a killed simulator or a closed line is never carried into
    // the next case.
    mRig.reset();
}

// The loss is tested once on an idle port and once while a 50 ms timer keeps writing a poll to it.
void TestSerialLine::lossClosesThePortOnceAndIdles_data()
{
    QTest::addColumn<bool>("writing");
    QTest::newRow("idle port") << false;
    QTest::newRow("port written to like the poll") << true;
}

void TestSerialLine::lossClosesThePortOnceAndIdles()
{
    QFETCH(bool, writing);
    QSignalSpy lost(mRig.line, &SerialLine::lost);
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [this] {
        // Once the loss has closed the port, the timer keeps firing but writes nothing.
        if (mRig.port->isOpen())
            mRig.port->write("^BN;^FL;^OS;^WS;^TM;^VI;");
    });
    if (writing)
        poll.start();
    // In the writing row the kill waits until the poll has reached the simulator. The idle row
    // passes at once.
    QTRY_VERIFY(mRig.sim->received().contains("^VI;") || !writing);

    QVERIFY(mRig.sim->kill());
    // The loss has to be found and the port closed within 2000 ms. It must be reported exactly
    // once, with the path and a reason that lossText joins into one sentence.
    QTRY_VERIFY_WITH_TIMEOUT(!mRig.port->isOpen(), 2000);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toString(), linkPath());
    QCOMPARE(lost.at(0).at(1).toString(), QStringLiteral("the device hung up"));
    QVERIFY(mRig.line->isLost());
    QCOMPARE(mRig.line->lossText(),
             QStringLiteral("The serial port %1 was lost: the device hung up.").arg(linkPath()));

    // Nothing spins on the dead descriptor afterwards.
    const double share = ZevTest::cpuShareWhileWaiting(2000);
    // A spin would show as CPU use while the case waits 2000 ms, so the share must stay under 2%
    // of a core. The count checked after it shows that no second loss was reported in that time.
    QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 of a core").arg(share)));
    QCOMPARE(lost.count(), 1);
}

void TestSerialLine::waitingExchangeEndsAtTheLoss_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<bool>("eventsRun");
    QTest::newRow("watched port, blocking wait") << true << false;
    QTest::newRow("watched port, events run") << true << true;
    QTest::newRow("unwatched port, blocking wait") << false << false;
}

void TestSerialLine::waitingExchangeEndsAtTheLoss()
{
    QFETCH(bool, watched);
    QFETCH(bool, eventsRun);
    QSerialPort unwatched;
    QSerialPort *port = mRig.port.get();
    // Closing the line and opening a separate QSerialPort on the same path gives a port the line
    // does not watch. The exchange must then detect the loss itself, and lost is never emitted.
    if (!watched) {
        mRig.line->close();
        unwatched.setPortName(linkPath());
        QVERIFY(unwatched.open(QIODevice::ReadWrite));
        port = &unwatched;
    }
    QSignalSpy lost(mRig.line, &SerialLine::lost);
    // A reply the device never gives: only the loss can end the wait early.
    SerialExchange exchange(port);
    exchange.letEventsRun(eventsRun);
    SimulatorKiller killer(*mRig.sim, {}, 300);
    QElapsedTimer timer;
    timer.start();
    // The predicate never accepts data and the timeout is 20 s, so finishing in under 3000 ms
    // proves the loss ended the wait, not the timeout.
    const SerialExchange::Reply reply = exchange.query("^RVM;", 20s, [](const QByteArray &) { return false; });
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(killer.fired());
    QVERIFY(!reply.ok());
    QVERIFY(reply.writeFailed);
    QVERIFY(reply.portLost);
    QVERIFY(!reply.timedOut);
    QVERIFY2(reply.errorText.contains(QStringLiteral("was lost: the device hung up.")), qPrintable(reply.errorText));
    QVERIFY(!port->isOpen());
    QCOMPARE(lost.count(), watched ? 1 : 0);
    // The count is checked again after 50 ms so that a late second report would be caught.
    QTest::qWait(50);
    QCOMPARE(lost.count(), watched ? 1 : 0);
}

void TestSerialLine::writeAfterTheLossFails()
{
    QVERIFY(mRig.sim->kill());
    QTRY_VERIFY_WITH_TIMEOUT(!mRig.port->isOpen(), 2000);
    SerialExchange exchange(mRig.port.get());
    QString error;
    // After a loss, write and read both give the line's loss text, so whichever call comes first
    // the message is the same.
    QVERIFY(!exchange.write("^RVM;", &error));
    QCOMPARE(error, mRig.line->lossText());
    const SerialExchange::Reply reply = exchange.read(1s, SerialExchange::untilByte(';'));
    QVERIFY(reply.writeFailed);
    QCOMPARE(reply.errorText, mRig.line->lossText());
}

void TestSerialLine::reopensOnANewDeviceAtTheSamePath()
{
    QVERIFY(mRig.sim->kill());
    QTRY_VERIFY_WITH_TIMEOUT(!mRig.port->isOpen(), 2000);
    SimulatorProcess again;
    // A new simulator started with --link at the same path stands in for a device plugged back in.
    // Reopening must clear the lost state and its text.
    QVERIFY2(again.start({QStringLiteral("--link"), linkPath()}), qPrintable(again.errorString()));
    QVERIFY2(mRig.line->open(linkPath()), qPrintable(mRig.line->errorString()));
    QVERIFY(!mRig.line->isLost());
    QVERIFY(mRig.line->lossText().isEmpty());
    SerialExchange exchange(mRig.port.get());
    const SerialExchange::Reply reply = exchange.query("^RVM;", 2s, SerialExchange::untilByte(';'));
    QVERIFY2(reply.ok(), qPrintable(reply.errorText));
    QCOMPARE(reply.data, QByteArray("^RVM01.34;"));
}

// A deliberate close must not count as a loss. checkNow, checkLost and the lost signal all stay
// quiet, and a write reports the port as not open instead of giving the loss text.
void TestSerialLine::ordinaryCloseIsNoLoss()
{
    QSignalSpy lost(mRig.line, &SerialLine::lost);
    mRig.line->close();
    QVERIFY(!mRig.port->isOpen());
    QVERIFY(!mRig.line->isLost());
    QVERIFY(!mRig.line->checkNow());
    QString text;
    QVERIFY(!SerialLine::checkLost(mRig.port.get(), &text));
    SerialExchange exchange(mRig.port.get());
    QString error;
    QVERIFY(!exchange.write("^RVM;", &error));
    QCOMPARE(error, QStringLiteral("The serial port is not open."));
    QCOMPARE(lost.count(), 0);
}

void TestSerialLine::linesOffAndLowLatencyRefusedOnAPseudoTerminal()
{
    QSignalSpy trace(mRig.line, &SerialLine::traceLine);
    // The line is opened a second time with the trace spy attached, so that the messages of an
    // open are captured.
    QVERIFY(mRig.line->open(linkPath()));
    QStringList lines;
    for (const QList<QVariant> &args : std::as_const(trace))
        lines.append(args.at(0).toString());
    // A pseudo-terminal has no modem lines and no low-latency setting: one
    // trace line for each, and the port is used as it is.
    QCOMPARE(lines, (QStringList{QStringLiteral("RTS could not be switched off on ") + linkPath(),
                                 QStringLiteral("DTR could not be switched off on ") + linkPath(),
                                 QStringLiteral("Low latency is not available on %1 (Inappropriate ioctl for "
                                                "device); it is used as it is.")
                                     .arg(linkPath())}));
    // The refused settings leave no error on the port, which is why the query that follows still
    // succeeds.
    QCOMPARE(mRig.port->error(), QSerialPort::NoError);
    SerialExchange exchange(mRig.port.get());
    const SerialExchange::Reply reply = exchange.query("^RVM;", 2s, SerialExchange::untilByte(';'));
    QVERIFY2(reply.ok(), qPrintable(reply.errorText));
}

ZEV_TEST_MAIN(TestSerialLine)
#include "tst_serialline.moc"
