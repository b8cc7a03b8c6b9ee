// The simulator's own tests: they talk to its pseudo-terminal with plain
// POSIX calls, as a serial program would, so that nothing of the program's
// device code is involved.

#include "simulator.h"
#include "zevtest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int restartMs = 100;
// How long a test listens to be sure that nothing comes.
constexpr int silenceMs = 300;
constexpr int replyTimeoutMs = 2000;

speed_t speedCode(int speed)
{
    switch (speed) {
    case 38400:
        return B38400;
    case 19200:
        return B19200;
    case 9600:
        return B9600;
    case 4800:
        return B4800;
    }
    return B0;
}

// The program's end of the line: the pseudo-terminal opened as a raw 8N1 port.
class Port
{
public:
    explicit Port(const QString &path, int speed = 38400)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0)
            setSpeed(speed);
    }
    ~Port()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool setSpeed(int speed)
    {
        termios settings {};
        if (tcgetattr(m_fd, &settings) != 0)
            return false;
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&settings, speedCode(speed));
        cfsetospeed(&settings, speedCode(speed));
        return tcsetattr(m_fd, TCSANOW, &settings) == 0;
    }

    bool write(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    void discardInput() { tcflush(m_fd, TCIFLUSH); }

    // Reads until done(bytes) holds or the time is up; returns what came.
    template<typename Done>
    QByteArray readUntil(Done done, int timeoutMs)
    {
        QByteArray bytes;
        const QDeadlineTimer deadline(timeoutMs);
        while (!done(bytes)) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            pollfd fd {m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, int(n));
        }
        return bytes;
    }

    // Everything up to and including the reply that ends with the n-th ';'.
    QByteArray readReplies(int n = 1, int timeoutMs = replyTimeoutMs)
    {
        return readUntil([n](const QByteArray &b) { return b.count(';') >= n; }, timeoutMs);
    }
    QByteArray readBytes(int n, int timeoutMs = replyTimeoutMs)
    {
        return readUntil([n](const QByteArray &b) { return b.size() >= n; }, timeoutMs);
    }
    // Whatever arrives within the time; used where nothing must come.
    QByteArray readFor(int ms)
    {
        return readUntil([](const QByteArray &) { return false; }, ms);
    }

    QByteArray ask(const QByteArray &command, int replies = 1)
    {
        write(command);
        return readReplies(replies);
    }

private:
    int m_fd = -1;
};

// An EEPROM command with its check byte: the two's complement of the sum of
// the bytes it guards.
QByteArray hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray readCommand(int page, int address, int count)
{
    return "^ER" + hex2(page) + hex2(address) + hex2(count) + hex2(-(page + address + count)) + ";";
}

QByteArray writeCommand(int page, int address, const QByteArray &data)
{
    int sum = page + address + int(data.size());
    QByteArray text = "^EW" + hex2(page) + hex2(address) + hex2(int(data.size()));
    for (char c : data) {
        sum += quint8(c);
        text += hex2(quint8(c));
    }
    return text + hex2(-sum) + ";";
}

// The data bytes of a read reply, after checking its echo, length and sum.
bool parseReadReply(const QByteArray &reply, int page, int address, int count, QByteArray &data)
{
    if (reply.size() != 12 + 2 * count || !reply.startsWith("^ER" + hex2(page) + hex2(address) + hex2(count))
        || !reply.endsWith(';'))
        return false;
    int sum = page + address + count;
    data.clear();
    for (int i = 0; i <= count; ++i) {
        const int byte = reply.mid(9 + 2 * i, 2).toInt(nullptr, 16);
        sum += byte;
        if (i < count)
            data += char(byte);
    }
    return sum % 256 == 0;
}

// A boot-loader frame: 64 data bytes, the address low byte first, the check byte.
QByteArray frame(quint32 address, const QByteArray &data, bool final = false)
{
    QByteArray bytes = data.leftJustified(64, '\0', true);
    bytes += char(address & 0xFF);
    bytes += char((address >> 8) & 0xFF);
    bytes += char(final ? 2 : (address >> 16) & 0xFF);
    int sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    bytes += char((256 - sum % 256) % 256);
    return bytes;
}

QByteArray pattern(int seed)
{
    QByteArray data;
    for (int i = 0; i < 64; ++i)
        data += char((seed * 31 + i * 7) & 0xFF);
    return data;
}

