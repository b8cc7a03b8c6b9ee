// The simulator's main firmware commands: status queries and settings,
// the EEPROM reads and writes with their check bytes, the EEPROM loaded
// from a file, and the deaf time of a restart. Plain POSIX calls on its
// pseudo-terminal, as a serial program would make them.

#include "simulator.h"
#include "zevsimline.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace ZevsimLine;

// Each slot starts its own simulator, so a setting made in one test never shows in another.
class TestZevsimCommands : public QObject
{
    Q_OBJECT

private slots:
    void statusQueries_data();
    void statusQueries();
    void settingsChangeTheStatus_data();
    void settingsChangeTheStatus();
    void controlLineChangesTheStatus();
    void otherCommands_data();
    void otherCommands();
    void eepromRead();
    void eepromReadRefusesBadCheckByte();
    void eepromWriteRoundTrip();
    void eepromWriteRefusesBadCheckByte();
    void eepromLoadedFromFileAndSerialOverride();
    void restartIsDeafForAWhile();
};

// Replies give numbers as three zero-padded digits in tenths where there is a fraction, e.g. swr
// 1.5 gives "015", volts 5 gives "050" and amps 0.4 gives "004"; an empty status keeps the
// defaults, such as band 05.
void TestZevsimCommands::statusQueries_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("band default") << QString() << QByteArray("^BN;") << QByteArray("^BN05;");
    QTest::newRow("band 10") << "band=10" << QByteArray("^BN;") << QByteArray("^BN10;");
    QTest::newRow("fault none") << "fault=0" << QByteArray("^FL;") << QByteArray("^FL00;");
    QTest::newRow("fault 4") << "fault=4" << QByteArray("^FL;") << QByteArray("^FL04;");
    QTest::newRow("standby") << "operate=0" << QByteArray("^OS;") << QByteArray("^OS0;");
    QTest::newRow("operate") << "operate=1" << QByteArray("^OS;") << QByteArray("^OS1;");
    QTest::newRow("watts and swr") << "watts=500,swr=1.5" << QByteArray("^WS;") << QByteArray("^WS500 015;");
    QTest::newRow("temperature") << "temp=45" << QByteArray("^TM;") << QByteArray("^TM045;");
    QTest::newRow("volts and amps") << "volts=53.8,amps=12.3" << QByteArray("^VI;") << QByteArray("^VI538 123;");
    QTest::newRow("small volts") << "volts=5,amps=0.4" << QByteArray("^VI;") << QByteArray("^VI050 004;");
}

void TestZevsimCommands::statusQueries()
{
    QFETCH(QString, status);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QStringList arguments;
    // --status is passed only when the row has one, so the "band default" row sees the simulator's
    // own defaults.
    if (!status.isEmpty())
        arguments << "--status" << status;
    QVERIFY2(sim.start(arguments), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(query), reply);
}

// Setting commands send no reply of their own; only queries and refusals do. For example,
// "^BN03;^BN;" yields just "^BN03;", while the refused "^BN11;" yields "?;" and leaves band 05.
void TestZevsimCommands::settingsChangeTheStatus_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("band 3") << QByteArray("^BN03;^BN;") << QByteArray("^BN03;");
    QTest::newRow("band 0") << QByteArray("^BN00;^BN;") << QByteArray("^BN00;");
    QTest::newRow("band 11 refused") << QByteArray("^BN11;^BN;") << QByteArray("?;^BN05;");
    QTest::newRow("clear fault") << QByteArray("^FLC;^FL;") << QByteArray("^FL00;");
    QTest::newRow("operate") << QByteArray("^OS1;^OS;") << QByteArray("^OS1;");
    QTest::newRow("standby") << QByteArray("^OS1;^OS0;^OS;") << QByteArray("^OS0;");
}

void TestZevsimCommands::settingsChangeTheStatus()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    // The fault starts at 9, so "^FLC;" visibly clears it to 00, and operate starts at 0.
    QVERIFY2(sim.start({"--status", "fault=9,operate=0"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // ask() is told how many replies to wait for, one per ';' in the expected text.
    QCOMPARE(port.ask(commands, int(reply.count(';'))), reply);
}

void TestZevsimCommands::controlLineChangesTheStatus()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask("^FL;"), QByteArray("^FL00;"));
    // The control line changes the status of the running simulator; a key it does not know makes
    // control() fail with an error that names the key.
    QVERIFY(sim.control("set fault=3,band=7"));
    QCOMPARE(port.ask("^FL;^BN;", 2), QByteArray("^FL03;^BN07;"));
    QVERIFY(!sim.control("set colour=blue"));
    QVERIFY(sim.errorString().contains("colour"));
}

