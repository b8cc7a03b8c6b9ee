// The simulator's own tests of its line and its process: the device path,
// the speeds it listens at through plain POSIX calls and QSerialPort, its
// states, pacing, traffic log and link, how it ends and its command line.
// They talk to its pseudo-terminal as a serial program would, so that
// nothing of the program's device code is involved.

#include "simulator.h"
#include "zevsimline.h"
#include "zevtest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <csignal>

using namespace ZevsimLine;

// Each test slot starts its own simulator, either through SimulatorProcess or a bare QProcess, so
// no test depends on state left by another; each `_data` slot feeds rows to the slot of the same
// name.
class TestZevsim : public QObject
{
    Q_OBJECT

private slots:
    void printsDevicePathAndAnswersVersion();
    void qtSerialPort_data();
    void qtSerialPort();
    void probe_data();
    void probe();
    void speedChangeJustAfterAWrite();
    void portCanBeClosedAndReopened();
    void states_data();
    void states();
    void controlLines();
    void pacing();
    void logFormat();
    void linkFollowsTheDevice();
    void stopsCleanlyHoweverItIsEnded_data();
    void stopsCleanlyHoweverItIsEnded();
    void commandLine_data();
    void commandLine();
};

void TestZevsim::printsDevicePathAndAnswersVersion()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600", "--version", "02.07"}), qPrintable(sim.errorString()));
    QVERIFY(sim.devicePath().startsWith("/dev/"));
    {
        Port port(sim.devicePath(), 9600);
        QVERIFY(port.isOpen());
        QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM02.07;"));
    }
    // The simulator listens at 9600, so a question asked at 38400 must meet silence for the whole
    // silenceMs rather than a garbled reply.
    Port port(sim.devicePath(), 38400);
    port.write("^RVM;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    // stop() is checked after the unanswered question, so ignoring wrong-speed bytes must not
    // leave the process unable to end normally.
    QVERIFY(sim.stop());
}

void TestZevsim::qtSerialPort_data()
{
    QTest::addColumn<int>("portSpeed");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("same speed") << 9600 << QByteArray("^RVM03.21;");
    // A port at 38400 against a device at 9600 expects an empty reply, the same silence the
    // raw-port test sees.
    QTest::newRow("other speed") << 38400 << QByteArray();
}

// The program talks through QSerialPort: it must be able to open the device,
// set its speed (and fail harmlessly on RTS) and exchange bytes.
void TestZevsim::qtSerialPort()
{
    QFETCH(int, portSpeed);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600", "--version", "03.21"}), qPrintable(sim.errorString()));
    // Two rounds with a fresh QSerialPort each, so closing and reopening the device through Qt's
    // own settings path must work as well.
    for (int round = 0; round < 2; ++round) {
        QSerialPort port;
        port.setPortName(sim.devicePath());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QVERIFY(port.setBaudRate(portSpeed));
        QVERIFY(port.setDataBits(QSerialPort::Data8));
        QVERIFY(port.setParity(QSerialPort::NoParity));
        QVERIFY(port.setStopBits(QSerialPort::OneStop));
        QVERIFY(port.setFlowControl(QSerialPort::NoFlowControl));
        QCOMPARE(port.write("^RVM;"), qint64(5));
        QVERIFY(port.waitForBytesWritten(1000));
        QByteArray received;
        // An expected silence waits only silenceMs, while an expected reply may take up to
        // replyTimeoutMs. The loop ends at the reply's closing ';' or at the deadline, whichever
        // comes first.
        const QDeadlineTimer deadline(reply.isEmpty() ? silenceMs : replyTimeoutMs);
        while (!received.endsWith(';') && !deadline.hasExpired()) {
            if (port.waitForReadyRead(int(deadline.remainingTime())))
                received += port.readAll();
        }
        QCOMPARE(received, reply);
        port.close();
    }
}

void TestZevsim::probe_data()
{
    QTest::addColumn<int>("deviceSpeed");
    QTest::addColumn<int>("portSpeed");
    QTest::addColumn<bool>("answers");
    // All four speeds answer when port and device agree. A mismatch in either direction, faster or
    // slower, must give silence.
    QTest::newRow("38400 at 38400") << 38400 << 38400 << true;
    QTest::newRow("19200 at 19200") << 19200 << 19200 << true;
    QTest::newRow("9600 at 9600") << 9600 << 9600 << true;
    QTest::newRow("4800 at 4800") << 4800 << 4800 << true;
    QTest::newRow("9600 at 38400") << 9600 << 38400 << false;
    QTest::newRow("38400 at 4800") << 38400 << 4800 << false;
}

