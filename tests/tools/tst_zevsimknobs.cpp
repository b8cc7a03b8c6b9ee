// The simulator's fault knobs: dropped, garbled, delayed and late replies,
// bad check bytes, ignored and corrupted EEPROM writes, and the boot
// loader's dropped, rejected and hung blocks and missing echo. Plain POSIX
// calls on its pseudo-terminal.

#include "simulator.h"
#include "zevsimline.h"
#include "zevtest.h"

#include <QElapsedTimer>

using namespace ZevsimLine;

// Each slot starts its own simulator with one fault knob set.
class TestZevsimKnobs : public QObject
{
    Q_OBJECT

private slots:
    void knobDropReply();
    void knobGarbleReply();
    void knobGarbleSerial_data();
    void knobGarbleSerial();
    void knobGarbleSerialSwitched();
    void knobDelayReplies();
    void knobBadCheck();
    void knobNonHexPair();
    void knobIgnoreWrites();
    void knobCorruptWrite();
    void knobBootDrop();
    void knobBootReject();
    void knobBootHang();
    void knobBootRejectFinal();
    void knobBootEchoDelay();
    void knobBootNoEcho();
    void knobLatency();
};

void TestZevsimKnobs::knobDropReply()
{
    SimulatorProcess sim;
    // "2:^RVM" drops only the second reply to "^RVM;"; the "^TM;" in between is still answered,
    // and the third "^RVM;" is answered again.
    QVERIFY2(sim.start({"--drop-reply", "2:^RVM"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    port.write("^TM;^RVM;");
    QCOMPARE(port.readFor(silenceMs), QByteArray("^TM030;"));
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.events().contains("reply to \"^RVM;\" dropped"));
}

void TestZevsimKnobs::knobGarbleReply()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--garble-reply", "1:^ER"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // The first "^ER" reply is replaced by '*' characters of the same length, 15 for
    // "^ER00E0023930B5", with ';' kept; the next reply is normal.
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));
}

void TestZevsimKnobs::knobDelayReplies()
{
    SimulatorProcess sim;
    // Only "^VI" replies are held 400 ms; "^TM;" must still arrive within 300 ms.
    QVERIFY2(sim.start({"--delay-replies", "400:^VI"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.ask("^TM;"), QByteArray("^TM030;"));
    QVERIFY(timer.elapsed() < 300);
    timer.restart();
    port.write("^VI;");
    QCOMPARE(port.readFor(250), QByteArray());
    QCOMPARE(port.readReplies(), QByteArray("^VI538 000;"));
    QVERIFY(timer.elapsed() >= 390);
}

void TestZevsimKnobs::knobBadCheck()
{
    SimulatorProcess sim;
    // Only the second reply has a bad check byte, 0xB6 instead of 0xB5, which parseReadReply()
    // refuses; the third read is good again.
    QVERIFY2(sim.start({"--bad-check", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0xE0, 2)), 0, 0xE0, 2, data));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B6;"));
    QVERIFY(!parseReadReply("^ER00E0023930B6;", 0, 0xE0, 2, data));
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0xE0, 2)), 0, 0xE0, 2, data));

    SimulatorProcess always;
    // With "all", every read reply has a bad check byte.
    QVERIFY2(always.start({"--bad-check", "all"}), qPrintable(always.errorString()));
    Port alwaysPort(always.devicePath());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!parseReadReply(alwaysPort.ask(readCommand(0, 0, 32)), 0, 0, 32, data));
}

// The second read's first pair is "GG" where "39" was, and its check byte
// (0xEE = 256 - 0x00 - 0xE0 - 0x02 - 0x00 - 0x30) adds up only when "GG"
// counts as 0.
void TestZevsimKnobs::knobNonHexPair()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--non-hex-pair", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E002GG30EE;"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));
    // Only the second read is affected; the third is normal again.
    QVERIFY(sim.events().contains("EEPROM read answered with a data pair that is not hex"));
}

void TestZevsimKnobs::knobIgnoreWrites()
{
    SimulatorProcess sim;
    // The write is answered as if it had been stored, but 0x50 keeps "ZEV900  ".
    QVERIFY2(sim.start({"--ignore-writes"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(writeCommand(0, 0x50, "CHANGED!")), QByteArray("^EW005008;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QCOMPARE(data, QByteArray("ZEV900  "));
    QVERIFY(sim.events().contains("EEPROM write ignored"));
}

// One byte of every write is stored wrong while the answer says all is well.
void TestZevsimKnobs::knobCorruptWrite()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--corrupt-write", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(writeCommand(0, 0x50, "CHANGED!")), QByteArray("^EW005008;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QByteArray expected("CHANGED!");
    // Byte 2 of "CHANGED!" is 'A' (0x41), stored as its bitwise complement, 0xBE.
    expected[2] = char(~quint8('A'));
    QCOMPARE(data, expected);
    QVERIFY(sim.events().contains("EEPROM write byte 2 stored wrong"));
    // A write too short to hold byte 2 is stored as sent.
    QCOMPARE(port.ask(writeCommand(0, 0x10, "ok")), QByteArray("^EW001002;"));
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x10, 2)), 0, 0x10, 2, data));
    QCOMPARE(data, QByteArray("ok"));
}

