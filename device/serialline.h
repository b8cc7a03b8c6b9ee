#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

// The one place that opens, closes and watches the serial port of the
// device (the main window's Serial1).
//
// Opening switches RTS and DTR off (Linux raises both on open; the device
// needs neither) and asks the driver for low latency, so that a USB serial
// adapter hands each reply on at once instead of holding it for its latency
// timer (16 ms on common chips, which nearly doubles a firmware load). All
// three are best effort: a device without such lines or such a setting (a
// pseudo-terminal, a built-in UART) is used as it is, with a trace line.
// Closing puts the low-latency flag back when this line changed it.
//
// Watching: a device that goes away (a USB adapter pulled out, the
// simulator killed) leaves a descriptor that reports a hang-up for ever.
// Qt's notifiers then fire without end and every write fails, so on the
// first sign of it (Qt's ResourceError, or a read or write error while the
// descriptor reports a hang-up) the line closes the port, which drops every
// queued write and stops the notifiers, and emits lost() once. Exchanges
// that wait on the port ask checkLost() when a wait ends early, so that a
// loss ends them at once instead of at their time-out.
class SerialLine : public QObject
{
    Q_OBJECT
public:
    // Watches port and becomes its child: the line lives as long as the port.
    explicit SerialLine(QSerialPort *port);
    ~SerialLine() override;

    // The line that watches port; nullptr when nobody watches it.
    static SerialLine *of(const QSerialPort *port);

    QSerialPort *port() const { return mPort; }

    // Closes the port, then opens path with the line settings above. False
    // when it did not open; errorString() says why.
    bool open(const QString &path);
    // Puts the low-latency flag back and closes the port. Not a loss.
    void close();
    QString errorString() const { return mError; }
    // The path the last open() was given, whether or not it opened.
    QString path() const { return mPath; }
    // After a failed open(): a log line that names the port and the
    // system's reason; when the system refused access, one sentence more
    // on the rights the user needs. Empty after a successful open.
    QString openFailureText() const;

    // True from a loss until the next open.
    bool isLost() const { return mLost; }
    // The path of the port that was lost.
    QString lostPath() const { return mLostPath; }
    // "The serial port <path> was lost: <reason>."; empty when not lost.
    QString lossText() const;
    static QString lossText(const QString &path, const QString &reason);

    // Looks at the descriptor now and, on a hang-up, closes the port and
    // emits lost(). True when the port is lost (now or since the last open).
    bool checkNow();

    // For the exchanges, after a wait that ended early or a write that did
    // not go out: whether port has been lost. A watched port is judged by
    // its line (which reports the loss); an unwatched one that hung up is
    // closed here. text receives the loss text.
    static bool checkLost(QSerialPort *port, QString *text = nullptr);
    // True when the descriptor reports a hang-up or an error; never waits.
    static bool hungUp(qintptr handle);

    // The two driver requests of the low-latency setting (TIOCGSERIAL and
    // TIOCSSERIAL) go through this function, so that a test can play a
    // driver that has the setting. An empty function restores the real
    // ioctl.
    using Ioctl = std::function<int(int descriptor, unsigned long request, void *argument)>;
    static void setIoctl(Ioctl ioctl);

signals:
    // The port was lost and has been closed; reason is a short text such as
    // "the device hung up".
    void lost(const QString &path, const QString &reason);
    // A line for the trace: a setting the device could not take.
    void traceLine(const QString &text);

private:
    void onError(QSerialPort::SerialPortError error);
    void lose(const QString &reason);
    void requestLowLatency();
    void restoreLowLatency();

    QSerialPort *mPort;
    QString mPath;
    QString mError;
    // The last open() failed because the system refused access to the
    // device (not because another program holds its lock).
    bool mAccessDenied = false;
    bool mLost = false;
    bool mLossQueued = false;
    // Counts the opens, so that a loss queued for one open never closes a
    // port opened after it.
    quint64 mGeneration = 0;
    QString mLostPath;
    QString mLossReason;
    // This line set the driver's low-latency flag and owes its removal.
    bool mLowLatencySet = false;
};