// Sends n filler bytes, the last one alone after making sure that the
// first n - 1 got no answer; returns the answer to the last one.
QByteArray answerAfterFillers(Port &port, int n)
{
    port.write(QByteArray(n - 1, char(0xAA)));
    if (!port.readFor(silenceMs).isEmpty())
        return "answered too early";
    port.write(QByteArray(1, char(0xAA)));
    return port.readBytes(1);
}

// Starts the boot loader's block phase on a simulator started in the boot loader.
bool handshake(Port &port)
{
    port.write("D");
    return port.readBytes(1) == "D";
}

} // namespace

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
    void restartIntoBootLoader_data();
    void restartIntoBootLoader();
    void bootLoaderCommands();
    void bootLoaderOnlyAt38400();
    void bootHandshakeAndGoodBlock();
    void bootBadBlock_data();
    void bootBadBlock();
    void bootPartialBlockCompletedByFillers();
    void bootFinalBlockAndStart();
    void states_data();
    void states();
    void controlLines();
    void knobDropReply();
    void knobGarbleReply();
    void knobGarbleSerial_data();
    void knobGarbleSerial();
    void knobGarbleSerialSwitched();
    void knobDelayReplies();
    void knobBadCheck();
    void knobIgnoreWrites();
    void knobCorruptWrite();
    void knobBootDrop();
    void knobBootReject();
    void knobBootHang();
    void knobBootRejectFinal();
    void knobBootEchoDelay();
    void knobBootNoEcho();
    void knobLatency();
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
    Port port(sim.devicePath(), 38400);
    port.write("^RVM;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QVERIFY(sim.stop());
}

void TestZevsim::qtSerialPort_data()
{
    QTest::addColumn<int>("portSpeed");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("same speed") << 9600 << QByteArray("^RVM03.21;");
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
    port.write(";");
    port.write(";;;;;");
    if (answers) {
        const QByteArray reply = port.readReplies(6);
        QVERIFY(reply.contains(';'));
        QCOMPARE(reply, QByteArray("?;?;?;?;?;?;"));
    } else {
        QCOMPARE(port.readFor(silenceMs), QByteArray());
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
    QCOMPARE(port.readFor(20), QByteArray());
    port.write("^on0;");
    QVERIFY(port.setSpeed(38400));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running boot loader"), replyTimeoutMs);
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

void TestZevsim::portCanBeClosedAndReopened()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "19200"}), qPrintable(sim.errorString()));
    for (int round = 0; round < 3; ++round) {
        Port port(sim.devicePath(), 19200);
        QCOMPARE(port.ask("^TM;"), QByteArray("^TM030;"));
    }
}

void TestZevsim::statusQueries_data()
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

void TestZevsim::statusQueries()
{
    QFETCH(QString, status);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QStringList arguments;
    if (!status.isEmpty())
        arguments << "--status" << status;
    QVERIFY2(sim.start(arguments), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(query), reply);
}

void TestZevsim::settingsChangeTheStatus_data()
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

void TestZevsim::settingsChangeTheStatus()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--status", "fault=9,operate=0"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(commands, int(reply.count(';'))), reply);
}

void TestZevsim::controlLineChangesTheStatus()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask("^FL;"), QByteArray("^FL00;"));
    QVERIFY(sim.control("set fault=3,band=7"));
    QCOMPARE(port.ask("^FL;^BN;", 2), QByteArray("^FL03;^BN07;"));
    QVERIFY(!sim.control("set colour=blue"));
    QVERIFY(sim.errorString().contains("colour"));
}

void TestZevsim::otherCommands_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("unknown command") << QByteArray("^XX;") << QByteArray("?;");
    QTest::newRow("capital power-off is not power-off") << QByteArray("^ON0;") << QByteArray("?;");
    QTest::newRow("identification") << QByteArray("I;") << QByteArray("?;");
    QTest::newRow("leave hidden commands, then a query")
        << QByteArray("Q80;AI0;^TM;") << QByteArray("^TM030;");
    QTest::newRow("P in main firmware") << QByteArray("P;") << QByteArray("?;");
    QTest::newRow("six status queries in one write")
        << QByteArray("^BN;^FL;^OS;^WS;^TM;^VI;")
        << QByteArray("^BN05;^FL00;^OS0;^WS000 010;^TM030;^VI538 000;");
}

