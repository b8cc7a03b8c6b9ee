#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

    QString logPath() const;
    QString eepromPath() const;
    QString imagePath() const;

    // The traffic log as far as it has been written.
    QList<LogEntry> log() const;
    // Every byte the device read from the line (RX), in order, including
    // bytes it dropped (wrong speed, restarting).
    QByteArray received() const;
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
