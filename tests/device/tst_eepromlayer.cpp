// The EEPROM command layer against the simulated amplifier: checked reads,
// confirmed writes, the serial number, restart and leaving the hidden
// command set, and the wrong-device lock-out.
#include "device/devicelink.h"
#include "device/eepromcommands.h"
#include "foundation/globals.h"
#include "simulator.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

using namespace SaveRestoreQ8Config;

namespace {

// A recognisable 1 KB image: byte n is (n * 7 + n / 256) mod 256.
QByteArray pattern()
{
    // Offsets run 0 to 1023, four 256-byte pages. For example, byte 32 (page 0, address 0x20) is
    // 224, and byte 256 (page 1, address 0x00) is (1792 + 1) mod 256 = 1. The n / 256 term keeps
    // page 1 from starting with the same byte as page 0.
    QByteArray bytes(1024, '\0');
    for (int n = 0; n < bytes.size(); ++n)
        bytes[n] = char((n * 7 + n / 256) % 256);
    return bytes;
}

} // namespace

class TestEepromLayer : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<QSerialPort> port;

    // Writes a fresh copy of the pattern to the temporary directory on each call and returns its
    // path, which startDevice passes after --eeprom.
    QString imageFile()
    {
        const QString path = dir.filePath(QStringLiteral("eeprom-in.bin"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pattern());
        return path;
    }

    // Starts the simulator with the pattern image plus the row's extra arguments, opens its device
    // path at 38400 baud and hands DeviceLink a raw pointer to the port. The test object owns both
    // the simulator and the port through the unique_ptrs.
    void startDevice(const QStringList &arguments)
    {
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(QStringList{"--eeprom", imageFile()} + arguments), qPrintable(sim->errorString()));
        port = std::make_unique<QSerialPort>();
        port->setPortName(sim->devicePath());
        QVERIFY2(port->open(QIODevice::ReadWrite), qPrintable(port->errorString()));
        QVERIFY(port->setBaudRate(38400));
        DeviceLink::setPort(port.get());
    }

