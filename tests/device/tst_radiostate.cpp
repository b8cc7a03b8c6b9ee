// Line-speed, state, version and serial-number sensing against the
// simulated amplifier, one simulator per row.
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "simulator.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>

namespace {

// A serial-number value no row's device reports: shows whether a sensing
// changed the number known so far.
constexpr qint64 kEarlierSerial = 4242;

// Names the port, opens it for reading and writing, then sets the given speed with eight data
// bits, no parity, one stop bit and no flow control; the default of 38400 is the speed the
// simulator uses unless a row passes --speed.
bool openPort(QSerialPort &port, const QString &path, qint32 baud = 38400)
{
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // The chain stops at the first setting the port refuses and returns false, which the caller
    // reports through the port's errorString().
    return port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8) && port.setParity(QSerialPort::NoParity)
        && port.setStopBits(QSerialPort::OneStop) && port.setFlowControl(QSerialPort::NoFlowControl);
}

} // namespace

// Each test runs against its own simulator process and a host-side port opened on that simulator's
// device path; the global state in Globals, RadioState and DeviceLink is what the sensing reads
// and writes, so it is reset around every test.
class TestRadioState : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<QSerialPort> port;

    // portBaud is the host port's speed before the sensing starts, so a test can check that a
    // failed search gives it back. A failing QVERIFY2 here records the failure and returns from
    // this helper only.
    void startDevice(const QStringList &arguments, qint32 portBaud = 38400)
    {
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(arguments), qPrintable(sim->errorString()));
        port = std::make_unique<QSerialPort>();
        QVERIFY2(openPort(*port, sim->devicePath(), portBaud), qPrintable(port->errorString()));
        // The unique_ptr member keeps ownership of the port; DeviceLink gets a raw pointer to it.
        DeviceLink::setPort(port.get());
    }

