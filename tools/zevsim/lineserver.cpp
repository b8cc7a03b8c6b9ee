#include "lineserver.h"

#include "eeprom.h"
#include "flashimage.h"
#include "pseudoterminal.h"
#include "trafficlog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// A UART frame of 8N1 is ten bits: start, eight data, stop.
constexpr int bitsPerByte = 10;

// How often the loop looks at the program's line speed while idle, and how
// old that look may be to count for bytes read after it. The loop looks
// again at least every lookInterval, so a look older than that only means
// the simulator was not scheduled for a while (a loaded test machine); the
// bytes it then reads were written before the speed it now sees.
constexpr auto lookInterval = std::chrono::milliseconds(2);
constexpr auto lookGrace = std::chrono::milliseconds(250);
// How long after the simulator first saw a new speed bytes still count at
// the old one: when it was not scheduled for a while, it may see the new
// speed before it reads bytes that were written before the change.
constexpr auto changeGrace = std::chrono::milliseconds(50);

} // namespace

LineServer::LineServer(const Options &options, PseudoTerminal &terminal, TrafficLog &log, Eeprom &eeprom,
                       FlashImage &flash, int stopFd)
    : m_options(options)
    , m_terminal(terminal)
    , m_log(log)
    , m_eeprom(eeprom)
    , m_flash(flash)
    , m_stopFd(stopFd)
    , m_device(options, eeprom, flash, *this)
{
}

LineServer::Clock::duration LineServer::byteTime(int speed) const
{
    if (speed <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(bitsPerByte) / speed));
}

void LineServer::send(const std::string &bytes, std::chrono::milliseconds delay)
{
    const int speed = m_device.listeningSpeed();
    // Replies leave in the order they were made, a late one holding back
    // those after it, as on a real line. An adapter's latency timer holds
    // each byte after it has crossed the line, so it delays the byte
    // without keeping the line busy.
    const auto held = std::chrono::milliseconds(m_options.latencyMs);
    Clock::time_point due = std::max(Clock::now() + delay, m_outputFree);
    if (!m_options.pace) {
        m_output.push_back({due + held, bytes, speed});
        m_outputFree = due;
        return;
    }
    for (char c : bytes) {
        due += byteTime(speed);
        m_output.push_back({due + held, std::string(1, c), speed});
    }
    m_outputFree = due;
}

void LineServer::note(const std::string &text)
{
    m_log.event(text);
}

void LineServer::imageComplete()
{
    if (m_options.imageOut.empty())
        return;
    std::string error;
    if (!m_flash.save(m_options.imageOut, error)) {
        std::fprintf(stderr, "zevsim: %s\n", error.c_str());
        note(error);
    }
}

bool LineServer::saveFiles()
{
    bool ok = true;
    std::string error;
    if (!m_options.eepromOut.empty() && !m_eeprom.save(m_options.eepromOut, error)) {
        std::fprintf(stderr, "zevsim: %s\n", error.c_str());
        ok = false;
    }
    if (!m_options.imageOut.empty() && !m_flash.save(m_options.imageOut, error)) {
        std::fprintf(stderr, "zevsim: %s\n", error.c_str());
        ok = false;
    }
    return ok;
}

void LineServer::readLine(Clock::time_point now)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_terminal.master(), buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: all read; anything else: nothing to read either
        const std::string bytes(buffer, static_cast<std::size_t>(n));
        m_log.received(bytes);
        const int deviceSpeed = m_device.listeningSpeed();
        if (deviceSpeed != 0 && !heardAtDeviceSpeed(deviceSpeed, now)) {
            // A UART at the wrong speed sees framing errors, not characters.
            note("dropped " + std::to_string(n) + " bytes sent at " + std::to_string(m_terminal.programSendSpeed())
                 + " bit/s; the device listens at " + std::to_string(deviceSpeed) + " bit/s");
            continue;
        }
        if (!m_options.pace) {
            m_device.receive(bytes, now);
            continue;
        }
        for (char c : bytes) {
            m_inputFree = std::max(m_inputFree, now) + byteTime(deviceSpeed);
            m_input.push_back({m_inputFree, std::string(1, c), deviceSpeed});
        }
    }
}

// On a real line the bytes a program writes before it changes the speed (it
// waits until they are sent) go out at the old speed. A pseudo-terminal
// sends nothing and keeps no order between bytes and speed changes, so by
// the time the bytes are read the speed may already be the new one. Bytes
// therefore count when the speed matches now, or matched at the last look
// just before they were read.
bool LineServer::heardAtDeviceSpeed(int deviceSpeed, Clock::time_point now) const
{
    if (m_terminal.programSendSpeed() == deviceSpeed)
        return true;
    if (m_lookedSpeed == deviceSpeed && now - m_lookedAt <= lookGrace)
        return true;
    return m_previousSpeed == deviceSpeed && now - m_changeSeenAt <= changeGrace;
}

