#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

// Runs tools/zevsim (the simulated amplifier) for one test.
//
//     SimulatorProcess sim;
//     QVERIFY2(sim.start({"--speed", "9600"}), qPrintable(sim.errorString()));
//     port.setPortName(sim.devicePath());          // open it like a real port
//     ...
//     QVERIFY(sim.control("set fault=4"));          // change the device live
//     QTRY_VERIFY(sim.received().contains("^FL;"));  // what the program sent
//
// start() adds --log, --save-eeprom and --image-out pointing into a private
// temporary folder, so do not pass those three yourself; log(), received(),
// sent(), events(), eeprom() and image() read them. The destructor stops the
// simulator (closes its stdin, waits, kills it after a time-out).
class SimulatorProcess
{
public:
    // One line of the traffic log. kind is "RX" (bytes the device read from
    // the line), "TX" (bytes it wrote) or "EV" (a device event; bytes holds
    // its text). ms counts from the simulator's start.
    struct LogEntry {
        double ms = 0;
        QByteArray kind;
        QByteArray bytes;
    };

    SimulatorProcess();
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Starts zevsim with arguments (see zevsim --help) and waits until it has
    // printed its device path. False, with errorString(), on failure.
    bool start(const QStringList &arguments = {}, int timeoutMs = 5000);

    // The pseudo-terminal to open as the serial port.
    QString devicePath() const { return m_devicePath; }
    QString errorString() const { return m_error; }
    bool isRunning() const;

    // Sends one control line ("set band=3,fault=4", "state boot",
    // "state sibling:LUM900;", "speed 9600", "save") and waits for the
    // answer. True when the simulator answered "ok".
    bool control(const QString &line, int timeoutMs = 3000);

    // Closes stdin and waits for the exit; terminates and then kills it when
    // it does not end in time. True when it ended by itself with exit code 0.
    // The log, EEPROM and image files stay readable afterwards.
    bool stop(int timeoutMs = 5000);
    // Ends the simulator with SIGKILL and waits for its end: the device
    // vanishes at once, as when a USB adapter is pulled out, and a --link
    // it made stays behind (a new simulator started with the same --link
    // replaces it). True when it was running.
    bool kill(int timeoutMs = 5000);
    qint64 processId() const { return m_process.processId(); }

    QString logPath() const;
    QString eepromPath() const;
    QString imagePath() const;

    // The traffic log as far as it has been written.
    QList<LogEntry> log() const;
    // Every byte the device read from the line (RX), in order, including
    // bytes it dropped (wrong speed, restarting).
    QByteArray received() const;
    // The same for the traffic log at logPath, read by any thread; and the
    // whole log there.
    static QByteArray receivedIn(const QString &logPath);
    static QList<LogEntry> readLog(const QString &logPath);
    // Every byte the device wrote to the line (TX), in order.
    QByteArray sent() const;
    // The texts of the EV lines.
    QStringList events() const;

    // The 1024-byte EEPROM: as it is now while the simulator runs (it is
    // asked to save first), else as it was saved at exit. Empty on failure.
    QByteArray eeprom();
    // The firmware image the boot loader received: 131072 bytes, byte N at
    // flash address N, 0xFF where nothing was written. Like eeprom().
    QByteArray image();

    // Turns a logged byte text ("\\", "\xHH") back into bytes.
    static QByteArray unescape(const QByteArray &text);

private:
    bool waitForLine(int timeoutMs);
    QByteArray readFile(const QString &path);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_devicePath;
    QString m_error;
};

// Kills a simulator with SIGKILL from a thread of its own as soon as the
// bytes the device has received satisfy when(), so that a test can pull the
// plug in the middle of an exchange that holds the main thread (a blocking
// query, a firmware load). Without a condition it kills after delayMs.
// The destructor ends the watch; the test then reaps the simulator with
// stop() or kill().
class SimulatorKiller
{
public:
    SimulatorKiller(const SimulatorProcess &sim, std::function<bool(const QByteArray &received)> when,
                    int delayMs = 0);
    ~SimulatorKiller();
    SimulatorKiller(const SimulatorKiller &) = delete;
    SimulatorKiller &operator=(const SimulatorKiller &) = delete;

    // True once the signal has been sent.
    bool fired() const { return m_fired; }
    // Milliseconds since the signal was sent; -1 before.
    qint64 msSinceFired() const;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_fired{false};
    std::atomic<qint64> m_firedAtMs{0};
    QElapsedTimer m_clock;
    std::thread m_thread;
};
