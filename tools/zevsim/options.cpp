/*
 * Turns the simulator's command line into an Options value and supplies the matching help text.
 * parseOptions walks the arguments once, splits the "--name=value" form, handles the flags that
 * take no value, then sends each value option to a small parser. parseUnsigned underlies parseInt,
 * parseTenths, parsePick and parsePair, while parseStatus and parseStartState are also exported
 * for other callers. These helpers leave their outputs untouched when they fail, but parseOptions
 * itself may already have stored some values when it returns false. A repeated option generally
 * replaces the earlier value, while repeated --status lists merge.
 */
#include "options.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Accepts only plain decimal digits, with no sign, space or '+', so negative input never gets
// through. The nine-digit limit keeps the result below 10^9, which fits even a 32-bit unsigned
// long before the max check. Leading zeros are allowed, so "007" gives 7. value is written only on
// success.
bool parseUnsigned(const std::string &text, unsigned long max, unsigned long &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    unsigned long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<unsigned long>(c - '0');
    }
    if (result > max)
        return false;
    value = result;
    return true;
}

// "1.5" -> 15, "2" -> 20: one decimal at most, no floating point on the way.
bool parseTenths(const std::string &text, int maxTenths, int &tenths)
{
    const auto dot = text.find('.');
    unsigned long whole = 0;
    unsigned long fraction = 0;
    // Without a dot the whole text is the integer part. With a dot, at least one digit must come
    // before it and exactly one after it, so ".5", "1." and "1.25" are refused.
    if (dot == std::string::npos) {
        if (!parseUnsigned(text, 1000000, whole))
            return false;
    } else {
        const std::string tail = text.substr(dot + 1);
        // A second dot lands in tail and makes it longer than one character, e.g. "1.2.3" has tail
        // "2.3".
        if (tail.size() != 1 || !parseUnsigned(text.substr(0, dot), 1000000, whole)
            || !parseUnsigned(tail, 9, fraction))
            return false;
    }
    // The limit is checked only after combining: with maxTenths 999, "99.9" gives 999 and passes,
    // while "100" gives 1000 and fails.
    const unsigned long result = whole * 10 + fraction;
    if (result > static_cast<unsigned long>(maxTenths))
        return false;
    tenths = static_cast<int>(result);
    return true;
}

// The bound is enforced by parseUnsigned, so for the non-negative limits used here the result is
// always in 0..max and the cast keeps its value.
bool parseInt(const std::string &text, int max, int &value)
{
    unsigned long v = 0;
    if (!parseUnsigned(text, static_cast<unsigned long>(max), v))
        return false;
    value = static_cast<int>(v);
    return true;
}

// Splits at the first colon: the count comes before it, and everything after it (even further
// colons, or nothing) is the prefix. "all" means the 1st and onward, and "3+" gives first 3 with
// onward true. "0", "+" and "all+" are refused, so a successful parse always leaves first at 1 or
// more. Example: "2:^ER" gives first 2, onward false, prefix "^ER".
bool parsePick(const std::string &text, Pick &pick)
{
    const auto colon = text.find(':');
    std::string count = text.substr(0, colon);
    Pick result;
    if (colon != std::string::npos)
        result.prefix = text.substr(colon + 1);
    if (count == "all") {
        result.first = 1;
        result.onward = true;
    } else {
        if (!count.empty() && count.back() == '+') {
            result.onward = true;
            count.pop_back();
        }
        unsigned long n = 0;
        if (!parseUnsigned(count, 100000000, n) || n == 0)
            return false;
        result.first = static_cast<unsigned>(n);
    }
    pick = result;
    return true;
}

// "J:K" with both parts at least 1.
bool parsePair(const std::string &text, unsigned &first, unsigned &second)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    unsigned long a = 0;
    unsigned long b = 0;
    // The text after the colon must be digits only, so "3:2:1" is refused. A 0 in either part also
    // fails, so a set knob never holds the default 0.
    if (!parseUnsigned(text.substr(0, colon), 100000000, a) || a == 0
        || !parseUnsigned(text.substr(colon + 1), 100000000, b) || b == 0)
        return false;
    first = static_cast<unsigned>(a);
    second = static_cast<unsigned>(b);
    return true;
}

} // namespace

bool parseStartState(const std::string &text, StartState &state, std::string &siblingText)
{
    if (text == "main")
        state = StartState::Main;
    else if (text == "boot")
        state = StartState::Boot;
    else if (text == "silent")
        state = StartState::Silent;
    else if (text.rfind("sibling:", 0) == 0 && text.size() > 8) {
        state = StartState::Sibling;
        siblingText = text.substr(8);
    } else
        return false;
    return true;
}