void TestZevsimCommands::otherCommands_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("unknown command") << QByteArray("^XX;") << QByteArray("?;");
    // Only lower-case "^on0;" powers off; upper-case "^ON0;" is an unknown command.
    QTest::newRow("capital power-off is not power-off") << QByteArray("^ON0;") << QByteArray("?;");
    QTest::newRow("identification") << QByteArray("I;") << QByteArray("?;");
    // "Q80;" and "AI0;" are taken without a reply, so only the "^TM;" answer arrives.
    QTest::newRow("leave hidden commands, then a query")
        << QByteArray("Q80;AI0;^TM;") << QByteArray("^TM030;");
    QTest::newRow("P in main firmware") << QByteArray("P;") << QByteArray("?;");
    QTest::newRow("six status queries in one write")
        << QByteArray("^BN;^FL;^OS;^WS;^TM;^VI;")
        << QByteArray("^BN05;^FL00;^OS0;^WS000 010;^TM030;^VI538 000;");
}

void TestZevsimCommands::otherCommands()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(commands, int(reply.count(';'))), reply);
    // Fifty milliseconds of silence proves that no reply came beyond those counted.
    QCOMPARE(port.readFor(50), QByteArray());
}

// --serial 12345 is 0x3039, stored low byte first as 0x39 at 0xE0 and 0x30 at 0xE1.
void TestZevsimCommands::eepromRead()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--serial", "12345"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // The serial number read, byte for byte.
    QCOMPARE(readCommand(0, 0xE0, 2), QByteArray("^ER00E0021E;"));
    // Every byte plus the check byte sums to 0 modulo 256: 0x1E = 256 - 0xE0 - 0x02, and in the
    // reply 0xB5 = (256 - 0xE0 - 0x02 - 0x39 - 0x30) mod 256.
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));

    // A whole page-0 block and a fault-ring block, checked by the sum rule.
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x40, 32)), 0, 0x40, 32, data));
    // Page 0 at 0x40 holds 0x40 to 0x4F, then "ZEV900  " at 0x50.
    QCOMPARE(data.mid(0, 16), QByteArray::fromHex("404142434445464748494A4B4C4D4E4F"));
    QCOMPARE(data.mid(16, 8), QByteArray("ZEV900  "));
    QVERIFY(parseReadReply(port.ask(readCommand(3, 0xE0, 32)), 3, 0xE0, 32, data));
    QCOMPARE(data, QByteArray(32, char(0xFF)));
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0, 0)), 0, 0, 0, data));
    QCOMPARE(data, QByteArray());
    // Lower-case hex digits are read as well.
    QCOMPARE(port.ask("^ER00e0021e;"), QByteArray("^ER00E0023930B5;"));
    // Outside the 1 KB.
    QCOMPARE(port.ask(readCommand(4, 0, 1)), QByteArray("?;"));
    // The EEPROM is four 256-byte pages: page 4 does not exist, and 0xF0 + 0x20 = 0x110 runs past
    // the end of page 3.
    QCOMPARE(port.ask(readCommand(3, 0xF0, 0x20)), QByteArray("?;"));
}

void TestZevsimCommands::eepromReadRefusesBadCheckByte()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // 0x1F is one more than the correct 0x1E; the second read has no check byte at all.
    QCOMPARE(port.ask("^ER00E0021F;"), QByteArray("?;"));
    QCOMPARE(port.ask("^ER00E002;"), QByteArray("?;"));
    QVERIFY(sim.events().contains("EEPROM read refused: bad check byte"));
}