void TestZevsim::probe()
{
    QFETCH(int, deviceSpeed);
    QFETCH(int, portSpeed);
    QFETCH(bool, answers);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", QString::number(deviceSpeed)}), qPrintable(sim.errorString()));
    Port port(sim.devicePath(), portSpeed);
    // Bytes written within a few ms of a speed change may still count at
    // the old speed (see speedChangeJustAfterAWrite); let the new one settle.
    QCOMPARE(port.readFor(20), QByteArray());
    // Six probes arrive in two writes, one ';' and then five. The expected "?;?;?;?;?;?;" holds
    // one "?;" per probe, so a probe is answered whether it comes alone or packed with others.
    port.write(";");
    port.write(";;;;;");
    if (answers) {
        const QByteArray reply = port.readReplies(6);
        QVERIFY(reply.contains(';'));
        QCOMPARE(reply, QByteArray("?;?;?;?;?;?;"));
    } else {
        QCOMPARE(port.readFor(silenceMs), QByteArray());
        // The silence must come with a logged speed mismatch, which shows the process was running
        // and deliberately ignored the bytes.
        QVERIFY(sim.events().join('\n').contains("device listens at"));
    }
}

void TestZevsim::speedChangeJustAfterAWrite()
{
    // A program switches to 38400 right after "^on0;" has gone out at 9600;
    // the command must still count at 9600.
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    // This wait plays the same settling role as in probe, this time before the "^on0;" write.
    QCOMPARE(port.readFor(20), QByteArray());
    port.write("^on0;");
    QVERIFY(port.setSpeed(38400));
    // Polling the events until the boot loader is logged keeps the question from being asked while
    // the restart is still under way.
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running boot loader"), replyTimeoutMs);
    // The boot loader is reached at 38400, as in controlLines, so this answer also shows "^on0;"
    // was taken at 9600 despite the speed change.
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

void TestZevsim::portCanBeClosedAndReopened()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "19200"}), qPrintable(sim.errorString()));
    // Three rounds, each Port closing on destruction before the next opens. The same answer each
    // time shows the device survives repeated reopening.
    for (int round = 0; round < 3; ++round) {
        Port port(sim.devicePath(), 19200);
        QCOMPARE(port.ask("^TM;"), QByteArray("^TM030;"));
    }
}

void TestZevsim::states_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("silent probe") << "silent" << QByteArray(";") << QByteArray();
    QTest::newRow("silent version") << "silent" << QByteArray("^RVM;") << QByteArray();
    // In a sibling state the text after the colon is the answer to "I;", whether a name or an echo
    // of "I;". The version row shows other commands are still answered, here with "^RVM01.34;".
    QTest::newRow("sibling identification") << "sibling:LUM900;" << QByteArray("I;") << QByteArray("LUM900;");
    QTest::newRow("sibling echo") << "sibling:I;" << QByteArray("I;") << QByteArray("I;");
    QTest::newRow("sibling version") << "sibling:QW8;" << QByteArray("^RVM;") << QByteArray("^RVM01.34;");
}

void TestZevsim::states()
{
    QFETCH(QString, state);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", state}), qPrintable(sim.errorString()));
    // No --speed is given and Port uses its default speed, so the answered rows need that default
    // to match the simulator's.
    Port port(sim.devicePath());
    port.write(command);
    if (reply.isEmpty())
        QCOMPARE(port.readFor(silenceMs), QByteArray());
    else
        QCOMPARE(port.readReplies(), reply);
}

void TestZevsim::controlLines()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    // Control lines change the running simulator, and the port must follow each time. Speed 4800
    // carries over into the sibling state, while boot is reached at 38400.
    QVERIFY(sim.control("speed 4800"));
    QVERIFY(port.setSpeed(4800));
    QCOMPARE(port.ask("^TM;"), QByteArray("^TM030;"));
    QVERIFY(sim.control("state boot"));
    QVERIFY(port.setSpeed(38400));
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
    QVERIFY(sim.control("state sibling:QW8;"));
    QVERIFY(port.setSpeed(4800));
    QCOMPARE(port.ask("I;"), QByteArray("QW8;"));
    QVERIFY(sim.control("state silent"));
    // The port is still at 4800 here, so the empty result comes from the silent state and not from
    // a speed mismatch.
    port.write("I;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QVERIFY(sim.control("state main"));
    // Back in main, "I;" is answered with "?;", the same answer probe gets for a bare ';'.
    QCOMPARE(port.ask("I;"), QByteArray("?;"));
    // Rejected control lines return false: 1200 is not an accepted speed, as in the "odd speed"
    // command-line row, "sleepy" is not a state and "dance" is not a command.
    QVERIFY(!sim.control("speed 1200"));
    QVERIFY(!sim.control("state sleepy"));
    QVERIFY(!sim.control("dance"));
}

void TestZevsim::pacing()
{
    // At 4800 bit/s a byte takes about 2.1 ms: "^RVM;" in and "^RVM01.34;"
    // out are 15 bytes, about 31 ms.
    QElapsedTimer timer;
    SimulatorProcess paced;
    QVERIFY2(paced.start({"--speed", "4800", "--pace"}), qPrintable(paced.errorString()));
    Port port(paced.devicePath(), 4800);
    timer.start();
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    // The bound of 28 ms sits a little below the 15 × 2.08 ≈ 31 ms estimate, leaving slack for
    // timer granularity while still failing an unpaced reply.
    QVERIFY2(timer.elapsed() >= 28, qPrintable(QString::number(timer.elapsed())));
}