bool isSupportedSpeed(int speed)
{
    // These are the four speeds the help text lists; --speed is checked against them after its
    // digits are read.
    return speed == 38400 || speed == 19200 || speed == 9600 || speed == 4800;
}

bool parseStatus(const std::string &text, Status &status, std::string &error)
{
    // Works on a copy and commits only after every item has passed, so one bad item leaves status
    // unchanged. Keys may repeat and the last one wins: "band=3,band=4" gives band 4.
    Status result = status;
    std::size_t start = 0;
    // Running while start is at most the size makes the text after the last comma an item too. An
    // empty list, a trailing comma or ",," therefore yields an empty item, which fails for lacking
    // '='.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // After the last item, start jumps to size + 1, which ends the loop.
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        const auto equals = item.find('=');
        if (equals == std::string::npos) {
            error = "status item without '=': \"" + item + "\"";
            return false;
        }
        const std::string key = item.substr(0, equals);
        // Only the first '=' splits, so "band=3=4" has value "3=4", which fails as non-digits.
        const std::string value = item.substr(equals + 1);
        bool ok = false;
        // swr, volts and amps go through parseTenths with limit 999, i.e. 0.0..99.9; "volts=53.8"
        // stores 538.
        if (key == "band")
            ok = parseInt(value, 99, result.band);
        else if (key == "fault")
            ok = parseInt(value, 99, result.fault);
        else if (key == "operate")
            ok = parseInt(value, 9, result.operate);
        else if (key == "watts")
            ok = parseInt(value, 999, result.watts);
        else if (key == "swr")
            ok = parseTenths(value, 999, result.swrTenths);
        else if (key == "temp")
            ok = parseInt(value, 999, result.temperature);
        else if (key == "volts")
            ok = parseTenths(value, 999, result.voltsTenths);
        else if (key == "amps")
            ok = parseTenths(value, 999, result.ampsTenths);
        else {
            error = "unknown status key \"" + key + "\"";
            return false;
        }
        if (!ok) {
            error = "bad value for status key \"" + key + "\": \"" + value + "\"";
            return false;
        }
    }
    status = result;
    return true;
}

