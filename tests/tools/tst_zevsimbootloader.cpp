// The simulator's boot loader: the restart into it, its commands and its
// speed, the handshake, good and bad blocks, a partial block completed by
// fillers, and the final block that writes the image and starts the main
// firmware. Plain POSIX calls on its pseudo-terminal.

#include "simulator.h"
#include "zevsimline.h"
#include "zevtest.h"

#include <QFile>

using namespace ZevsimLine;

// Each slot starts its own simulator process and opens its own port, so no test depends on state
// left by another.
class TestZevsimBootLoader : public QObject
{
    Q_OBJECT

private slots:
    void restartIntoBootLoader_data();
    void restartIntoBootLoader();
    void bootLoaderCommands();
    void bootLoaderOnlyAt38400();
    void bootHandshakeAndGoodBlock();
    void bootBadBlock_data();
    void bootBadBlock();
    void bootPartialBlockCompletedByFillers();
    void bootFinalBlockAndStart();
    void loadInstallsItsVersion_data();
    void loadInstallsItsVersion();
};

// "^on0;" (a lower-case power-off) and "^LDM;" are the two main-firmware commands checked here for
// restarting into the boot loader.
void TestZevsimBootLoader::restartIntoBootLoader_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("power off") << QByteArray("^on0;");
    QTest::newRow("load firmware") << QByteArray("^LDM;");
}

void TestZevsimBootLoader::restartIntoBootLoader()
{
    QFETCH(QByteArray, command);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    port.write(command);
    // Neither command gets a reply; 50 ms of silence is the check.
    QCOMPARE(port.readFor(50), QByteArray());
    // The simulator was started with --speed 9600, but the boot loader runs at 38400, so the port
    // must switch before the event is awaited and "I;" is sent.
    QVERIFY(port.setSpeed(38400));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running boot loader at 38400"), replyTimeoutMs);
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

// Started straight in the boot loader, with --speed 4800 setting only the speed the main firmware
// will use later.
void TestZevsimBootLoader::bootLoaderCommands()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "4800", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // An empty command, a lone ";", is refused with "?;".
    QCOMPARE(port.ask(";"), QByteArray("?;"));
    const QByteArray identity = port.ask("I;");
    // Only the "ZEV900" prefix and a length of at least 7 are pinned, so the text after the prefix
    // may vary.
    QVERIFY(identity.size() >= 7);
    QVERIFY(identity.startsWith("ZEV900"));
    // In the boot loader "^BN;" comes back unchanged instead of as a band reply, and "^RVM;" is
    // refused.
    QCOMPARE(port.ask("^BN;"), QByteArray("^BN;"));
    QCOMPARE(port.ask("^RVM;"), QByteArray("?;"));
    // "P;" starts the main firmware at its own speed.
    port.write("P;");
    // The port follows the main firmware to the speed given by --speed, 4800 here, before the
    // event is awaited.
    QVERIFY(port.setSpeed(4800));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware at 4800"), replyTimeoutMs);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
}

// With --speed 9600 and the port at 9600, the boot loader stays silent.
void TestZevsimBootLoader::bootLoaderOnlyAt38400()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "9600"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    port.write("I;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
}

void TestZevsimBootLoader::bootHandshakeAndGoodBlock()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    // handshake() must succeed before any frame is sent; each whole, well-formed frame is answered
    // with the single byte "A".
    port.write(frame(0x840, pattern(1)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x10000, pattern(2)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    const QByteArray image = sim.image();
    // The image is 0x20000 bytes, and any address no frame wrote reads as 0xFF; the unwritten
    // block at 0x800 is the check here.
    QCOMPARE(image.size(), 0x20000);
    QCOMPARE(image.mid(0x840, 64), pattern(1));
    QCOMPARE(image.mid(0x10000, 64), pattern(2));
    QCOMPARE(image.mid(0x800, 64), QByteArray(64, char(0xFF)));
}

// Three frames that must be refused with "N": one with byte 10 raised by one, so the frame no
// longer matches its check; one at 0x7C0, whose 64 bytes end at 0x7FF, just below 0x800, the
// lowest address accepted in these tests; and one at 0x1FFC1, whose last byte would be 0x20000,
// one past the 0x20000-byte image.
void TestZevsimBootLoader::bootBadBlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray badSum = frame(0x840, pattern(3));
    badSum[10] = char(badSum.at(10) + 1);
    QTest::newRow("bad check byte") << badSum;
    QTest::newRow("inside the boot loader") << frame(0x7C0, pattern(3));
    QTest::newRow("beyond the flash") << frame(0x1FFC1, pattern(3));
}

