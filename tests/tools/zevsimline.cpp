/*
 * Implements the test side of the simulator's serial line. Port opens the pseudo-terminal raw and
 * non-blocking, and its reads in the header wait with poll. The command and frame builders write
 * each byte as two upper-case hex digits and add a check byte that makes the guarded bytes sum to
 * zero mod 256. answerAfterFillers and handshake are short exchanges built on Port's write and
 * reads.
 */
#include "zevsimline.h"

#include <QFile>

#include <fcntl.h>
#include <termios.h>

namespace ZevsimLine {

namespace {

// Speeds other than the four listed give B0.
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

} // namespace

Port::Port(const QString &path, int speed)
{
    // O_NONBLOCK keeps read from blocking, since readUntil waits with poll instead. O_NOCTTY keeps
    // the terminal from becoming the process's controlling terminal.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd >= 0)
        setSpeed(speed);
}

Port::~Port()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Port::setSpeed(int speed)
{
    termios settings {};
    if (tcgetattr(m_fd, &settings) != 0)
        return false;
    // Raw mode turns off echo and line editing, so bytes pass as sent. CLOCAL ignores the modem
    // lines and CREAD turns the receiver on.
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, speedCode(speed));
    cfsetospeed(&settings, speedCode(speed));
    return tcsetattr(m_fd, TCSANOW, &settings) == 0;
}

bool Port::write(const QByteArray &bytes)
{
    // A short write and a failed write (-1) both fail the comparison and return false.
    return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

void Port::discardInput()
{
    tcflush(m_fd, TCIFLUSH);
}

QByteArray hex2(int value)
{
    // Masking to the low byte makes negative sums come out as two's complement, e.g. -6 gives 0xFA
    // and so "FA".
    return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray readCommand(int page, int address, int count)
{
    // Example: page 0, address 0x10, count 4 sum to 20, and hex2(-20) is "EC", giving
    // "^ER001004EC;".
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

bool parseReadReply(const QByteArray &reply, int page, int address, int count, QByteArray &data)
{
    // The length is "^ER" (3) plus three header pairs (6), count data pairs, one check pair (2)
    // and ';' (1), so count 4 needs 20 bytes.
    if (reply.size() != 12 + 2 * count || !reply.startsWith("^ER" + hex2(page) + hex2(address) + hex2(count))
        || !reply.endsWith(';'))
        return false;
    int sum = page + address + count;
    data.clear();
    // This runs count + 1 pairs so that the check pair joins the sum without joining data. toInt
    // gives 0 for a pair that is not hex.
    for (int i = 0; i <= count; ++i) {
        const int byte = reply.mid(9 + 2 * i, 2).toInt(nullptr, 16);
        sum += byte;
        if (i < count)
            data += char(byte);
    }
    return sum % 256 == 0;
}

QByteArray frame(quint32 address, const QByteArray &data, bool final)
{
    // A short block is padded with zero bytes, and truncation cuts a longer one to 64.
    QByteArray bytes = data.leftJustified(64, '\0', true);
    bytes += char(address & 0xFF);
    bytes += char((address >> 8) & 0xFF);
    // A final frame carries 2 in the third address byte instead of address bits 16 to 23.
    bytes += char(final ? 2 : (address >> 16) & 0xFF);
    int sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    // Example: a sum of 300 leaves 44, so the check byte is 212. The outer % turns a remainder of
    // 0 into 0 rather than 256.
    bytes += char((256 - sum % 256) % 256);
    return bytes;
}

QByteArray pattern(int seed)
{
    QByteArray data;
    // Example: seed 1 gives 31, 38, 45, and so on, wrapping at 256.
    for (int i = 0; i < 64; ++i)
        data += char((seed * 31 + i * 7) & 0xFF);
    return data;
}

QByteArray answerAfterFillers(Port &port, int n)
{
    // n must be at least 1. The silence check proves the device waits for the n-th byte.
    port.write(QByteArray(n - 1, char(0xAA)));
    if (!port.readFor(silenceMs).isEmpty())
        return "answered too early";
    port.write(QByteArray(1, char(0xAA)));
    return port.readBytes(1);
}

bool handshake(Port &port)
{
    port.write("D");
    return port.readBytes(1) == "D";
}

} // namespace ZevsimLine