void TestZevsim::logFormat()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    QByteArray data = pattern(8);
    // A backslash and a space are placed among the frame's data, so the log has a backslash to
    // escape; the check below looks for it written doubled.
    data[3] = '\\';
    data[4] = ' ';
    const QByteArray block = frame(0x900, data);
    port.write(block);
    // The boot loader acknowledges the whole block with the single byte "A".
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    // received() and sent() cover the whole session, so the handshake's "D" appears in both,
    // before the block and before the "A".
    QCOMPARE(sim.received(), QByteArray("D") + block);
    QCOMPARE(sim.sent(), QByteArray("DA"));

    QFile file(sim.logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(" RX D\n"));
    QVERIFY(text.contains("\\\\"));
    QVERIFY(text.contains("\\x"));
    // Log entries may only be RX, TX or EV, and their millisecond stamps must never go backwards.
    double last = 0;
    for (const SimulatorProcess::LogEntry &entry : sim.log()) {
        QVERIFY(entry.kind == "RX" || entry.kind == "TX" || entry.kind == "EV");
        QVERIFY(entry.ms >= last);
        last = entry.ms;
    }
    // unescape undoes the log's escapes: "\\\\" becomes one backslash, "\\xAA" the byte 0xAA and
    // "\\x0D" a carriage return.
    QCOMPARE(SimulatorProcess::unescape("a\\\\b\\xAA\\x0D"), QByteArray("a\\b\xAA\r"));
}

void TestZevsim::linkFollowsTheDevice()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("zev");
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--link", link}), qPrintable(sim.errorString()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
    {
        Port port(link);
        QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    }
    QVERIFY(sim.stop());
    // QFileInfo::exists follows the link and is false for a dangling one, so isSymLink is checked
    // as well to show the link itself was removed.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

// Run by hand in a terminal, the simulator ends by Control-C, by its
// terminal closing (SIGHUP) or by kill; each way it saves its files and
// leaves no link behind.
void TestZevsim::stopsCleanlyHoweverItIsEnded_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("stdin closed") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestZevsim::stopsCleanlyHoweverItIsEnded()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString link = dir.filePath("zev");
    const QString eeprom = dir.filePath("eeprom.bin");
    QProcess process;
    process.start(ZEVSIM_PATH, {"--link", link, "--save-eeprom", eeprom});
    QVERIFY(process.waitForStarted());
    // Waiting for the first output line ensures setup has finished and the link exists before it
    // is checked.
    QTRY_VERIFY(process.canReadLine());
    QVERIFY(QFileInfo(link).isSymLink());
    // Signal 0 stands for the "stdin closed" row: closing the child's input replaces sending a
    // signal.
    if (signal == 0)
        process.closeWriteChannel();
    else
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    // Every way of ending must give a normal exit with code 0, write the 1024-byte EEPROM file and
    // leave no link behind.
    QVERIFY(process.waitForFinished(3000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QFileInfo(eeprom).size(), 1024);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestZevsim::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList {"--help"} << 0 << "Usage: zevsim";
    QTest::newRow("unknown option") << QStringList {"--colour"} << 2 << "unknown option";
    QTest::newRow("odd speed") << QStringList {"--speed", "1200"} << 2 << "bad value for --speed";
    QTest::newRow("bad status") << QStringList {"--status", "band=x"} << 2 << "band";
    QTest::newRow("bad pick") << QStringList {"--drop-reply", "0"} << 2 << "--drop-reply";
    QTest::newRow("missing value") << QStringList {"--state"} << 2 << "needs a value";
    QTest::newRow("corrupt-write past a write") << QStringList {"--corrupt-write", "255"} << 2 << "--corrupt-write";
    QTest::newRow("bad latency") << QStringList {"--latency", "16ms"} << 2 << "bad value for --latency";
    QTest::newRow("load version with ';'") << QStringList {"--load-version", "01.35;"} << 2
                                           << "bad value for --load-version";
    QTest::newRow("non-hex pair with a prefix") << QStringList {"--non-hex-pair", "1:^RVM"} << 2
                                                << "bad value for --non-hex-pair";
}

void TestZevsim::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess process;
    // Merging the channels lets the expected text be found whether the simulator prints it to
    // stdout or stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ZEVSIM_PATH, arguments);
    QVERIFY(process.waitForFinished(3000));
    // Help exits with 0, and every malformed argument exits with 2. The output is only required to
    // contain the row's text, not to equal it.
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(QString::fromLocal8Bit(process.readAll()).contains(output));
}

ZEV_TEST_MAIN(TestZevsim)

#include "tst_zevsim.moc"