bool parseOptions(int argc, char *argv[], Options &options, std::string &error, bool &helpWanted)
{
    helpWanted = false;
    // A "--name=value" argument carries its own value; otherwise the value is the next argument,
    // taken as it is even if it looks like an option. For example, "--log --pace" logs to a file
    // named "--pace".
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        const auto equals = name.find('=');
        // '=' is split off only for arguments starting with "--". "--link=" gives an empty value
        // that still counts as given.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // Flags without a value.
        if (name == "--help" || name == "-h") {
            // Returns before later arguments are looked at; earlier ones have already been applied
            // to options.
            helpWanted = true;
            return true;
        }
        if (name == "--pace" || name == "--ignore-writes" || name == "--boot-no-echo" || name == "--garble-serial") {
            // A flag written as "--pace=1" is refused rather than ignored.
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            if (name == "--pace")
                options.pace = true;
            else if (name == "--ignore-writes")
                options.ignoreWrites = true;
            else if (name == "--garble-serial")
                options.garbleSerial = true;
            else
                options.bootNoEcho = true;
            continue;
        }
        static const char *const valueOptions[] = {
            "--link", "--speed", "--state", "--version", "--load-version", "--serial", "--eeprom", "--save-eeprom",
            "--image-out", "--log", "--status", "--restart-ms", "--drop-reply", "--garble-reply",
            "--corrupt-write",
            "--delay-replies", "--bad-check", "--non-hex-pair", "--boot-drop", "--boot-reject", "--boot-hang",
            "--boot-reject-final", "--boot-echo-delay", "--latency"};
        // An unknown name is refused before any value is consumed, so the error names it rather
        // than treating it as some option's value.
        if (std::find(std::begin(valueOptions), std::end(valueOptions), name) == std::end(valueOptions)) {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
        if (!hasValue) {
            // A value option given as the last argument has nothing to take.
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // Advancing i here keeps the value from being read again as an option name.
            value = args[++i];
        }
        bool ok = true;
        unsigned long n = 0;
        if (name == "--link") {
            options.linkPath = value;
            // An empty path is stored first and then refused by ok.
            ok = !value.empty();
        } else if (name == "--speed") {
            // The 1000000 limit only keeps the cast in range; the real test is isSupportedSpeed,
            // so "57600" fails.
            ok = parseUnsigned(value, 1000000, n) && isSupportedSpeed(static_cast<int>(n));
            options.speed = static_cast<int>(n);
        } else if (name == "--state") {
            ok = parseStartState(value, options.state, options.siblingText);
        } else if (name == "--version" || name == "--load-version") {
            // Either version text may hold anything except ';', which the help text shows closing
            // each reply; an empty text is accepted.
            ok = value.find(';') == std::string::npos;
            (name == "--version" ? options.version : options.loadVersion) = value;
        } else if (name == "--serial") {
            // A value of 0..65535 replaces the default -1, which keeps the serial number the
            // EEPROM holds.
            ok = parseInt(value, 65535, options.serial);
        } else if (name == "--eeprom") {
            // File paths are stored without checks here; nothing in this function opens them.
            options.eepromIn = value;
        } else if (name == "--save-eeprom") {
            options.eepromOut = value;
        } else if (name == "--image-out") {
            options.imageOut = value;
        } else if (name == "--log") {
            options.logPath = value;
        } else if (name == "--status") {
            std::string statusError;
            // Merges into options.status, so two --status options combine. It reports its own
            // error text instead of the generic one below.
            if (!parseStatus(value, options.status, statusError)) {
                error = "--status: " + statusError;
                return false;
            }
        } else if (name == "--restart-ms") {
            ok = parseInt(value, 60000, options.restartMs);
        } else if (name == "--latency") {
            ok = parseInt(value, 60000, options.latencyMs);
        } else if (name == "--drop-reply") {
            ok = parsePick(value, options.dropReply);
        } else if (name == "--garble-reply") {
            ok = parsePick(value, options.garbleReply);
        } else if (name == "--delay-replies") {
            const auto colon = value.find(':');
            // Only the part before the first colon is the delay, 0..600000 ms; with no colon,
            // substr takes the whole value. The knob always picks every command from the first on,
            // narrowed by the optional prefix: "250:^R" gives delayMs 250 and prefix "^R".
            ok = parseInt(value.substr(0, colon), 600000, options.delayMs);
            options.delayReply.first = 1;
            options.delayReply.onward = true;
            if (colon != std::string::npos)
                options.delayReply.prefix = value.substr(colon + 1);
        } else if (name == "--bad-check") {
            // These two knobs count EEPROM reads on their own, so a ":PREFIX" carrying text is
            // refused.
            ok = parsePick(value, options.badCheck) && options.badCheck.prefix.empty();
        } else if (name == "--non-hex-pair") {
            ok = parsePick(value, options.nonHexPair) && options.nonHexPair.prefix.empty();
        } else if (name == "--corrupt-write") {
            // N ranges from 0 to 254; the default -1 leaves every write as sent.
            ok = parseInt(value, 254, options.corruptWriteByte);
        } else if (name == "--boot-drop") {
            // Both block and byte count must be at least 1, and at most 68 bytes can be dropped.
            ok = parsePair(value, options.bootDropBlock, options.bootDropBytes) && options.bootDropBytes <= 68;
        } else if (name == "--boot-reject") {
            ok = parsePair(value, options.bootRejectBlock, options.bootRejectTimes);
        } else if (name == "--boot-hang") {
            // parseUnsigned leaves n at 0 when it fails, and an explicit 0 is refused too, so only
            // a value of 1 or more counts as success.
            ok = parseUnsigned(value, 100000000, n) && n > 0;
            options.bootHangBlock = static_cast<unsigned>(n);
        } else if (name == "--boot-reject-final") {
            ok = parseUnsigned(value, 100000000, n) && n > 0;
            options.bootRejectFinal = static_cast<unsigned>(n);
        } else if (name == "--boot-echo-delay") {
            ok = parseInt(value, 600000, options.bootEchoDelayMs);
        } else {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
        if (!ok) {
            // One message serves every value failure; --status has already returned with its own
            // text.
            error = "bad value for " + name + ": \"" + value + "\" (see --help)";
            return false;
        }
    }
    return true;
}

std::string helpText()
{
    // The ranges and most defaults stated here mirror the limits passed to the parsers above and
    // the defaults in Options and Status, so both must change together.
    return R"(Usage: zevsim [options]

A simulated ZEV900 amplifier on a pseudo-terminal, for tests. It prints the
device path as its first line on stdout, then serves until stdin closes or
it gets SIGTERM, SIGINT or SIGHUP. Open the printed path as a serial port.

Device:
  --link PATH            also make a symlink PATH to the device (removed at exit,
                         also when its terminal closes)
  --speed N              main firmware line speed: 38400 (default), 19200,
                         9600 or 4800. Bytes the program sends at another
                         speed are dropped unanswered, replies are lost when
                         the program listens at another speed; the boot
                         loader always talks at 38400. A pseudo-terminal
                         keeps no order between bytes and speed changes, so
                         bytes written just before a speed change (within a
                         few ms) still count at the old speed.
  --state S              start state: main (default), boot (boot loader),
                         silent (answers nothing), sibling:TEXT (a main
                         firmware that answers "I;" with TEXT, e.g.
                         sibling:LUM900;)
  --version TEXT         the text "^RVM;" reports, normally NN.NN (default 01.34)
  --load-version TEXT    the version of the firmware a load installs: from
                         the end of a completed load (the final block
                         accepted) on, "^RVM;" reports TEXT; without it the
                         version stays --version whatever is loaded
  --serial N             serial number 0..65535, stored in EEPROM 0xE0 (low
                         byte) and 0xE1 (default 12345 unless --eeprom gives one)
  --eeprom FILE          load the 1024-byte EEPROM image (binary) at start
  --save-eeprom FILE     write the EEPROM image (1024 bytes, binary) at exit
                         and on the control line "save"
  --status LIST          poll values, comma-separated key=value:
                         band=0..99 (bands are 0..10) fault=0..99 (codes
                         are 0..15) operate=0..9 (0 standby, 1 operate)
                         watts=0..999 swr=0.0..99.9 temp=0..999
                         volts=0.0..99.9 amps=0.0..99.9 (default band=5,
                         fault=0,operate=0,watts=0,swr=1.0,temp=30,
                         volts=53.8,amps=0.0)
  --restart-ms N         how long a restart ("^rpm;", "^on0;", "^LDM;", "P;")
                         keeps the device deaf and silent (default 300)
  --pace                 receive and send at the real byte time of the line
                         speed (10 bits a byte)
  --latency MS           hold every byte the device sends for MS
                         milliseconds before the program can read it, as the
                         latency timer of a USB serial adapter does (16 ms on
                         common chips); the line itself is not held, so the
                         delay does not grow with the traffic

Files:
  --log FILE             every byte received and sent, one line per chunk:
                           <ms> RX <bytes>    bytes read from the line
                           <ms> TX <bytes>    bytes written to the line
                           <ms> EV <text>     what the device made of it
                         <ms> is milliseconds since start with three decimals.
                         Bytes 0x20..0x7E stand as they are except '\',
                         which is written "\\"; every other byte is "\xHH"
                         (two upper-case hex digits). RX lines include bytes
                         that were dropped (wrong speed, restarting, silent);
                         an EV line says so.
  --image-out FILE       the firmware image the boot loader received: exactly
                         131072 bytes (0x00000..0x1FFFF), byte N = flash
                         address N, 0xFF where nothing was written. Written
                         when the final block is accepted, on "save" and at
                         exit.

Fault knobs (each acts alone; SEL is N = the Nth, N+ = the Nth and later,
all = every one, optionally followed by :PREFIX to count only the commands
whose text starts with PREFIX, e.g. 2:^ER):
  --drop-reply SEL       send no reply to the selected commands
  --garble-reply SEL     send the selected replies with every byte but the
                         closing ';' replaced by '*'
  --garble-serial        garble (as --garble-reply) every reply to an EEPROM
                         read that covers the serial number (page 0, 0xE0
                         or 0xE1); the control line "garble-serial on|off"
                         switches it while the simulator runs
  --delay-replies MS[:PREFIX]
                         send every reply to a command (or to a command that
                         starts with PREFIX) MS milliseconds late; later
                         replies wait behind it. Block letters and the "D"
                         echo have their own knobs.
  --bad-check SEL        EEPROM reads ("^ER", counted alone) answered with a
                         check byte one too high
  --non-hex-pair SEL     EEPROM reads ("^ER", counted alone) answered with
                         their first data pair as "GG", which is not hex,
                         and a check byte that adds up when "GG" counts as 0
  --ignore-writes        acknowledge EEPROM writes without applying them
  --corrupt-write N      store data byte N (0 = the first) of every EEPROM
                         write inverted, acknowledged as usual; a write of
                         N bytes or fewer is stored as sent
Boot loader knobs (J counts the ordinary blocks of one block phase: block J
is the one that follows J-1 accepted blocks after the "D"; each knob acts
only once in a run, so a second load goes through):
  --boot-drop J:K        lose the first K bytes of the first send of block J
  --boot-reject J:R      answer the good block J with "N" the first R times
  --boot-hang J          at block J, stop answering anything in the block
                         phase (a hung boot loader; "state boot" revives it)
  --boot-reject-final R  answer the first R good final blocks with "N"
  --boot-echo-delay MS   echo "D" MS milliseconds late
  --boot-no-echo         ignore "D": no echo, no block phase

Control lines on stdin (answered on stdout with "ok" or "error: TEXT"):
  set LIST               change poll values, as --status
  state S                switch state at once, as --state (no restart pause)
  speed N                change the main firmware's line speed
  garble-serial on|off   as --garble-serial, from now on (on) or no more (off)
  save                   write --save-eeprom and --image-out now
Closing stdin ends the simulator (files are written first).

The protocol served is described in tools/zevsim/device.h.
)";
}