void TestZevsimCommands::eepromWriteRoundTrip()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // 0xB0 = (256 - 0x50 - 0x01 - 0xFF) mod 256; the write reply echoes page, address and count
    // without the data.
    QCOMPARE(writeCommand(0, 0x50, QByteArray(1, char(0xFF))), QByteArray("^EW005001FFB0;"));
    const QByteArray banner = "HELLO 73";
    QCOMPARE(port.ask(writeCommand(0, 0x50, banner)), QByteArray("^EW005008;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QCOMPARE(data, banner);

    // A 255-byte write across the fault ring.
    QByteArray ring;
    for (int i = 0; i < 255; ++i)
        ring += char(i);
    // Page 1, address 0 is EEPROM byte 0x100, as the check on sim.eeprom() below confirms.
    QCOMPARE(port.ask(writeCommand(1, 0, ring)), QByteArray("^EW0100FF;"));
    QVERIFY(parseReadReply(port.ask(readCommand(1, 0, 255)), 1, 0, 255, data));
    QCOMPARE(data, ring);

    const QByteArray eeprom = sim.eeprom();
    QCOMPARE(eeprom.size(), 1024);
    QCOMPARE(eeprom.mid(0x50, 8), banner);
    QCOMPARE(eeprom.mid(0x100, 255), ring);
    QVERIFY(sim.stop());
    // The written banner is still in the EEPROM after the simulator stops.
    QCOMPARE(sim.eeprom().mid(0x50, 8), banner);
}

void TestZevsimCommands::eepromWriteRefusesBadCheckByte()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QByteArray bad = writeCommand(0, 0x50, "BADBADBA");
    // The last hex digit before ';' is the low digit of the check byte; it is swapped between '0'
    // and '1' so the check cannot match.
    bad[bad.size() - 2] = bad.at(bad.size() - 2) == '0' ? '1' : '0';
    QCOMPARE(port.ask(bad), QByteArray("?;"));
    QByteArray shortened = writeCommand(0, 0x50, "ABCD");
    // The first 9 characters are "^EW005004", so this cuts the first data pair and leaves fewer
    // data bytes than the count says.
    shortened.remove(9, 2);
    QCOMPARE(port.ask(shortened), QByteArray("?;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    // Neither refused write changed anything: 0x50 still holds "ZEV900  ".
    QCOMPARE(data, QByteArray("ZEV900  "));
    QVERIFY(sim.events().contains("EEPROM write refused: bad check byte"));
}

void TestZevsimCommands::eepromLoadedFromFileAndSerialOverride()
{
    QTemporaryDir dir;
    QByteArray image(1024, '\0');
    for (int i = 0; i < 1024; ++i)
        image[i] = char((i * 13) & 0xFF);
    const QString path = dir.filePath("in.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    {
        SimulatorProcess sim;
        QVERIFY2(sim.start({"--eeprom", path}), qPrintable(sim.errorString()));
        QCOMPARE(sim.eeprom(), image);
    }
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--eeprom", path, "--serial", "258"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0xE0, 2)), 0, 0xE0, 2, data));
    // --serial 258 (0x0102) overrides bytes 0xE0 and 0xE1 of the loaded file with 02 01.
    QCOMPARE(data, QByteArray::fromHex("0201"));

    SimulatorProcess wrongSize;
    QFile shortFile(dir.filePath("short.bin"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(image.left(1000));
    shortFile.close();
    // A 1000-byte file is the wrong size, so start() must fail; 2000 is passed as start()'s second
    // argument.
    QVERIFY(!wrongSize.start({"--eeprom", shortFile.fileName()}, 2000));
}

void TestZevsimCommands::restartIsDeafForAWhile()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--restart-ms", "400"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QElapsedTimer timer;
    timer.start();
    // Lower-case "^rpm;" restarts the simulator; the "^RVM;" in the same write and the next one
    // both fall into the deaf time and get no reply.
    port.write("^rpm;^RVM;");
    QCOMPARE(port.readFor(100), QByteArray());
    port.write("^RVM;");
    QCOMPARE(port.readFor(100), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware"), replyTimeoutMs);
    // The 400 ms restart is checked with 10 ms of slack.
    QVERIFY(timer.elapsed() >= 390);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.events().contains("restarting into main firmware"));
    // Five bytes is the length of one "^RVM;".
    QVERIFY(sim.events().contains("dropped 5 bytes: restarting"));
}

ZEV_TEST_MAIN(TestZevsimCommands)

#include "tst_zevsimcommands.moc"
