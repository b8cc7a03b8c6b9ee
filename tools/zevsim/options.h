#pragma once

#include <string>

// What the command line sets up: the device's identity, its live status, its
// files and the faults it is told to make. Parsed once at start; the status
// can also be changed later through the control lines on stdin.

// The values the main firmware reports to the six status queries. Fields
// that the device sends with tenths (SWR, volts, amps) are kept in tenths.
struct Status {
    int band = 5;        // 00..10 on the wire (up to 99 accepted for tests)
    int fault = 0;       // 00 = no current fault
    int operate = 0;     // 0 standby, 1 operate
    int watts = 0;
    int swrTenths = 10;
    int temperature = 30;
    int voltsTenths = 538;
    int ampsTenths = 0;
};

// Parses "band=3,fault=4,operate=1,watts=500,swr=1.5,temp=45,volts=53.8,amps=12.3"
// (any subset, any order) into status. Returns false and an error text when a
// key or value is not understood; status is then unchanged.
bool parseStatus(const std::string &text, Status &status, std::string &error);

// Picks commands (or blocks) for a fault knob: "N" the Nth, "N+" the Nth and
// every later one, "all" every one; a ":PREFIX" suffix counts only the
// commands whose text starts with PREFIX.
struct Pick {
    unsigned first = 0; // 0: the knob is off
    bool onward = false;
    std::string prefix;

    bool enabled() const { return first != 0; }
    bool picks(unsigned count) const
    {
        return first != 0 && (count == first || (onward && count > first));
    }
};

enum class StartState { Main, Boot, Silent, Sibling };

struct Options {
    std::string linkPath;
    int speed = 38400;
    StartState state = StartState::Main;
    std::string siblingText;
    std::string version = "01.34";
    // The version of the firmware a load installs: reported from the end of
    // the first completed load on; empty: the version stays as it was.
    std::string loadVersion;
    int serial = -1; // -1: keep what the EEPROM holds
    std::string eepromIn;
    std::string eepromOut;
    std::string imageOut;
    std::string logPath;
    Status status;
    bool pace = false;
    int restartMs = 300;
    // An adapter's latency timer: every byte the device sends reaches the
    // program this much later.
    int latencyMs = 0;

    Pick dropReply;
    Pick garbleReply;
    Pick delayReply;
    int delayMs = 0;
    Pick badCheck;
    // EEPROM reads whose first data pair is sent as two letters that are
    // not hex digits, with a check byte that adds up when that pair counts
    // as 0.
    Pick nonHexPair;
    bool ignoreWrites = false;
    // Every EEPROM read that covers the serial number (page 0, 0xE0 or
    // 0xE1) is answered garbled.
    bool garbleSerial = false;
    int corruptWriteByte = -1; // -1: every EEPROM write stored as sent

    unsigned bootDropBlock = 0;
    unsigned bootDropBytes = 0;
    unsigned bootRejectBlock = 0;
    unsigned bootRejectTimes = 0;
    unsigned bootHangBlock = 0;
    unsigned bootRejectFinal = 0;
    int bootEchoDelayMs = 0;
    bool bootNoEcho = false;
};

// Returns false with an error text for an unknown option or a bad value.
// helpWanted is set when --help was given (the other options are then not
// checked further).
bool parseOptions(int argc, char *argv[], Options &options, std::string &error, bool &helpWanted);

// Parses a state as --state takes it: main, boot, silent or sibling:TEXT.
bool parseStartState(const std::string &text, StartState &state, std::string &siblingText);

// The --help text.
std::string helpText();

bool isSupportedSpeed(int speed);
