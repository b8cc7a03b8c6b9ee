#pragma once

#include <QByteArray>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <functional>

// The one place that waits for the device. Every synchronous exchange
// (sensing, EEPROM commands, the boot loader) writes through here and reads
// the reply with waitForReadyRead, so it wakes as soon as bytes arrive.
// While an exchange object lives, the main window's data-available handler
// leaves the port alone (busy()).
//
// A port that is lost while an exchange waits (the device unplugged or
// switched off) ends the exchange at once with the loss as its reason
// (SerialLine::checkLost), instead of waiting out its time-out on a dead
// descriptor.
class SerialExchange
{
public:
    struct Reply
    {
        QByteArray data;
        bool complete = false;  // the completion test accepted the data
        bool timedOut = false;  // the deadline passed first
        bool writeFailed = false; // the exchange could not be carried out
        bool portLost = false;    // ... because the port is gone (lost or closed)
        QString errorText;        // why it failed, for the log
        bool ok() const { return complete && !writeFailed; }
    };

    // A completion test: is this much of the reply the whole reply?
    using Complete = std::function<bool(const QByteArray &)>;

    explicit SerialExchange(QSerialPort *port);
    ~SerialExchange();
    SerialExchange(const SerialExchange &) = delete;
    SerialExchange &operator=(const SerialExchange &) = delete;

    // True while any exchange is running.
    static bool busy();

    QSerialPort *port() const { return mPort; }
    bool isOpen() const;

    // How read() and collectFor() wait. By default the thread blocks and no
    // event runs. With letEventsRun(true) the event loop runs between looks
    // (at least every 5 ms; user input stays queued), for exchanges during
    // which timers and repaints must go on.
    void letEventsRun(bool on) { mLetEventsRun = on; }

    // Discards everything received and not yet read.
    void flushInput();
    // Writes all of data and waits until it has left the port. Returns
    // false with a reason when the port is closed or the write fails.
    bool write(const QByteArray &data, QString *errorText = nullptr);
    // Reads what arrives until complete(data) is true or the timeout passes.
    Reply read(std::chrono::milliseconds timeout, const Complete &complete);
    // Writes command, then reads as read() does.
    Reply query(const QByteArray &command, std::chrono::milliseconds timeout, const Complete &complete);
    // Collects whatever arrives for the whole period (for replies that have
    // no terminator, such as an identification text read after a pause).
    QByteArray collectFor(std::chrono::milliseconds period);
    // Collects until nothing has arrived for quiet, or limit has passed
    // (for the tail of an answer that is to be discarded as a whole).
    QByteArray collectUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

    // Common completion tests.
    static Complete untilByte(char terminator);
    static Complete atLeast(int count);

private:
    // Waits up to ms for more input, running events first when allowed.
    // False when the wait ended without new input.
    bool waitForInput(qint64 ms);
    // After a wait or a write that failed: true when the port is lost or
    // closed, with the reason in errorText.
    bool portGone(QString *errorText) const;
    // Why the port cannot be used now that it is closed.
    QString closedText() const;

    QPointer<QSerialPort> mPort;
    bool mLetEventsRun = false;
};