private slots:
    void init()
    {
        Globals::reset();
        RadioState::reset();
        DeviceLink::reset();
        // Set after Globals::reset() so that rows whose sensing must not read a serial number can
        // expect this value unchanged.
        Globals::m_SerialNumber = kEarlierSerial;
    }
    void cleanup()
    {
        // DeviceLink is reset while the port it was handed still exists, and the port is closed
        // before the simulator whose device it has open is stopped.
        DeviceLink::reset();
        port.reset();
        sim.reset();
    }

    // retries goes to Refresh() and result is its expected return; state, baud, version,
    // versionNumber and serial are the expected Globals afterwards; zev900 is the expected outcome
    // of identify() when the state is Main.
    void sensing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("retries");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("baud");
        QTest::addColumn<QString>("version");
        QTest::addColumn<double>("versionNumber");
        QTest::addColumn<qint64>("serial");
        QTest::addColumn<bool>("zev900");

        // The version number is the version text without its dot: "01.34" gives 134.0, "02.05"
        // gives 205.0.
        QTest::newRow("main at 38400") << QStringList{"--serial", "2"} << 0 << true << "Main" << 38400.0 << "01.34"
                                       << 134.0 << qint64(2) << true;
        QTest::newRow("main at 19200") << QStringList{"--speed", "19200", "--version", "02.05", "--serial", "7"} << 0
                                       << true << "Main" << 19200.0 << "02.05" << 205.0 << qint64(7) << true;
        QTest::newRow("main at 9600") << QStringList{"--speed", "9600", "--version", "01.34", "--serial", "12345"} << 0
                                      << true << "Main" << 9600.0 << "01.34" << 134.0 << qint64(12345) << true;
        // Paced bytes and late answers: every answer arrives after the
        // first look and in pieces.
        QTest::newRow("main at 4800, slow answers in pieces")
            << QStringList{"--speed", "4800", "--pace", "--delay-replies", "150", "--serial", "65535"} << 0 << true
            << "Main" << 4800.0 << "01.34" << 134.0 << qint64(65535) << true;
        // A device in its boot loader makes Refresh() return false: the speed is still found, but
        // the version stays "---" with number 0 and the serial number is not read.
        QTest::newRow("boot loader") << QStringList{"--state", "boot"} << 0 << false << "BootLoader" << 38400.0 << "---"
                                     << 0.0 << kEarlierSerial << true;
        // Sibling devices still sense as Main with a serial number, but identify() rejects them,
        // so zev900 is false.
        QTest::newRow("sibling answering LUM900;") << QStringList{"--state", "sibling:LUM900;", "--serial", "3"} << 0
                                                   << true << "Main" << 38400.0 << "01.34" << 134.0 << qint64(3)
                                                   << false;
        QTest::newRow("sibling answering QW8;") << QStringList{"--state", "sibling:QW8;", "--serial", "4"} << 0 << true
                                                << "Main" << 38400.0 << "01.34" << 134.0 << qint64(4) << false;
        QTest::newRow("sibling echoing I;") << QStringList{"--state", "sibling:I;", "--serial", "5"} << 0 << true
                                            << "Main" << 38400.0 << "01.34" << 134.0 << qint64(5) << false;
        QTest::newRow("sibling lum900; in lower case") << QStringList{"--state", "sibling:lum900;", "--serial", "6"}
                                                       << 0 << true << "Main" << 38400.0 << "01.34" << 134.0
                                                       << qint64(6) << false;
        // The main firmware's own answer to "I;" is short, which costs a
        // second of waiting for seven characters; the rows below that are
        // about something else answer with a long text that is not the boot
        // loader's (the same letters in lower case).
        const QStringList quick{"--state", "sibling:zev900 main;"};
        // The lower-case boot-loader letters must not be taken for the boot loader itself: the
        // state stays Main.
        QTest::newRow("boot loader's letters in lower case")
            << quick + QStringList{"--serial", "13"} << 0 << true << "Main" << 38400.0 << "01.34" << 134.0
            << qint64(13) << true;
        // A version text that is too short or not digits gives "N/A" and 9999.0, yet Refresh()
        // still succeeds.
        QTest::newRow("version text too short") << quick + QStringList{"--version", "1.34", "--serial", "8"} << 0 << true
                                                << "Main" << 38400.0 << "N/A" << 9999.0 << qint64(8) << true;
        QTest::newRow("version text not digits") << quick + QStringList{"--version", "ab.cd", "--serial", "9"} << 0 << true
                                                 << "Main" << 38400.0 << "N/A" << 9999.0 << qint64(9) << true;
        // Dropping the first reply to ^RVM leaves the version at "---" and 0, but the sensing as a
        // whole still succeeds.
        QTest::newRow("version reply lost: version unknown")
            << quick + QStringList{"--drop-reply", "1:^RVM", "--serial", "10"} << 0 << true << "Main" << 38400.0 << "---"
            << 0.0 << qint64(10) << true;
        // With one retry, a bad check byte on every answer fails the sensing and keeps the earlier
        // serial number, while state and version already read stay set; a single bad byte is cured
        // by the retry.
        QTest::newRow("bad serial check byte every time")
            << quick + QStringList{"--bad-check", "all", "--serial", "11"} << 1 << false << "Main" << 38400.0 << "01.34"
            << 134.0 << kEarlierSerial << true;
        QTest::newRow("bad serial check byte once, then a retry")
            << quick + QStringList{"--bad-check", "1", "--serial", "12"} << 1 << true << "Main" << 38400.0 << "01.34" << 134.0
            << qint64(12) << true;
    }
    void sensing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, retries);
        QFETCH(bool, result);
        QFETCH(QString, state);
        QFETCH(double, baud);
        QFETCH(QString, version);
        QFETCH(double, versionNumber);
        QFETCH(qint64, serial);
        QFETCH(bool, zev900);

        startDevice(arguments);
        QCOMPARE(RadioState::Refresh(retries), result);
        QCOMPARE(Globals::m_FirmwareStatus, state);
        QCOMPARE(Globals::m_dwBaudRate, baud);
        // The host port must be left at the speed the sensing found, not at the 38400 it was
        // opened with.
        QCOMPARE(port->baudRate(), qint32(baud));
        QCOMPARE(Globals::m_strMcuVersion, version);
        QCOMPARE(Globals::m_dwMcuVersion, versionNumber);
        QCOMPARE(Globals::m_SerialNumber, serial);
        // No speed but 38400 hears an "I;" from the sensing.
        if (baud != 38400.0)
            QVERIFY(!sim->received().contains("I;"));
        // Only a device in Main is asked to identify itself here; in the boot-loader case the
        // identity must already be set.
        if (state == QLatin1String("Main")) {
            QByteArray answer;
            QCOMPARE(DeviceLink::identify(&answer), zev900);
            QCOMPARE(DeviceLink::deviceVerified(), zev900);
        } else {
            // The boot loader named itself during the sensing.
            QCOMPARE(DeviceLink::identity(), DeviceLink::Identity::ZEV900);
        }
    }

    // A silent line: every speed is probed once and nothing is found within
    // the time of one pass (about 4.5 s); the port gets its speed back.
    void silentDevice()
    {
        // The port starts at 19200 so that its restoration after the failed search can be told
        // apart from the 38400 default.
        startDevice({"--state", "silent"}, 19200);
        Globals::m_Verbose = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!RadioState::Refresh(0));
        const qint64 elapsed = timer.elapsed();
        // The window allows one pass over the speeds with some slack; more than one pass or no
        // waiting at all falls outside it.
        QVERIFY2(elapsed >= 4000 && elapsed <= 5500, qPrintable(QString::number(elapsed)));
        QCOMPARE(Globals::m_FirmwareStatus, QStringLiteral("Unknown"));
        // A failed search clears speed and version but leaves the serial number known before
        // untouched.
        QCOMPARE(Globals::m_dwBaudRate, 0.0);
        QCOMPARE(Globals::m_strMcuVersion, QStringLiteral("---"));
        QCOMPARE(Globals::m_dwMcuVersion, 0.0);
        QCOMPARE(Globals::m_SerialNumber, kEarlierSerial);
        QCOMPARE(port->baudRate(), 19200);
        // The simulator hears the same burst of six semicolons four times and nothing else, so no
        // query follows the probe.
        QCOMPARE(sim->received(), QByteArray(";;;;;;").repeated(4));
    }

    // Every attempt senses afresh; in the boot loader none succeeds.
    void retriesInBootLoader()
    {
        startDevice({"--state", "boot"});
        Globals::m_Verbose = true;
        QElapsedTimer timer;
        timer.start();
        // Ten retries give eleven attempts, hence eleven "I;" sent; since the boot loader is found
        // each time, no version or ^ER query is ever sent.
        QVERIFY(!RadioState::Refresh(10));
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(sim->received().count("I;"), 11);
        QVERIFY(!sim->received().contains("^RVM;"));
        QVERIFY(!sim->received().contains("^ER"));
        QCOMPARE(Globals::m_FirmwareStatus, QStringLiteral("BootLoader"));
    }

    // The trace names every version query, also one the boot loader never
    // receives, and a lost reply fails the read.
    void queryTrace()
    {
        // The simulator drops its first reply to ^RVM and answers later ones normally.
        startDevice({"--drop-reply", "1:^RVM"});
        ActivityLog log;
        Globals::setActivityLog(&log);
        Globals::m_Verbose = true;
        // With the status at BootLoader the query is logged as sent but never reaches the device,
        // so no Response line appears.
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        QVERIFY(!RadioState::SendReadVersionCommand("^RVM;"));
        QVERIFY(!sim->received().contains("^RVM;"));
        QVERIFY2(log.toPlainText().contains(QStringLiteral("Send \"^RVM;\"")), qPrintable(log.toPlainText()));
        QVERIFY2(!log.toPlainText().contains(QStringLiteral("Response")), qPrintable(log.toPlainText()));

        // A lost reply is a failure, not an empty success.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        // This first ^RVM that reaches the device meets the dropped reply: the call fails, the
        // version number is 9999 and the log shows an empty Response.
        QVERIFY(!RadioState::SendReadVersionCommand("^RVM;"));
        QCOMPARE(RadioState::dwVersionResult, 9999.0);
        QVERIFY(log.toPlainText().contains(QStringLiteral("Send \"^RVM;\"")));
        QVERIFY(log.toPlainText().contains(QStringLiteral("Response \"\"")));

        // The second query is answered: "01.34" becomes 134.0. The device has seen two ^RVM while
        // the log shows three sends, the first having been held back in boot-loader state.
        QVERIFY(RadioState::SendReadVersionCommand("^RVM;"));
        QCOMPARE(RadioState::strResult, QStringLiteral("01.34"));
        QCOMPARE(RadioState::strVersionResult, QStringLiteral("01.34"));
        QCOMPARE(RadioState::dwVersionResult, 134.0);
        QCOMPARE(sim->received().count("^RVM;"), 2);
        QVERIFY(log.toPlainText().contains(
            QRegularExpression(QStringLiteral("Response \"\\^RVM01\\.34;\"   \\d+ msec\n"))));
        QCOMPARE(log.toPlainText().count(QStringLiteral("Send ")), 3);
        // The log is local to this test, so it is detached before it goes out of scope.
        Globals::setActivityLog(nullptr);
    }

    // A trace line always gives a time: a reply within half a millisecond
    // reads 0, not an empty place.
    void elapsedText_data()
    {
        // Times round half up to whole milliseconds: 0.4 reads "0", 0.5 reads "1", 12.4 reads
        // "12".
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0.0 << "0";
        QTest::newRow("a fraction") << 0.4 << "0";
        QTest::newRow("half rounds up") << 0.5 << "1";
        QTest::newRow("a few") << 12.4 << "12";
        QTest::newRow("the probe's second") << 1100.0 << "1100";
    }
    void elapsedText()
    {
        QFETCH(double, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(RadioState::elapsedText(milliseconds), expected);
    }

    void setStatus()
    {
        Globals::m_dwBaudRate = 9600;
        Globals::m_strMcuVersion = QStringLiteral("01.34");
        Globals::m_dwMcuVersion = 134;
        // "Main" and "bootloader" (any case) are accepted and keep speed and version; any other
        // text is still stored as the status, but the call returns false and clears speed to 0,
        // version to "---" and version number to 0.
        QVERIFY(RadioState::setStatus(QStringLiteral("Main")));
        QCOMPARE(Globals::m_dwBaudRate, 9600.0);
        QVERIFY(RadioState::setStatus(QStringLiteral("bootloader")));
        QCOMPARE(Globals::m_strMcuVersion, QStringLiteral("01.34"));
        QVERIFY(!RadioState::setStatus(QStringLiteral("Other")));
        QCOMPARE(Globals::m_FirmwareStatus, QStringLiteral("Other"));
        QCOMPARE(Globals::m_dwBaudRate, 0.0);
        QCOMPARE(Globals::m_dwMcuVersion, 0.0);
        QCOMPARE(Globals::m_strMcuVersion, QStringLiteral("---"));
    }

    // Without a port nothing waits: the search fails at once.
    void noPort()
    {
        // A default-constructed port is never opened, so Refresh() must fail within 500 ms without
        // probing and leave the status Unknown.
        QSerialPort closed;
        DeviceLink::setPort(&closed);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!RadioState::Refresh(0));
        QVERIFY(timer.elapsed() < 500);
        QCOMPARE(Globals::m_FirmwareStatus, QStringLiteral("Unknown"));
    }
};

ZEV_TEST_MAIN(TestRadioState)
#include "tst_radiostate.moc"