void TestZevsimBootLoader::bootBadBlock()
{
    QFETCH(QByteArray, bytes);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    port.write(bytes);
    QCOMPARE(port.readBytes(1), QByteArray("N"));
    // Still at a block boundary: the next good block is taken.
    port.write(frame(0x880, pattern(4)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    QCOMPARE(sim.image().mid(0x840, 64), QByteArray(64, char(0xFF)));
}

void TestZevsimBootLoader::bootPartialBlockCompletedByFillers()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    // Only 60 bytes of the frame are sent, so the loader waits for the rest and answers nothing.
    port.write(frame(0x840, pattern(5)).left(60));
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    // Eight filler bytes complete the frame (60 + 8 = 68 bytes), which is then refused; the full
    // frame that follows is taken, so the loader is back at a block boundary.
    QCOMPARE(answerAfterFillers(port, 8), QByteArray("N"));
    port.write(frame(0x840, pattern(5)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
}

void TestZevsimBootLoader::bootFinalBlockAndStart()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "19200", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    // The first block at 0x800 starts with 0xAA, so the check below shows that the final block's
    // data replaced it.
    QByteArray first = pattern(6);
    first[0] = char(0xAA);
    port.write(frame(0x800, first));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x840, pattern(7)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    QByteArray finalData = pattern(6);
    finalData[0] = char(0x12);
    finalData[1] = char(0x34);
    const QByteArray finalFrame = frame(0x800, finalData, true);
    // Pins bytes 64 to 66 of a final frame at 0x800 to 00 08 02; the final frame is answered with
    // "B", not "A".
    QCOMPARE(finalFrame.mid(64, 3), QByteArray::fromHex("000802"));
    port.write(finalFrame);
    QCOMPARE(port.readBytes(1), QByteArray("B"));

    // The image was written when the final block was taken.
    QFile file(sim.imagePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    QCOMPARE(image.mid(0x800, 64), finalData);
    QCOMPARE(image.mid(0x840, 64), pattern(7));
    // Everything below 0x800 and from 0x880 to the end (0x20000 - 0x880 = 0x1F780 bytes) must
    // still be 0xFF.
    QCOMPARE(image.left(0x800), QByteArray(0x800, char(0xFF)));
    QCOMPARE(image.mid(0x880), QByteArray(0x20000 - 0x880, char(0xFF)));

    // Back in the command phase: "P;" starts the main firmware.
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
    port.write("P;");
    QVERIFY(port.setSpeed(19200));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware at 19200"), replyTimeoutMs);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.stop());
    // Stopping the simulator leaves the image exactly as it was on disk when "B" arrived.
    QCOMPARE(sim.image(), image);
}

// With --load-version the main firmware that starts after a completed load
// reports the loaded firmware's version; a load that never sent its final
// block leaves the version as it was.
void TestZevsimBootLoader::loadInstallsItsVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("completeLoad");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("load completed") << QStringList {"--load-version", "01.35"} << true << QByteArray("^RVM01.35;");
    QTest::newRow("load not completed") << QStringList {"--load-version", "01.35"} << false
                                        << QByteArray("^RVM01.34;");
    QTest::newRow("no load version") << QStringList() << true << QByteArray("^RVM01.34;");
}

// Every row starts in the main firmware at 9600, reporting 01.34, and restarts into the boot
// loader with "^LDM;".
void TestZevsimBootLoader::loadInstallsItsVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, completeLoad);
    QFETCH(QByteArray, version);
    SimulatorProcess sim;
    QVERIFY2(sim.start(QStringList {"--speed", "9600", "--restart-ms", QString::number(restartMs)} + arguments),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    port.write("^LDM;");
    QVERIFY(port.setSpeed(38400));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running boot loader at 38400"), replyTimeoutMs);
    QVERIFY(handshake(port));
    port.write(frame(0x800, pattern(8)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    if (completeLoad) {
        port.write(frame(0x800, pattern(8), true));
        QCOMPARE(port.readBytes(1), QByteArray("B"));
    } else {
        // Power cycled in the middle of the load: back in the boot loader.
        QVERIFY(sim.control("state boot"));
    }
    // Both branches end in the boot loader's command phase, where "P;" starts the main firmware at
    // the --speed of 9600.
    port.write("P;");
    QVERIFY(port.setSpeed(9600));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware at 9600"), replyTimeoutMs);
    QCOMPARE(port.ask("^RVM;"), version);
}

ZEV_TEST_MAIN(TestZevsimBootLoader)

#include "tst_zevsimbootloader.moc"