void TestZevsim::otherCommands()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, reply);
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(commands, int(reply.count(';'))), reply);
    QCOMPARE(port.readFor(50), QByteArray());
}

void TestZevsim::eepromRead()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--serial", "12345"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    // The serial number read, byte for byte.
    QCOMPARE(readCommand(0, 0xE0, 2), QByteArray("^ER00E0021E;"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));

    // A whole page-0 block and a fault-ring block, checked by the sum rule.
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x40, 32)), 0, 0x40, 32, data));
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
    QCOMPARE(port.ask(readCommand(3, 0xF0, 0x20)), QByteArray("?;"));
}

void TestZevsim::eepromReadRefusesBadCheckByte()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask("^ER00E0021F;"), QByteArray("?;"));
    QCOMPARE(port.ask("^ER00E002;"), QByteArray("?;"));
    QVERIFY(sim.events().contains("EEPROM read refused: bad check byte"));
}

void TestZevsim::eepromWriteRoundTrip()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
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
    QCOMPARE(port.ask(writeCommand(1, 0, ring)), QByteArray("^EW0100FF;"));
    QVERIFY(parseReadReply(port.ask(readCommand(1, 0, 255)), 1, 0, 255, data));
    QCOMPARE(data, ring);

    const QByteArray eeprom = sim.eeprom();
    QCOMPARE(eeprom.size(), 1024);
    QCOMPARE(eeprom.mid(0x50, 8), banner);
    QCOMPARE(eeprom.mid(0x100, 255), ring);
    QVERIFY(sim.stop());
    QCOMPARE(sim.eeprom().mid(0x50, 8), banner);
}

void TestZevsim::eepromWriteRefusesBadCheckByte()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QByteArray bad = writeCommand(0, 0x50, "BADBADBA");
    bad[bad.size() - 2] = bad.at(bad.size() - 2) == '0' ? '1' : '0';
    QCOMPARE(port.ask(bad), QByteArray("?;"));
    QByteArray shortened = writeCommand(0, 0x50, "ABCD");
    shortened.remove(9, 2);
    QCOMPARE(port.ask(shortened), QByteArray("?;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QCOMPARE(data, QByteArray("ZEV900  "));
    QVERIFY(sim.events().contains("EEPROM write refused: bad check byte"));
}

void TestZevsim::eepromLoadedFromFileAndSerialOverride()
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
    QCOMPARE(data, QByteArray::fromHex("0201"));

    SimulatorProcess wrongSize;
    QFile shortFile(dir.filePath("short.bin"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(image.left(1000));
    shortFile.close();
    QVERIFY(!wrongSize.start({"--eeprom", shortFile.fileName()}, 2000));
}

void TestZevsim::restartIsDeafForAWhile()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--restart-ms", "400"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QElapsedTimer timer;
    timer.start();
    port.write("^rpm;^RVM;");
    QCOMPARE(port.readFor(100), QByteArray());
    port.write("^RVM;");
    QCOMPARE(port.readFor(100), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware"), replyTimeoutMs);
    QVERIFY(timer.elapsed() >= 390);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.events().contains("restarting into main firmware"));
    QVERIFY(sim.events().contains("dropped 5 bytes: restarting"));
}

void TestZevsim::restartIntoBootLoader_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("power off") << QByteArray("^on0;");
    QTest::newRow("load firmware") << QByteArray("^LDM;");
}

void TestZevsim::restartIntoBootLoader()
{
    QFETCH(QByteArray, command);
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--speed", "9600", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    port.write(command);
    QCOMPARE(port.readFor(50), QByteArray());
    QVERIFY(port.setSpeed(38400));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running boot loader at 38400"), replyTimeoutMs);
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

void TestZevsim::bootLoaderCommands()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "4800", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(";"), QByteArray("?;"));
    const QByteArray identity = port.ask("I;");
    QVERIFY(identity.size() >= 7);
    QVERIFY(identity.startsWith("ZEV900"));
    QCOMPARE(port.ask("^BN;"), QByteArray("^BN;"));
    QCOMPARE(port.ask("^RVM;"), QByteArray("?;"));
    // "P;" starts the main firmware at its own speed.
    port.write("P;");
    QVERIFY(port.setSpeed(4800));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware at 4800"), replyTimeoutMs);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
}

