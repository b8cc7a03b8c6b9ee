#pragma once

#include "device.h"

#include <chrono>
#include <deque>
#include <string>

class Eeprom;
class FlashImage;
class PseudoTerminal;
class TrafficLog;

// Runs the simulator: one loop that waits on the pseudo-terminal, on stdin
// (control lines; closed means stop) and on the stop signal, moves bytes
// between the line and the device, checks the line speed, paces the bytes
// when asked, logs everything and sends replies when they are due.
class LineServer : public DeviceHost
{
public:
    using Clock = std::chrono::steady_clock;

    LineServer(const Options &options, PseudoTerminal &terminal, TrafficLog &log, Eeprom &eeprom,
               FlashImage &flash, int stopFd);

    // Serves until stdin closes or the stop descriptor becomes readable.
    void run();

    // Writes --save-eeprom and --image-out (those given). False when one failed;
    // the reason has gone to stderr.
    bool saveFiles();

    void send(const std::string &bytes, std::chrono::milliseconds delay) override;
    void note(const std::string &text) override;
    void imageComplete() override;

private:
    struct Timed {
        Clock::time_point due;
        std::string bytes;
        int speed; // the device's speed when the bytes were sent or received
    };

    void readLine(Clock::time_point now);
    bool heardAtDeviceSpeed(int deviceSpeed, Clock::time_point now) const;
    void deliverDueInput(Clock::time_point now);
    void writeDueOutput(Clock::time_point now);
    bool readControl(); // false at end of stdin
    std::string control(const std::string &line);
    Clock::duration byteTime(int speed) const;
    Clock::time_point nextWake() const;

    const Options &m_options;
    PseudoTerminal &m_terminal;
    TrafficLog &m_log;
    Eeprom &m_eeprom;
    FlashImage &m_flash;
    int m_stopFd;
    Device m_device;

    std::deque<Timed> m_input;   // received bytes waiting for their paced arrival
    std::deque<Timed> m_output;  // replies waiting for their time
    std::string m_unwritten;     // due bytes the pseudo-terminal had no room for
    Clock::time_point m_inputFree;
    Clock::time_point m_outputFree;
    std::string m_controlBuffer;

    // The program's send speed at the last look before the loop slept.
    int m_lookedSpeed = 0;
    int m_previousSpeed = 0;
    Clock::time_point m_changeSeenAt {};
    Clock::time_point m_lookedAt;
};
