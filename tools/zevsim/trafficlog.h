#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The --log file: one line per chunk of bytes received (RX) or sent (TX) and
// one per device event (EV), each led by the milliseconds since start:
//   "12.345 RX ^RVM;"   "12.400 TX ^RVM01.34;"   "12.401 EV reply dropped"
// Bytes 0x20..0x7E stand as they are except '\' ("\\"); any other byte is
// "\xHH". Every line is flushed at once so that a test can read the file
// while the simulator runs. Without a path nothing is written.
class TrafficLog
{
public:
    TrafficLog() = default;
    ~TrafficLog();
    TrafficLog(const TrafficLog &) = delete;
    TrafficLog &operator=(const TrafficLog &) = delete;

    bool open(const std::string &path, std::string &error);

    void received(const std::string &bytes) { line("RX", escape(bytes)); }
    void sent(const std::string &bytes) { line("TX", escape(bytes)); }
    void event(const std::string &text) { line("EV", escape(text)); }

    static std::string escape(const std::string &bytes);

private:
    void line(const char *kind, const std::string &text);

    std::FILE *m_file = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