void TestZevsimKnobs::knobBootDrop()
{
    SimulatorProcess sim;
    // "2:5": the second frame gets no answer at all; 5 filler bytes then bring "N", and the resent
    // frame is taken and lands in the image.
    QVERIFY2(sim.start({"--state", "boot", "--boot-drop", "2:5"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    port.write(frame(0x800, pattern(1)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x840, pattern(2)));
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QCOMPARE(answerAfterFillers(port, 5), QByteArray("N"));
    port.write(frame(0x840, pattern(2)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    QCOMPARE(sim.image().mid(0x840, 64), pattern(2));
}

void TestZevsimKnobs::knobBootReject()
{
    SimulatorProcess sim;
    // With "1:2" the sequence below is N for the frame, N after 68 fillers, N for the resent
    // frame, then A.
    QVERIFY2(sim.start({"--state", "boot", "--boot-reject", "1:2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    const QByteArray block = frame(0x800, pattern(1));
    port.write(block);
    QCOMPARE(port.readBytes(1), QByteArray("N"));
    // A rejected whole frame leaves the boot loader at a block boundary, so
    // 68 fillers make one more (bad) frame before it answers.
    QCOMPARE(answerAfterFillers(port, 68), QByteArray("N"));
    port.write(block);
    QCOMPARE(port.readBytes(1), QByteArray("N"));
    port.write(block);
    QCOMPARE(port.readBytes(1), QByteArray("A"));
}

// With "--boot-hang 2" the second frame is never answered, not even after 68 more bytes; only a
// power cycle through the control line brings the loader back.
void TestZevsimKnobs::knobBootHang()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--boot-hang", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    port.write(frame(0x800, pattern(1)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x840, pattern(2)));
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    port.write(QByteArray(68, char(0xAA)));
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    // A power cycle revives it, and the next load goes through.
    QVERIFY(sim.control("state boot"));
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
    QVERIFY(handshake(port));
    port.write(frame(0x800, pattern(1)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x840, pattern(2)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
}

// Only the first final frame is refused; sending the same frame again gets "B".
void TestZevsimKnobs::knobBootRejectFinal()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--boot-reject-final", "1"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    const QByteArray finalFrame = frame(0x800, pattern(1), true);
    port.write(finalFrame);
    QCOMPARE(port.readBytes(1), QByteArray("N"));
    port.write(finalFrame);
    QCOMPARE(port.readBytes(1), QByteArray("B"));
}

// The "D" is echoed, but not within 250 ms; it arrives after 390 ms at the earliest, against a 400
// ms delay.
void TestZevsimKnobs::knobBootEchoDelay()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--boot-echo-delay", "400"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QElapsedTimer timer;
    timer.start();
    port.write("D");
    QCOMPARE(port.readFor(250), QByteArray());
    QCOMPARE(port.readBytes(1), QByteArray("D"));
    QVERIFY(timer.elapsed() >= 390);
}

// Without the echo the boot loader still answers commands such as "I;".
void TestZevsimKnobs::knobBootNoEcho()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--boot-no-echo"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    port.write("D");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

// The first reply must not come within 120 ms, and must come after 190 ms at the earliest, against
// a 200 ms latency.
void TestZevsimKnobs::knobLatency()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--latency", "200"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QElapsedTimer timer;
    timer.start();
    port.write("^TM;");
    QCOMPARE(port.readFor(120), QByteArray());
    QCOMPARE(port.readReplies(), QByteArray("^TM030;"));
    QVERIFY(timer.elapsed() >= 190);
    // Each reply is held by the same time, however many came before it.
    timer.restart();
    port.write("^TM;^BN;^OS;");
    QCOMPARE(port.readReplies(3), QByteArray("^TM030;^BN05;^OS0;"));
    // Three replies within 500 ms show that the delays do not add up; 3 x 200 ms would be 600 ms.
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
}

// Reads that cover the serial number (page 0, 0xE0 and 0xE1) and reads
// that do not.
void TestZevsimKnobs::knobGarbleSerial_data()
{
    // "block over it" spans 0xD0 to 0xEF and so covers the serial; "configuration" spans 0xC0 to
    // 0xDF and ends just before it.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("garbled");
    QTest::newRow("serial number") << 0 << 0xE0 << 2 << true;
    QTest::newRow("high byte alone") << 0 << 0xE1 << 1 << true;
    QTest::newRow("block over it") << 0 << 0xD0 << 0x20 << true;
    QTest::newRow("configuration") << 0 << 0xC0 << 0x20 << false;
    QTest::newRow("just after it") << 0 << 0xE2 << 2 << false;
    QTest::newRow("page 1") << 1 << 0xE0 << 2 << false;
}

void TestZevsimKnobs::knobGarbleSerial()
{
    QFETCH(int, page);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(bool, garbled);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--garble-serial"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    const QByteArray reply = port.ask(readCommand(page, address, count));
    QByteArray data;
    if (garbled)
        QCOMPARE(reply, QByteArray(11 + 2 * count, '*') + ';');
    else
        QVERIFY2(parseReadReply(reply, page, address, count, data), reply.constData());
}

void TestZevsimKnobs::knobGarbleSerialSwitched()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    const QByteArray good = "^ER00E0023930B5;";
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), good);
    // The knob can be turned on and off while the simulator runs, and it stays on for every read
    // until it is turned off; "maybe" is refused.
    QVERIFY(sim.control("garble-serial on"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QVERIFY(sim.control("garble-serial off"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), good);
    QVERIFY(!sim.control("garble-serial maybe"));
}

ZEV_TEST_MAIN(TestZevsimKnobs)

#include "tst_zevsimknobs.moc"
