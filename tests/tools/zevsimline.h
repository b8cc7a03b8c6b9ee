#pragma once

// What the simulator's own tests share: the program's end of the line as a
// plain POSIX port, the EEPROM commands with their check bytes, and the
// boot loader's frames.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include "zevtest.h"

#include <poll.h>
#include <unistd.h>

namespace ZevsimLine {

constexpr int restartMs = 100;
// How long a test listens to be sure that nothing comes.
constexpr int silenceMs = 300;
// How long a test waits for a reply or a line that must come. Every wait
// ends as soon as it has come, so only a simulator that has hung reaches
// this; a loaded machine or a sanitizer build never does.
constexpr int replyTimeoutMs = 30000 * ZevTest::kSanitizerSlowdown;

// The program's end of the line: the pseudo-terminal opened as a raw 8N1 port.
class Port
{
public:
    explicit Port(const QString &path, int speed = 38400);
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool setSpeed(int speed);

    bool write(const QByteArray &bytes);

    void discardInput();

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
QByteArray hex2(int value);
QByteArray readCommand(int page, int address, int count);
QByteArray writeCommand(int page, int address, const QByteArray &data);

// The data bytes of a read reply, after checking its echo, length and sum.
bool parseReadReply(const QByteArray &reply, int page, int address, int count, QByteArray &data);

// A boot-loader frame: 64 data bytes, the address low byte first, the check byte.
QByteArray frame(quint32 address, const QByteArray &data, bool final = false);

QByteArray pattern(int seed);

// Sends n filler bytes, the last one alone after making sure that the
// first n - 1 got no answer; returns the answer to the last one.
QByteArray answerAfterFillers(Port &port, int n);

// Starts the boot loader's block phase on a simulator started in the boot loader.
bool handshake(Port &port);

} // namespace ZevsimLine
