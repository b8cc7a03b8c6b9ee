/*
 * Simulates the device's end of a serial line. The host passes each chunk of received bytes, with
 * its arrival time, to receive, which routes every byte by mode. In main firmware and boot-loader
 * command mode, text is collected up to ';'. In the block phase, bytes form 68-byte frames, and in
 * silent or restarting mode they are dropped. Answers go out through DeviceHost after Counter
 * knobs decide whether to drop, garble or delay them. EEPROM commands are checked against Eeprom,
 * and frames are summed and stored in FlashImage. A restart sets a deadline that the host learns
 * from wakeTime and must pass to advance.
 */
#include "device.h"

#include "eeprom.h"
#include "flashimage.h"

#include <cstdio>

namespace {

// A frame is 64 data bytes, 3 address bytes and 1 check byte.
constexpr std::size_t frameSize = 68;
// The boot loader listens at this speed whatever options.speed says.
constexpr int bootSpeed = 38400;
// The longest command: an EEPROM write of 255 bytes.
constexpr std::size_t longestCommand = 11 + 2 * 255;
const std::string errorReply = "?;";
const std::string bootIdentity = "ZEV900 BOOT;";

std::string hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string hexAddress(unsigned value)
{
    char text[16];
    // At least five hex digits. A wider value prints in full and still fits the buffer.
    std::snprintf(text, sizeof text, "0x%05X", value);
    return text;
}

// Both cases are accepted, although hex2 writes upper case.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte written as two hex digits at text[pos]; -1 when they are not hex.
int hexByte(const std::string &text, std::size_t pos)
{
    // This guards against text too short to hold a pair, e.g. position 9 in a 10-byte string.
    if (pos + 2 > text.size())
        return -1;
    const int high = hexDigit(text[pos]);
    const int low = hexDigit(text[pos + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Every byte but the closing ';' replaced by '*'.
std::string garbled(std::string answer)
{
    // The last byte is kept, so the answer keeps its length and its ';'. An empty answer is
    // returned unchanged.
    for (std::size_t i = 0; i + 1 < answer.size(); ++i)
        answer[i] = '*';
    return answer;
}

std::string digits(int value, int width)
{
    char text[16];
    // The value is zero-padded to width, and a wider value prints in full, e.g. 1234 at width 3
    // gives "1234".
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

} // namespace

bool Device::Counter::hit(const std::string &command)
{
    // Only commands starting with the knob's prefix are counted, and only while the knob is
    // enabled. seen is the 1-based count that picks judges.
    if (!pick || !pick->enabled() || command.compare(0, pick->prefix.size(), pick->prefix) != 0)
        return false;
    ++seen;
    return pick->picks(seen);
}

Device::Device(const Options &options, Eeprom &eeprom, FlashImage &flash, DeviceHost &host)
    : m_options(options)
    , m_eeprom(eeprom)
    , m_flash(flash)
    , m_host(host)
    , m_mainSpeed(options.speed)
    , m_version(options.version)
    , m_garbleSerial(options.garbleSerial)
    , m_status(options.status)
{
    m_dropReply.pick = &options.dropReply;
    m_garbleReply.pick = &options.garbleReply;
    m_delayReply.pick = &options.delayReply;
    m_badCheck.pick = &options.badCheck;
    m_nonHexPair.pick = &options.nonHexPair;
    // setState also clears any partial command or frame and the hung flag.
    setState(options.state, options.siblingText);
}

void Device::setState(StartState state, const std::string &siblingText)
{
    // Sibling runs the main firmware, but its "I;" is answered with siblingText instead of an
    // error.
    m_sibling = state == StartState::Sibling;
    m_siblingText = siblingText;
    switch (state) {
    case StartState::Main:
    case StartState::Sibling:
        m_mode = Mode::Main;
        break;
    case StartState::Boot:
        m_mode = Mode::BootCommands;
        break;
    case StartState::Silent:
        m_mode = Mode::Silent;
        break;
    }
    m_command.clear();
    m_frame.clear();
    m_hung = false;
    m_host.note("state " + modeName(m_mode) + (m_sibling ? " (sibling answering I; with " + m_siblingText + ")" : ""));
}

std::string Device::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Main:
        return "main firmware";
    case Mode::BootCommands:
        return "boot loader";
    case Mode::BootBlocks:
        return "boot loader block phase";
    case Mode::Silent:
        return "silent";
    case Mode::Restarting:
        return "restarting";
    }
    return {};
}

// Silent and Restarting give 0. receive drops every byte in those modes anyway.
int Device::listeningSpeed() const
{
    switch (m_mode) {
    case Mode::Main:
        return m_mainSpeed;
    case Mode::BootCommands:
    case Mode::BootBlocks:
        return bootSpeed;
    case Mode::Silent:
    case Mode::Restarting:
        break;
    }
    return 0;
}

std::optional<Device::Clock::time_point> Device::wakeTime() const
{
    if (m_mode == Mode::Restarting)
        return m_restartEnds;
    return std::nullopt;
}

void Device::advance(Clock::time_point now)
{
    // Nothing changes until now reaches the deadline. Clearing the buffers means that bytes from
    // before the restart never join a new command.
    if (m_mode == Mode::Restarting && now >= m_restartEnds) {
        m_mode = m_restartTarget;
        m_command.clear();
        m_frame.clear();
        m_host.note("running " + modeName(m_mode) + " at " + std::to_string(listeningSpeed()) + " bit/s");
    }
}

void Device::restart(Mode target)
{
    m_mode = Mode::Restarting;
    m_restartTarget = target;
    // m_now is the time of the receive call that carried the command, so the restart delay counts
    // from the command's arrival.
    m_restartEnds = m_now + std::chrono::milliseconds(m_options.restartMs);
    m_command.clear();
    m_frame.clear();
    m_hung = false;
    m_host.note("restarting into " + modeName(target));
}

void Device::receive(const std::string &bytes, Clock::time_point now)
{
    // This must be set before the bytes are handled, because restart reads m_now.
    m_now = now;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The mode is read again for each byte, since a byte can change it. After "D" in boot
        // command mode, the rest of the chunk feeds blockByte. After "^rpm;", the rest is dropped
        // as Restarting.
        switch (m_mode) {
        case Mode::Main:
        case Mode::BootCommands:
            commandByte(bytes[i]);
            break;
        case Mode::BootBlocks:
            blockByte(static_cast<std::uint8_t>(bytes[i]));
            break;
        case Mode::Silent:
        case Mode::Restarting:
            m_host.note("dropped " + std::to_string(bytes.size() - i) + " bytes: " + modeName(m_mode));
            return;
        }
    }
}

void Device::commandByte(char c)
{
    // 'D' is a handshake only as the first byte of a command. Elsewhere it is command text.
    if (m_mode == Mode::BootCommands && m_command.empty() && c == 'D') {
        handshake();
        return;
    }
    // The ';' itself is not stored, so the command text has no terminator, and ";" alone gives an
    // empty command.
    if (c == ';') {
        const std::string text = m_command;
        m_command.clear();
        handleCommand(text);
        return;
    }
    m_command += c;
    // The collected text is dropped, but the rest of the long command up to its ';' is then parsed
    // as a new command.
    if (m_command.size() > longestCommand) {
        m_host.note("command too long without ';', discarded");
        m_command.clear();
    }
}

void Device::handleCommand(const std::string &text)
{
    // Every knob counts the command whether or not it gets a reply.
    const bool drop = m_dropReply.hit(text);
    const bool garble = m_garbleReply.hit(text);
    const bool delay = m_delayReply.hit(text);

    std::string answer = m_mode == Mode::Main ? mainAnswer(text) : bootAnswer(text);
    // An empty answer means the command takes no reply, as setters and restarts do. The knobs have
    // still counted it.
    if (answer.empty())
        return;
    if (drop) {
        m_host.note("reply to \"" + text + ";\" dropped");
        return;
    }
    if (garble) {
        answer = garbled(answer);
        m_host.note("reply to \"" + text + ";\" garbled");
    }
    m_host.send(answer, std::chrono::milliseconds(delay ? m_options.delayMs : 0));
}

std::string Device::mainAnswer(const std::string &text)
{
    const Status &s = m_status;
    if (text.empty())
        return errorReply;
    // Exact commands are tested before prefixed ones, so "^BN" is a query and only five-byte
    // "^BNdd" sets the band.
    if (text == "I")
        return m_sibling ? m_siblingText : errorReply;
    if (text == "^RVM")
        return "^RVM" + m_version + ";";
    if (text == "^BN")
        return "^BN" + digits(s.band, 2) + ";";
    if (text == "^FL")
        return "^FL" + digits(s.fault, 2) + ";";
    if (text == "^OS")
        return "^OS" + digits(s.operate, 1) + ";";
    if (text == "^WS")
        return "^WS" + digits(s.watts, 3) + " " + digits(s.swrTenths, 3) + ";";
    if (text == "^TM")
        return "^TM" + digits(s.temperature, 3) + ";";
    if (text == "^VI")
        return "^VI" + digits(s.voltsTenths, 3) + " " + digits(s.ampsTenths, 3) + ";";
    if (text.size() == 5 && text.compare(0, 3, "^BN") == 0) {
        const char tens = text[3];
        const char ones = text[4];
        // Example: "^BN07" sets band 7. "^BN11" and "^BN0x" get the error reply.
        const int band = (tens - '0') * 10 + (ones - '0');
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9' || band > 10)
            return errorReply;
        m_status.band = band;
        return {};
    }
    if (text == "^FLC") {
        m_status.fault = 0;
        return {};
    }
    if (text == "^OS1" || text == "^OS0") {
        m_status.operate = text[3] - '0';
        return {};
    }
    if (text.compare(0, 3, "^ER") == 0)
        return eepromRead(text);
    if (text.compare(0, 3, "^EW") == 0)
        return eepromWrite(text);
    // The restart commands get no reply, and the new mode begins only after restartMs.
    if (text == "^rpm") {
        restart(Mode::Main);
        return {};
    }
    if (text == "^on0" || text == "^LDM") {
        restart(Mode::BootCommands);
        return {};
    }
    // These are accepted without a reply and change nothing.
    if (text == "Q80" || text == "AI0")
        return {};
    return errorReply;
}

std::string Device::bootAnswer(const std::string &text)
{
    if (text == "I")
        return bootIdentity;
    // The boot loader answers a band query without digits.
    if (text == "^BN")
        return "^BN;";
    if (text == "P") {
        restart(Mode::Main);
        return {};
    }
    return errorReply;
}

std::string Device::eepromRead(const std::string &text)
{
    // Without the ';' the text is "^ER" plus four pairs at offsets 3, 5, 7 and 9, 11 bytes in all.
    // Example: "^ER001004EC" sums to 256 and passes.
    const int page = hexByte(text, 3);
    const int address = hexByte(text, 5);
    const int count = hexByte(text, 7);
    const int check = hexByte(text, 9);
    if (text.size() != 11 || page < 0 || address < 0 || count < 0 || check < 0) {
        m_host.note("EEPROM read refused: malformed");
        return errorReply;
    }
    if ((page + address + count + check) % 256 != 0) {
        m_host.note("EEPROM read refused: bad check byte");
        return errorReply;
    }
    // Example: page 1, address 0x20 starts at byte 288.
    const int start = page * 256 + address;
    if (page > 3 || start + count > Eeprom::size) {
        m_host.note("EEPROM read refused: outside the EEPROM");
        return errorReply;
    }
    std::string reply = "^ER" + hex2(page) + hex2(address) + hex2(count);
    int sum = page + address + count;
    // hit runs before the count test, so a zero-length read still advances this knob's count.
    const bool nonHexPair = m_nonHexPair.hit(text) && count > 0;
    for (int i = 0; i < count; ++i) {
        const int byte = m_eeprom.at(start + i);
        if (nonHexPair && i == 0) {
            // A reader that takes any pair for a number reads "GG" as 0,
            // so the sum holds: only the digits give the pair away.
            reply += "GG";
            m_host.note("EEPROM read answered with a data pair that is not hex");
            continue;
        }
        reply += hex2(byte);
        sum += byte;
    }
    int replyCheck = (256 - sum % 256) % 256;
    if (m_badCheck.hit(text)) {
        // Adding 1 leaves the reply's sum at 1 mod 256, so the check fails.
        replyCheck = (replyCheck + 1) % 256;
        m_host.note("EEPROM read answered with a bad check byte");
    }
    // This tests whether the window [address, address + count) overlaps the two bytes at
    // serialAddress and serialAddress + 1.
    const bool coversSerial = page == 0 && address <= Eeprom::serialAddress + 1
        && address + count > Eeprom::serialAddress;
    if (m_garbleSerial && coversSerial) {
        m_host.note("reply to \"" + text + ";\" garbled: it holds the serial number");
        return garbled(reply + hex2(replyCheck) + ";");
    }
    return reply + hex2(replyCheck) + ";";
}

std::string Device::eepromWrite(const std::string &text)
{
    const int page = hexByte(text, 3);
    const int address = hexByte(text, 5);
    const int count = hexByte(text, 7);
    // The length is 11 header bytes plus one pair per data byte, the check pair included. 255
    // bytes give 521, the longestCommand.
    if (page < 0 || address < 0 || count < 0 || text.size() != 11 + 2 * static_cast<std::size_t>(count)) {
        m_host.note("EEPROM write refused: malformed");
        return errorReply;
    }
    std::vector<std::uint8_t> data;
    int sum = page + address + count;
    // count + 1 pairs are read so that the check pair joins the sum but not data.
    for (int i = 0; i <= count; ++i) {
        const int byte = hexByte(text, 9 + 2 * static_cast<std::size_t>(i));
        if (byte < 0) {
            m_host.note("EEPROM write refused: malformed");
            return errorReply;
        }
        sum += byte;
        if (i < count)
            data.push_back(static_cast<std::uint8_t>(byte));
    }
    // The check byte is tested before the range, so a command that fails both is logged as a bad
    // check byte.
    if (sum % 256 != 0) {
        m_host.note("EEPROM write refused: bad check byte");
        return errorReply;
    }
    const int start = page * 256 + address;
    if (page > 3 || start + count > Eeprom::size) {
        m_host.note("EEPROM write refused: outside the EEPROM");
        return errorReply;
    }
    // Ignored writes still get the normal echo, so the program sees success.
    if (m_options.ignoreWrites) {
        m_host.note("EEPROM write ignored");
    } else {
        for (int i = 0; i < count; ++i) {
            std::uint8_t byte = data[static_cast<std::size_t>(i)];
            if (i == m_options.corruptWriteByte) {
                // The byte at that index is stored complemented, e.g. 0x5A becomes 0xA5.
                byte = static_cast<std::uint8_t>(~byte);
                m_host.note("EEPROM write byte " + std::to_string(i) + " stored wrong");
            }
            m_eeprom.set(start + i, byte);
        }
    }
    // The echo carries the header only: no data and no check byte.
    return "^EW" + hex2(page) + hex2(address) + hex2(count) + ";";
}

void Device::handshake()
{
    // The mode stays BootCommands, and the 'D' is consumed without joining a command.
    if (m_options.bootNoEcho) {
        m_host.note("handshake \"D\" ignored");
        return;
    }
    m_mode = Mode::BootBlocks;
    m_frame.clear();
    // Block numbers start again at 1 with each handshake. handshake, restart and setState leave
    // m_lossDone, m_hangDone, m_rejections and m_finalRejections as they are.
    m_acceptedBlocks = 0;
    m_host.note("handshake: echo \"D\", block phase");
    m_host.send("D", std::chrono::milliseconds(m_options.bootEchoDelayMs));
}

void Device::blockByte(std::uint8_t byte)
{
    // Once hung, every later byte is ignored until setState or restart clears the flag.
    if (m_hung)
        return;
    // The number comes from accepted blocks only, so a rejected block that is sent again keeps its
    // number.
    const unsigned block = m_acceptedBlocks + 1;
    // Loss starts only at a frame boundary. With bootDropBytes 3, the block's first 3 bytes vanish
    // and the frame is completed by 3 bytes of the next transmission.
    if (m_frame.empty() && m_bytesToLose == 0 && !m_lossDone && block == m_options.bootDropBlock) {
        m_bytesToLose = m_options.bootDropBytes;
        m_lossDone = true;
        m_host.note("losing the first " + std::to_string(m_bytesToLose) + " bytes of block " + std::to_string(block));
    }
    if (m_bytesToLose > 0) {
        --m_bytesToLose;
        return;
    }
    m_frame.push_back(byte);
    if (m_frame.size() == frameSize) {
        frameComplete();
        // frameComplete reads m_frame, so the frame is cleared only afterwards.
        m_frame.clear();
    }
}

void Device::answerBlock(char letter, const std::string &why)
{
    m_host.note(why + ": \"" + std::string(1, letter) + "\"");
    m_host.send(std::string(1, letter), std::chrono::milliseconds(0));
}

void Device::frameComplete()
{
    const unsigned block = m_acceptedBlocks + 1;
    // A hung block gets no answer at all.
    if (!m_hangDone && block == m_options.bootHangBlock) {
        m_hung = true;
        m_hangDone = true;
        m_host.note("boot loader hung at block " + std::to_string(block));
        return;
    }
    unsigned sum = 0;
    for (std::uint8_t b : m_frame)
        sum += b;
    // All 68 bytes must sum to 0 mod 256, which is what the check byte of a well-formed frame
    // ensures.
    if (sum % 256 != 0) {
        answerBlock('N', "frame with a bad check byte rejected");
        return;
    }
    const bool final = m_frame[66] == 2;
    // The third address byte is read as address bits 16 to 23 unless it is 2, which marks the
    // final frame and counts as 0. Example: bytes 00 F0 01 give 0x1F000, while 00 F0 02 give a
    // final frame at 0x0F000.
    const std::uint32_t address = m_frame[64] | (m_frame[65] << 8) | (final ? 0 : m_frame[66] << 16);
    // The range is checked before the final-block rejection knob, so an out-of-range final frame
    // never counts against that knob.
    if (!FlashImage::isWritable(address, 64)) {
        answerBlock('N', "frame for " + hexAddress(address) + " outside the flash rejected");
        return;
    }
    if (final) {
        if (m_finalRejections < m_options.bootRejectFinal) {
            ++m_finalRejections;
            answerBlock('N', "final block rejected (knob, " + std::to_string(m_finalRejections) + ")");
            return;
        }
        m_flash.store(address, m_frame.data(), 64);
        // After the final block the loader returns to commands. m_acceptedBlocks is not advanced
        // for it.
        m_mode = Mode::BootCommands;
        answerBlock('B', "final block for " + hexAddress(address) + " accepted");
        m_host.imageComplete();
        if (!m_options.loadVersion.empty()) {
            m_version = m_options.loadVersion;
            m_host.note("firmware version " + m_version + " installed");
        }
        return;
    }
    // The chosen block is refused bootRejectTimes times. Since a resend keeps the same block
    // number, the next resend after that is accepted.
    if (block == m_options.bootRejectBlock && m_rejections < m_options.bootRejectTimes) {
        ++m_rejections;
        answerBlock('N', "block " + std::to_string(block) + " rejected (knob, " + std::to_string(m_rejections) + ")");
        return;
    }
    m_flash.store(address, m_frame.data(), 64);
    ++m_acceptedBlocks;
    answerBlock('A', "block " + std::to_string(block) + " for " + hexAddress(address) + " accepted");
}