void TestZevsim::bootLoaderOnlyAt38400()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "9600"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath(), 9600);
    port.write("I;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
}

void TestZevsim::bootHandshakeAndGoodBlock()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    port.write(frame(0x840, pattern(1)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    port.write(frame(0x10000, pattern(2)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    const QByteArray image = sim.image();
    QCOMPARE(image.size(), 0x20000);
    QCOMPARE(image.mid(0x840, 64), pattern(1));
    QCOMPARE(image.mid(0x10000, 64), pattern(2));
    QCOMPARE(image.mid(0x800, 64), QByteArray(64, char(0xFF)));
}

void TestZevsim::bootBadBlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray badSum = frame(0x840, pattern(3));
    badSum[10] = char(badSum.at(10) + 1);
    QTest::newRow("bad check byte") << badSum;
    QTest::newRow("inside the boot loader") << frame(0x7C0, pattern(3));
    QTest::newRow("beyond the flash") << frame(0x1FFC1, pattern(3));
}

void TestZevsim::bootBadBlock()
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

void TestZevsim::bootPartialBlockCompletedByFillers()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    port.write(frame(0x840, pattern(5)).left(60));
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QCOMPARE(answerAfterFillers(port, 8), QByteArray("N"));
    port.write(frame(0x840, pattern(5)));
    QCOMPARE(port.readBytes(1), QByteArray("A"));
}

void TestZevsim::bootFinalBlockAndStart()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--speed", "19200", "--restart-ms", QString::number(restartMs)}),
             qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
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
    QCOMPARE(finalFrame.mid(64, 3), QByteArray::fromHex("000802"));
    port.write(finalFrame);
    QCOMPARE(port.readBytes(1), QByteArray("B"));

    // The image was written when the final block was taken.
    QFile file(sim.imagePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    QCOMPARE(image.mid(0x800, 64), finalData);
    QCOMPARE(image.mid(0x840, 64), pattern(7));
    QCOMPARE(image.left(0x800), QByteArray(0x800, char(0xFF)));
    QCOMPARE(image.mid(0x880), QByteArray(0x20000 - 0x880, char(0xFF)));

    // Back in the command phase: "P;" starts the main firmware.
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
    port.write("P;");
    QVERIFY(port.setSpeed(19200));
    QTRY_VERIFY_WITH_TIMEOUT(sim.events().join('\n').contains("running main firmware at 19200"), replyTimeoutMs);
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.stop());
    QCOMPARE(sim.image(), image);
}

void TestZevsim::states_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("silent probe") << "silent" << QByteArray(";") << QByteArray();
    QTest::newRow("silent version") << "silent" << QByteArray("^RVM;") << QByteArray();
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
    port.write("I;");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QVERIFY(sim.control("state main"));
    QCOMPARE(port.ask("I;"), QByteArray("?;"));
    QVERIFY(!sim.control("speed 1200"));
    QVERIFY(!sim.control("state sleepy"));
    QVERIFY(!sim.control("dance"));
}

void TestZevsim::knobDropReply()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--drop-reply", "2:^RVM"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    port.write("^TM;^RVM;");
    QCOMPARE(port.readFor(silenceMs), QByteArray("^TM030;"));
    QCOMPARE(port.ask("^RVM;"), QByteArray("^RVM01.34;"));
    QVERIFY(sim.events().contains("reply to \"^RVM;\" dropped"));
}

void TestZevsim::knobGarbleReply()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--garble-reply", "1:^ER"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B5;"));
}

void TestZevsim::knobDelayReplies()
{
    SimulatorProcess sim;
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

void TestZevsim::knobBadCheck()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--bad-check", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0xE0, 2)), 0, 0xE0, 2, data));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray("^ER00E0023930B6;"));
    QVERIFY(!parseReadReply("^ER00E0023930B6;", 0, 0xE0, 2, data));
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0xE0, 2)), 0, 0xE0, 2, data));

    SimulatorProcess always;
    QVERIFY2(always.start({"--bad-check", "all"}), qPrintable(always.errorString()));
    Port alwaysPort(always.devicePath());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!parseReadReply(alwaysPort.ask(readCommand(0, 0, 32)), 0, 0, 32, data));
}

