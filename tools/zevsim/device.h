#pragma once

#include "options.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Eeprom;
class FlashImage;

// What the device does to the world around it: the line server sends its
// replies, logs its events and saves the received image.
class DeviceHost
{
public:
    virtual ~DeviceHost() = default;
    virtual void send(const std::string &bytes, std::chrono::milliseconds delay) = 0;
    virtual void note(const std::string &text) = 0;
    virtual void imageComplete() = 0;
};

// The amplifier's side of the serial protocol, byte in, bytes out.
//
// Main firmware (at its own line speed). Commands are ASCII texts ended by
// ';' and may share one write; each is answered on its own, in order.
//   ";"                  probe: "?;" (any reply holding ';' proves the speed)
//   "^RVM;"              "^RVM" + version + ";"            e.g. ^RVM01.34;
//                        (--version; --load-version once a load completed)
//   "^BN;"               "^BN" + band, 2 digits + ";"       e.g. ^BN05;
//   "^FL;"               "^FL" + fault code, 2 digits + ";" e.g. ^FL00;
//   "^OS;"               "^OS" + 0 (standby) or 1 (operate) + ";"
//   "^WS;"               "^WS" + watts, 3 digits + " " + SWR x 10, 3 digits + ";"
//   "^TM;"               "^TM" + temperature, 3 digits + ";"
//   "^VI;"               "^VI" + volts x 10, 3 digits + " " + amps x 10, 3 digits + ";"
//   "^BNnn;" (00..10), "^FLC;", "^OS1;", "^OS0;"
//                        change what the queries report; no reply
//   "^ERppaacckk;"       EEPROM read of cc bytes at page pp, address aa.
//                        Refused ("?;") unless pp + aa + cc + kk = 0 mod 256,
//                        pp <= 3 and the bytes lie inside the 1 KB. Reply:
//                        "^ER" pp aa cc, 2 x cc hex digits, check byte, ";"
//                        with pp + aa + cc + data bytes + check = 0 mod 256.
//   "^EWppaacc<data>kk;" EEPROM write of cc bytes; kk makes pp + aa + cc +
//                        data bytes + kk = 0 mod 256. Applied and answered
//                        "^EWppaacc;" when right, else refused with "?;".
//   "^rpm;"              restart (deaf for --restart-ms, then main firmware)
//   "^on0;", "^LDM;"     restart into the boot loader (38400 bit/s)
//   "Q80;", "AI0;"       accepted without a reply
//   "I;"                 "?;" (a sibling device answers with its own text)
//   anything else        "?;"
// Hex digits are read in either case and sent in upper case; command names
// are matched exactly ("^ON0;" is not "^on0;").
//
// Boot loader (38400 bit/s only), command phase:
//   ";" -> "?;"; "I;" -> "ZEV900 BOOT;"; "^BN;" -> "^BN;" (no band number);
//   "P;" -> restart into the main firmware at its own speed; others -> "?;".
//   A "D" at the start of a command is echoed "D" and starts the block phase.
// Block phase: raw frames of 68 bytes. Bytes 0..63 data, 64..66 address
// (low byte first), 67 check byte; all 68 bytes sum to 0 mod 256. A good
// frame is stored and answered "A"; byte 66 = 2 marks the final block (the
// block at address bytes 64..65), answered "B", after which the boot loader
// is back in its command phase. A frame with a bad sum, or whose 64 bytes
// would fall outside 0x800..0x1FFFF, is answered "N". Every complete frame
// gets exactly one letter; there is no time-out inside a frame, so filler
// bytes (0xAA) complete a partial frame, which is then answered.
class Device
{
public:
    using Clock = std::chrono::steady_clock;

    Device(const Options &options, Eeprom &eeprom, FlashImage &flash, DeviceHost &host);

    // Bytes that reached the device at a matching line speed.
    void receive(const std::string &bytes, Clock::time_point now);
    // Finishes a restart whose time has come.
    void advance(Clock::time_point now);
    // When advance() has work to do next, if ever.
    std::optional<Clock::time_point> wakeTime() const;

    // The line speed the device listens and talks at; 0 while it hears nothing
    // (silent or restarting).
    int listeningSpeed() const;

    // Control lines: switch state at once, change the main speed, the status.
    void setState(StartState state, const std::string &siblingText);
    void setMainSpeed(int speed) { m_mainSpeed = speed; }
    void setGarbleSerial(bool on) { m_garbleSerial = on; }
    Status &status() { return m_status; }

private:
    enum class Mode { Main, BootCommands, BootBlocks, Silent, Restarting };

    // Counts the commands a knob looks at and says when it acts.
    struct Counter {
        const Pick *pick = nullptr;
        unsigned seen = 0;
        bool hit(const std::string &command);
    };

    void commandByte(char c);
    void handleCommand(const std::string &text);
    std::string mainAnswer(const std::string &text);
    std::string bootAnswer(const std::string &text);
    std::string eepromRead(const std::string &text);
    std::string eepromWrite(const std::string &text);
    void handshake();
    void blockByte(std::uint8_t byte);
    void frameComplete();
    void answerBlock(char letter, const std::string &why);
    void restart(Mode target);
    static std::string modeName(Mode mode);

    const Options &m_options;
    Eeprom &m_eeprom;
    FlashImage &m_flash;
    DeviceHost &m_host;

    Mode m_mode = Mode::Main;
    Mode m_restartTarget = Mode::Main;
    Clock::time_point m_restartEnds;
    Clock::time_point m_now;
    int m_mainSpeed;
    std::string m_version;
    bool m_garbleSerial;
    bool m_sibling = false;
    std::string m_siblingText;
    Status m_status;
    std::string m_command;

    Counter m_dropReply;
    Counter m_garbleReply;
    Counter m_delayReply;
    Counter m_badCheck;
    Counter m_nonHexPair;

    std::vector<std::uint8_t> m_frame;
    unsigned m_acceptedBlocks = 0; // in the current block phase
    unsigned m_bytesToLose = 0;
    bool m_lossDone = false;
    unsigned m_rejections = 0;
    unsigned m_finalRejections = 0;
    bool m_hung = false;
    bool m_hangDone = false;
};
