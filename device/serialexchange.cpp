/*
 * Carries out the device's synchronous exchanges on a QSerialPort: write sends bytes and waits
 * until Qt's queue and the driver have let them out, and read, collectFor and collectUntilQuiet
 * gather input in a loop of readAll and waitForInput until their own end condition. Whenever a
 * wait ends without input, portGone asks SerialLine whether the port was lost or closed, so a dead
 * port ends the exchange at once instead of at its time-out. query is write followed by read. A
 * file-wide counter, raised by the constructor and lowered by the destructor, backs busy().
 */
#include "device/serialexchange.h"

#include "device/serialline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>

#include <termios.h>

namespace {
// Counts the SerialExchange objects alive on any port; busy() is true while it is above zero.
int s_busy = 0;
}

SerialExchange::SerialExchange(QSerialPort *port)
    : mPort(port)
{
    ++s_busy;
}

SerialExchange::~SerialExchange()
{
    --s_busy;
}

bool SerialExchange::busy()
{
    return s_busy > 0;
}

bool SerialExchange::isOpen() const
{
    return mPort && mPort->isOpen();
}

void SerialExchange::flushInput()
{
    if (!isOpen())
        return;
    mPort->clear(QSerialPort::Input);
    // Bytes already taken into Qt's buffer are not touched by clear().
    mPort->readAll();
}

QString SerialExchange::closedText() const
{
    const SerialLine *line = mPort ? SerialLine::of(mPort) : nullptr;
    if (line && line->isLost())
        return line->lossText();
    return QStringLiteral("The serial port is not open.");
}

bool SerialExchange::portGone(QString *errorText) const
{
    QString text;
    if (SerialLine::checkLost(mPort, &text)) {
        if (errorText)
            *errorText = text;
        return true;
    }
    if (isOpen())
        return false;
    if (errorText)
        *errorText = closedText();
    return true;
}

bool SerialExchange::write(const QByteArray &data, QString *errorText)
{
    if (!isOpen()) {
        if (errorText)
            *errorText = closedText();
        return false;
    }
    const qint64 written = mPort->write(data);
    if (written != data.size()) {
        // portGone has already put the loss text in errorText when the port is gone; only a port
        // still open gets Qt's write error.
        if (!portGone(errorText) && errorText)
            *errorText = QStringLiteral("Writing to the serial port failed: %1").arg(mPort->errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (mPort->bytesToWrite() > 0) {
        // Each wait lasts at most 1 s. Because elapsed() is checked only after a wait that
        // succeeded, a port that keeps trickling bytes out still ends the loop after about 5 s in
        // all.
        if (!mPort->waitForBytesWritten(1000) || timer.elapsed() > 5000) {
            // A port closed meanwhile has dropped the queue: nothing went out.
            if (portGone(errorText))
                return false;
            // The wait can fail while the last bytes still leave; an empty queue counts as sent.
            if (mPort->bytesToWrite() == 0)
                break;
            if (errorText)
                *errorText = QStringLiteral("The serial port did not send: %1").arg(mPort->errorString());
            return false;
        }
    }
    // Qt's buffer is empty; wait until the driver has sent the bytes too.
    if (tcdrain(int(mPort->handle())) != 0 && portGone(errorText))
        return false;
    return true;
}

SerialExchange::Reply SerialExchange::read(std::chrono::milliseconds timeout, const Complete &complete)
{
    Reply reply;
    // Also used for read failures: writeFailed marks any exchange that could not be carried out,
    // and portLost reflects isOpen() at that moment.
    const auto fail = [&reply, this] {
        reply.writeFailed = true;
        reply.portLost = !isOpen();
    };
    if (!isOpen()) {
        reply.errorText = closedText();
        fail();
        return reply;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        reply.data += mPort->readAll();
        if (complete && complete(reply.data)) {
            reply.complete = true;
            return reply;
        }
        // With a timeout of 334 ms and 300 ms gone, the next wait lasts at most 34 ms.
        const qint64 left = timeout.count() - timer.elapsed();
        if (left <= 0)
            break;
        // A wait that ends empty on a port that is still open just loops again; only the deadline
        // or completion ends it then.
        if (!waitForInput(left) && portGone(&reply.errorText)) {
            fail();
            return reply;
        }
    }
    // The partial data stays in reply.data for the caller to inspect.
    reply.timedOut = true;
    reply.errorText = reply.data.isEmpty() ? QStringLiteral("No reply from the device.")
                                           : QStringLiteral("Incomplete reply from the device.");
    return reply;
}

SerialExchange::Reply SerialExchange::query(const QByteArray &command, std::chrono::milliseconds timeout,
                                            const Complete &complete)
{
    Reply reply;
    if (!write(command, &reply.errorText)) {
        reply.writeFailed = true;
        reply.portLost = !isOpen();
        return reply;
    }
    return read(timeout, complete);
}

QByteArray SerialExchange::collectFor(std::chrono::milliseconds period)
{
    QByteArray data;
    if (!isOpen())
        return data;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        data += mPort->readAll();
        const qint64 left = period.count() - timer.elapsed();
        if (left <= 0)
            break;
        if (!waitForInput(left) && portGone(nullptr))
            return data;
    }
    // Takes in bytes that arrived during the final wait.
    return data + mPort->readAll();
}

QByteArray SerialExchange::collectUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    QByteArray data;
    if (!isOpen())
        return data;
    QElapsedTimer total;
    total.start();
    QElapsedTimer sinceByte;
    sinceByte.start();
    for (;;) {
        const QByteArray more = mPort->readAll();
        if (!more.isEmpty()) {
            data += more;
            sinceByte.restart();
        }
        // With quiet 50 ms, limit 1000 ms, 20 ms since the last byte and 900 ms in all, left =
        // min(30, 100) = 30 ms.
        const qint64 left = qMin(quiet.count() - sinceByte.elapsed(), limit.count() - total.elapsed());
        if (left <= 0)
            break;
        if (!waitForInput(left) && portGone(nullptr))
            break;
    }
    return data;
}

bool SerialExchange::waitForInput(qint64 ms)
{
    if (!mLetEventsRun)
        return mPort->waitForReadyRead(int(ms));
    // Events run first and may close the port, hence the isOpen() check. Each wait is capped at 5
    // ms, so events get their turn at least that often.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return isOpen() && mPort->waitForReadyRead(int(qMin<qint64>(ms, 5)));
}

SerialExchange::Complete SerialExchange::untilByte(char terminator)
{
    // Tests the whole reply so far, so a terminator that arrived in an earlier read still counts.
    return [terminator](const QByteArray &data) { return data.contains(terminator); };
}

SerialExchange::Complete SerialExchange::atLeast(int count)
{
    return [count](const QByteArray &data) { return data.size() >= count; };
}