void TestZevsim::knobIgnoreWrites()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--ignore-writes"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(writeCommand(0, 0x50, "CHANGED!")), QByteArray("^EW005008;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QCOMPARE(data, QByteArray("ZEV900  "));
    QVERIFY(sim.events().contains("EEPROM write ignored"));
}

// One byte of every write is stored wrong while the answer says all is well.
void TestZevsim::knobCorruptWrite()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--corrupt-write", "2"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QCOMPARE(port.ask(writeCommand(0, 0x50, "CHANGED!")), QByteArray("^EW005008;"));
    QByteArray data;
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x50, 8)), 0, 0x50, 8, data));
    QByteArray expected("CHANGED!");
    expected[2] = char(~quint8('A'));
    QCOMPARE(data, expected);
    QVERIFY(sim.events().contains("EEPROM write byte 2 stored wrong"));
    // A write too short to hold byte 2 is stored as sent.
    QCOMPARE(port.ask(writeCommand(0, 0x10, "ok")), QByteArray("^EW001002;"));
    QVERIFY(parseReadReply(port.ask(readCommand(0, 0x10, 2)), 0, 0x10, 2, data));
    QCOMPARE(data, QByteArray("ok"));
}

void TestZevsim::knobBootDrop()
{
    SimulatorProcess sim;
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

void TestZevsim::knobBootReject()
{
    SimulatorProcess sim;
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

void TestZevsim::knobBootHang()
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

void TestZevsim::knobBootRejectFinal()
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

void TestZevsim::knobBootEchoDelay()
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

void TestZevsim::knobBootNoEcho()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot", "--boot-no-echo"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    port.write("D");
    QCOMPARE(port.readFor(silenceMs), QByteArray());
    QCOMPARE(port.ask("I;"), QByteArray("ZEV900 BOOT;"));
}

void TestZevsim::knobLatency()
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
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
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
    QVERIFY2(timer.elapsed() >= 28, qPrintable(QString::number(timer.elapsed())));
}

void TestZevsim::logFormat()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start({"--state", "boot"}), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    QVERIFY(handshake(port));
    QByteArray data = pattern(8);
    data[3] = '\\';
    data[4] = ' ';
    const QByteArray block = frame(0x900, data);
    port.write(block);
    QCOMPARE(port.readBytes(1), QByteArray("A"));
    QCOMPARE(sim.received(), QByteArray("D") + block);
    QCOMPARE(sim.sent(), QByteArray("DA"));

    QFile file(sim.logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(" RX D\n"));
    QVERIFY(text.contains("\\\\"));
    QVERIFY(text.contains("\\x"));
    double last = 0;
    for (const SimulatorProcess::LogEntry &entry : sim.log()) {
        QVERIFY(entry.kind == "RX" || entry.kind == "TX" || entry.kind == "EV");
        QVERIFY(entry.ms >= last);
        last = entry.ms;
    }
    QCOMPARE(SimulatorProcess::unescape("a\\\\b\\xAA\\x0D"), QByteArray("a\\b\xAA\r"));
}

// Reads that cover the serial number (page 0, 0xE0 and 0xE1) and reads
// that do not.
void TestZevsim::knobGarbleSerial_data()
{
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

void TestZevsim::knobGarbleSerial()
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

void TestZevsim::knobGarbleSerialSwitched()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Port port(sim.devicePath());
    const QByteArray good = "^ER00E0023930B5;";
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), good);
    QVERIFY(sim.control("garble-serial on"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), QByteArray(15, '*') + ';');
    QVERIFY(sim.control("garble-serial off"));
    QCOMPARE(port.ask(readCommand(0, 0xE0, 2)), good);
    QVERIFY(!sim.control("garble-serial maybe"));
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
    QTRY_VERIFY(process.canReadLine());
    QVERIFY(QFileInfo(link).isSymLink());
    if (signal == 0)
        process.closeWriteChannel();
    else
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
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
}

void TestZevsim::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ZEVSIM_PATH, arguments);
    QVERIFY(process.waitForFinished(3000));
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(QString::fromLocal8Bit(process.readAll()).contains(output));
}

ZEV_TEST_MAIN(TestZevsim)

#include "tst_zevsim.moc"
