/*
 * Writes the --log file: open creates or truncates it, and each entry is stamped with the time
 * since this object was constructed.
 */
#include "trafficlog.h"

TrafficLog::~TrafficLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool TrafficLog::open(const std::string &path, std::string &error)
{
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "cannot create log file " + path;
        return false;
    }
    return true;
}

std::string TrafficLog::escape(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        // The cast to unsigned char keeps bytes of 0x80 and above positive, so 0xE9 becomes "\xE9"
        // from digits[14] and digits[9].
        const auto byte = static_cast<unsigned char>(c);
        // '\' lies inside 0x20..0x7E, so it must be tested first to come out doubled.
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte <= 0x7E) {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

void TrafficLog::line(const char *kind, const std::string &text)
{
    // Without an opened file every call does nothing.
    if (!m_file)
        return;
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    std::fprintf(m_file, "%.3f %s %s\n", ms, kind, text.c_str());
    std::fflush(m_file);
}
