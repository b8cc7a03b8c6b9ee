#include "device/serialexchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>

#include <termios.h>

namespace {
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

bool SerialExchange::write(const QByteArray &data, QString *errorText)
{
    if (!isOpen()) {
        if (errorText)
            *errorText = QStringLiteral("The serial port is not open.");
        return false;
    }
    const qint64 written = mPort->write(data);
    if (written != data.size()) {
        if (errorText)
            *errorText = QStringLiteral("Writing to the serial port failed: %1").arg(mPort->errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (mPort->bytesToWrite() > 0) {
        if (!mPort->waitForBytesWritten(1000) || timer.elapsed() > 5000) {
            if (mPort->bytesToWrite() == 0)
                break;
            if (errorText)
                *errorText = QStringLiteral("The serial port did not send: %1").arg(mPort->errorString());
            return false;
        }
    }
    // Qt's buffer is empty; wait until the driver has sent the bytes too.
    tcdrain(int(mPort->handle()));
    return true;
}

SerialExchange::Reply SerialExchange::read(std::chrono::milliseconds timeout, const Complete &complete)
{
    Reply reply;
    if (!isOpen()) {
        reply.writeFailed = true;
        reply.errorText = QStringLiteral("The serial port is not open.");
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
        const qint64 left = timeout.count() - timer.elapsed();
        if (left <= 0)
            break;
        waitForInput(left);
        if (!isOpen()) {
            reply.writeFailed = true;
            reply.errorText = QStringLiteral("The serial port was closed.");
            return reply;
        }
    }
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
        waitForInput(left);
        if (!isOpen())
            return data;
    }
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
        const qint64 left = qMin(quiet.count() - sinceByte.elapsed(), limit.count() - total.elapsed());
        if (left <= 0)
            break;
        waitForInput(left);
        if (!isOpen())
            break;
    }
    return data;
}

void SerialExchange::waitForInput(qint64 ms)
{
    if (!mLetEventsRun) {
        mPort->waitForReadyRead(int(ms));
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (isOpen())
        mPort->waitForReadyRead(int(qMin<qint64>(ms, 5)));
}

SerialExchange::Complete SerialExchange::untilByte(char terminator)
{
    return [terminator](const QByteArray &data) { return data.contains(terminator); };
}

SerialExchange::Complete SerialExchange::atLeast(int count)
{
    return [count](const QByteArray &data) { return data.size() >= count; };
}