void LineServer::deliverDueInput(Clock::time_point now)
{
    std::string due;
    while (!m_input.empty() && m_input.front().due <= now) {
        due += m_input.front().bytes;
        m_input.pop_front();
    }
    if (!due.empty())
        m_device.receive(due, now);
}

void LineServer::writeDueOutput(Clock::time_point now)
{
    while (!m_output.empty() && m_output.front().due <= now) {
        const Timed item = m_output.front();
        m_output.pop_front();
        const int lineSpeed = m_terminal.programReceiveSpeed();
        if (lineSpeed != item.speed) {
            note("reply of " + std::to_string(item.bytes.size()) + " bytes lost: the program receives at "
                 + std::to_string(lineSpeed) + " bit/s, the device sent at " + std::to_string(item.speed) + " bit/s");
            continue;
        }
        // Logged before the write, so that a test holding the reply finds
        // it in the log; a part the pseudo-terminal has no room for yet
        // follows when it has.
        m_log.sent(item.bytes);
        m_unwritten += item.bytes;
    }
    if (m_unwritten.empty())
        return;
    const ssize_t n = ::write(m_terminal.master(), m_unwritten.data(), m_unwritten.size());
    if (n > 0)
        m_unwritten.erase(0, static_cast<std::size_t>(n));
}

LineServer::Clock::time_point LineServer::nextWake() const
{
    Clock::time_point wake = Clock::time_point::max();
    if (!m_input.empty())
        wake = std::min(wake, m_input.front().due);
    if (!m_output.empty())
        wake = std::min(wake, m_output.front().due);
    if (const auto deviceWake = m_device.wakeTime())
        wake = std::min(wake, *deviceWake);
    return wake;
}

void LineServer::run()
{
    bool stdinOpen = true;
    for (;;) {
        const Clock::time_point now = Clock::now();
        m_device.advance(now);
        deliverDueInput(now);
        writeDueOutput(now);

        pollfd fds[3] = {
            {m_terminal.master(), static_cast<short>(POLLIN | (m_unwritten.empty() ? 0 : POLLOUT)), 0},
            {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
            {m_stopFd, POLLIN, 0},
        };
        const int speed = m_terminal.programSendSpeed();
        m_lookedAt = Clock::now();
        if (speed != m_lookedSpeed) {
            m_previousSpeed = m_lookedSpeed;
            m_changeSeenAt = m_lookedAt;
        }
        m_lookedSpeed = speed;
        const auto wait = std::clamp(nextWake() - m_lookedAt, Clock::duration::zero(), Clock::duration(lookInterval));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (ppoll(fds, 3, &timeout, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("zevsim: ppoll");
            return;
        }
        if (fds[2].revents != 0)
            return;
        if (fds[1].revents != 0 && !readControl())
            return;
        if (fds[0].revents & POLLIN)
            readLine(Clock::now());
    }
}

bool LineServer::readControl()
{
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    m_controlBuffer.append(buffer, static_cast<std::size_t>(n));
    for (auto end = m_controlBuffer.find('\n'); end != std::string::npos; end = m_controlBuffer.find('\n')) {
        std::string line = m_controlBuffer.substr(0, end);
        m_controlBuffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        note("control: " + line);
        std::printf("%s\n", control(line).c_str());
        std::fflush(stdout);
    }
    return true;
}

std::string LineServer::control(const std::string &line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::string error;
    if (verb == "set") {
        if (!parseStatus(argument, m_device.status(), error))
            return "error: " + error;
    } else if (verb == "state") {
        StartState state;
        std::string siblingText;
        if (!parseStartState(argument, state, siblingText))
            return "error: unknown state \"" + argument + "\"";
        m_device.setState(state, siblingText);
    } else if (verb == "speed") {
        const int speed = std::atoi(argument.c_str());
        if (!isSupportedSpeed(speed) || std::to_string(speed) != argument)
            return "error: unsupported speed \"" + argument + "\"";
        m_device.setMainSpeed(speed);
    } else if (verb == "garble-serial") {
        if (argument != "on" && argument != "off")
            return "error: garble-serial takes on or off";
        m_device.setGarbleSerial(argument == "on");
    } else if (verb == "save") {
        if (!saveFiles())
            return "error: cannot write the files";
    } else {
        return "error: unknown control line \"" + line + "\"";
    }
    return "ok";
}