private slots:
    // Each test starts from cleared globals and a cleared link, with the firmware state set to
    // Main; serialNumber overrides the state per row.
    void init()
    {
        Globals::reset();
        DeviceLink::reset();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
    }
    // The link is reset before the port is destroyed because startDevice gave it a raw pointer to
    // that port; the simulator goes last.
    void cleanup()
    {
        DeviceLink::reset();
        port.reset();
        sim.reset();
    }

    void readRoundTrip_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        // Offsets are page * 256 + address. The fault log row reads 768 + 250 = 1018 through 1023,
        // the last six bytes of the image, and 255 is the largest count a quint8 can carry.
        QTest::newRow("configuration row") << 0 << 0x20 << 32;
        QTest::newRow("banner") << 0 << 0x50 << 8;
        QTest::newRow("fault log entry") << 3 << 0xFA << 6;
        QTest::newRow("255 bytes") << 2 << 0x00 << 255;
        QTest::newRow("one byte") << 1 << 0xFF << 1;
    }
    void readRoundTrip()
    {
        QFETCH(int, page);
        QFETCH(int, address);
        QFETCH(int, count);
        startDevice({});
        QByteArray data;
        QString error;
        QVERIFY2(ReadEeprom(quint8(page), quint8(address), quint8(count), &data, &error), qPrintable(error));
        // The expected bytes come straight from the pattern, so a read from the wrong page or
        // address fails here; the next check requires exactly one read command on the wire.
        QCOMPARE(data, pattern().mid(page * 256 + address, count));
        QCOMPARE(sim->received(), FormatERCommand(quint8(page), quint8(address), quint8(count)));
    }

    void badReadReplies_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("why");
        // Each row breaks one reply in the simulator. The first three must be caught by the reply
        // check and the dropped reply by the timeout. The last row asks for 4 bytes from offset
        // 1023, past the end of the 1024-byte image, so the device's refusal is quoted in the
        // error.
        QTest::newRow("garbled reply") << QStringList{"--garble-reply", "1:^ER"} << 0 << 0x20 << "did not pass its check";
        QTest::newRow("bad check byte") << QStringList{"--bad-check", "1"} << 0 << 0x20 << "did not pass its check";
        QTest::newRow("data pair not hex, sum adds up")
            << QStringList{"--non-hex-pair", "1"} << 0 << 0x20 << "did not pass its check";
        QTest::newRow("no reply") << QStringList{"--drop-reply", "1:^ER"} << 0 << 0x20 << "No reply";
        QTest::newRow("refused: past the end") << QStringList() << 3 << 0xFF << "\"?;\"";
    }
    void badReadReplies()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, page);
        QFETCH(int, address);
        QFETCH(QString, why);
        startDevice(arguments);
        // Seeded so the test can see that a failed read leaves the caller's buffer as it was.
        QByteArray data("untouched");
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!ReadEeprom(quint8(page), quint8(address), 4, &data, &error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QCOMPARE(data, QByteArray("untouched"));
        // A silent device costs about half a second, never much more.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // The next read is good again.
        QVERIFY2(ReadEeprom(0, 0x20, 4, &data, &error), qPrintable(error));
        QCOMPARE(data, pattern().mid(0x20, 4));
    }

    void noReplyTakesHalfASecond()
    {
        startDevice({"--drop-reply", "all"});
        QElapsedTimer timer;
        timer.start();
        // With every reply dropped, the raw send returns an empty array after waiting out its
        // timeout, which the bounds place between 500 and 900 ms.
        QCOMPARE(SendCommandGetResponse(FormatERCommand(0, 0, 1)), QByteArray());
        QVERIFY2(timer.elapsed() >= 500 && timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
    }

    void writeRoundTrip()
    {
        startDevice({});
        const QByteArray banner("Hello ZEV");
        QString error;
        // The nine-byte banner lands at 0x50 through 0x58. It must read back, and it must appear
        // in the simulator's image with every other byte still the pattern.
        QVERIFY2(WriteEeprom(0, 0x50, banner, &error), qPrintable(error));
        QByteArray data;
        QVERIFY2(ReadEeprom(0, 0x50, quint8(banner.size()), &data, &error), qPrintable(error));
        QCOMPARE(data, banner);
        QByteArray expected = pattern();
        expected.replace(0x50, banner.size(), banner);
        QCOMPARE(sim->eeprom(), expected);
        // Only the start of the traffic is fixed: the write command must be the first thing sent,
        // and what follows it is not checked here.
        QVERIFY(sim->received().startsWith(FormatEWCommand(0, 0x50, quint8(banner.size()), banner)));
    }

    void refusedWrite_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("why");
        // Page 4 starts at offset 1024, past the image. In both rows the image must stay
        // unchanged, and the error text differs by cause.
        QTest::newRow("acknowledged but not stored") << QStringList{"--ignore-writes"} << 0 << "did not store";
        QTest::newRow("refused: outside the EEPROM") << QStringList() << 4 << "could not be confirmed";
    }
    void refusedWrite()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, page);
        QFETCH(QString, why);
        startDevice(arguments);
        QString error;
        QVERIFY(!WriteEeprom(quint8(page), 0x50, QByteArray("new text"), &error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QCOMPARE(sim->eeprom(), pattern());
    }

    // Every byte of a write is confirmed, not only the ones where most
    // writes happen to differ: an EEPROM that kept its old contents in one
    // byte, or stored one byte wrong, is a failed write.
    void writeConfirmedInEveryByte_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("changed"); // the one byte that differs from the old contents; -1: all
        QTest::addColumn<int>("wrong");   // the byte the device stores wrong; -1: none
        QTest::addColumn<bool>("confirmed");
        const QStringList ignore{"--ignore-writes"};
        auto corrupt = [](int byte) { return QStringList{"--corrupt-write", QString::number(byte)}; };
        // With --ignore-writes the device keeps the old bytes, so when only one byte is changed,
        // the write fails only if that byte is compared. The corrupt rows store one byte wrong
        // instead. Index 8 in the last row lies past an 8-byte write, so nothing is damaged and
        // the write is confirmed.
        QTest::newRow("old contents kept, only the last byte new") << ignore << 0x50 << 8 << 7 << -1 << false;
        QTest::newRow("old contents kept, only a middle byte new") << ignore << 0x50 << 8 << 4 << -1 << false;
        QTest::newRow("old contents kept, only the first byte new") << ignore << 0x50 << 8 << 0 << -1 << false;
        QTest::newRow("the last byte stored wrong") << corrupt(7) << 0x50 << 8 << -1 << 7 << false;
        QTest::newRow("a middle byte stored wrong") << corrupt(3) << 0x50 << 8 << -1 << 3 << false;
        QTest::newRow("the first byte stored wrong") << corrupt(0) << 0x50 << 8 << -1 << 0 << false;
        QTest::newRow("the last of 255 bytes stored wrong") << corrupt(254) << 0x00 << 255 << -1 << 254 << false;
        QTest::newRow("only the last byte new, stored right") << corrupt(8) << 0x50 << 8 << 7 << -1 << true;
    }
    void writeConfirmedInEveryByte()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(int, changed);
        QFETCH(int, wrong);
        QFETCH(bool, confirmed);
        startDevice(arguments);
        const QByteArray old = pattern().mid(address, count);
        QByteArray data = old;
        for (int i = 0; i < count; ++i) {
            // A changed byte is the old one XOR 0x5A, so it always differs; pattern byte 0x50 is
            // 0x30 and becomes 0x6A.
            if (changed < 0 || i == changed)
                data[i] = char(quint8(old.at(i)) ^ 0x5A);
        }
        QString error;
        QCOMPARE(WriteEeprom(0, quint8(address), data, &error), confirmed);
        // What the device holds afterwards, worked out from the knob alone.
        QByteArray stored = arguments.contains("--ignore-writes") ? old : data;
        // The simulator is expected to store the bitwise complement of the byte it corrupts.
        if (wrong >= 0)
            stored[wrong] = char(~quint8(data.at(wrong)));
        QCOMPARE(sim->eeprom().mid(address, count), stored);
        if (confirmed) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            QVERIFY2(error.contains("did not store"), qPrintable(error));
            // The error names the length, for example 8 bytes or 255 bytes.
            QVERIFY2(error.contains(QStringLiteral("%1 bytes").arg(count)), qPrintable(error));
        }
    }

    // The answer to a write may get lost; the bytes read back decide.
    void writeConfirmedByReadBack()
    {
        startDevice({"--drop-reply", "1:^EW"});
        QString error;
        // The write's reply is dropped, yet WriteEeprom must succeed, because reading back 0x10
        // and 0x11 shows the two new bytes.
        QVERIFY2(WriteEeprom(0, 0x10, QByteArray("\x01\x02", 2), &error), qPrintable(error));
        QCOMPARE(sim->eeprom().mid(0x10, 2), QByteArray("\x01\x02", 2));
    }

    void writeSizeChecked()
    {
        startDevice({});
        QString error;
        // An empty write and a 256-byte write, one more than a quint8 count holds, are both
        // refused before anything is sent, as the last check shows.
        QVERIFY(!WriteEeprom(0, 0, QByteArray(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!WriteEeprom(0, 0, QByteArray(256, 'x'), &error));
        QVERIFY(sim->received().isEmpty());
    }

    void serialNumber_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("serial");
        // The 77 seeded in the test marks whether a failed read overwrites the number. 65535 is
        // the largest 16-bit value, and the lower-case main row must still count as the main
        // firmware.
        QTest::newRow("read") << QStringList{"--serial", "12345"} << "Main" << true << qint64(12345);
        QTest::newRow("highest") << QStringList{"--serial", "65535"} << "main" << true << qint64(65535);
        QTest::newRow("bad check byte keeps the earlier number") << QStringList{"--bad-check", "1"} << "Main" << false
                                                                  << qint64(77);
        QTest::newRow("not asked in the boot loader") << QStringList{"--serial", "1"} << "Bootloader" << false
                                                      << qint64(77);
    }
    void serialNumber()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, state);
        QFETCH(bool, ok);
        QFETCH(qint64, serial);
        startDevice(arguments);
        Globals::m_FirmwareStatus = state;
        Globals::m_SerialNumber = 77;
        QCOMPARE(GetSerialNumber(), ok);
        QCOMPARE(Globals::m_SerialNumber, serial);
        // Only in the main firmware is the serial read sent, as one fixed EEPROM read command; in
        // the boot loader nothing goes out.
        if (Globals::isFirmwareStatus(QStringLiteral("Main")))
            QCOMPARE(sim->received(), QByteArray("^ER00E0021E;"));
        else
            QVERIFY(sim->received().isEmpty());
    }

    void restartAndLeaveHiddenCommands()
    {
        startDevice({});
        // Each call to leave the hidden command set sends its two commands again, and the restart
        // follows them. QTRY waits for the bytes to reach the simulator.
        QVERIFY(LeaveHiddenCommandMode());
        QVERIFY(LeaveHiddenCommandMode());
        QVERIFY(ResetMcu());
        QTRY_COMPARE(sim->received(), QByteArray("Q80;AI0;Q80;AI0;^rpm;"));
    }

    void wrongDeviceLockedOut()
    {
        startDevice({});
        // With the link set to another device, every entry point must fail, send nothing and leave
        // the serial number alone. Read errors contain the lock-out text, while the reset error is
        // exactly that text.
        DeviceLink::setIdentity(DeviceLink::Identity::OtherDevice);
        QByteArray data;
        QString error;
        QVERIFY(!ReadEeprom(0, 0, 1, &data, &error));
        QCOMPARE(error.contains(DeviceLink::lockedOutText()), true);
        QVERIFY(!WriteEeprom(0, 0, QByteArray("x"), &error));
        QVERIFY(!ResetMcu(&error));
        QCOMPARE(error, DeviceLink::lockedOutText());
        QVERIFY(!LeaveHiddenCommandMode());
        Globals::m_SerialNumber = 5;
        QVERIFY(!GetSerialNumber());
        QCOMPARE(Globals::m_SerialNumber, qint64(5));
        QCOMPARE(SendCommandGetResponse("^ER00000000;"), QByteArray());
        QVERIFY(sim->received().isEmpty());
    }

    // Timers and repaints go on while the layer waits for a reply.
    void eventsRunDuringTheWait()
    {
        // Each read reply is held back 200 ms, so the 50 ms timer can only have fired if
        // ReadEeprom keeps processing events while it waits.
        startDevice({"--delay-replies", "200:^ER"});
        bool fired = false;
        QTimer::singleShot(50, [&fired] { fired = true; });
        QByteArray data;
        QString error;
        QVERIFY2(ReadEeprom(0, 0, 2, &data, &error), qPrintable(error));
        QVERIFY(fired);
    }
};

ZEV_TEST_MAIN(TestEepromLayer)
#include "tst_eepromlayer.moc"
