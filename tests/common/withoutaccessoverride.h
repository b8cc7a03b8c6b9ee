#pragma once

#include <cstdint>

// Takes the superuser's right to ignore file modes (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) out of the calling thread's effective capabilities
// for its lifetime, and puts it back at the end. Tests run as root in CI,
// where a file of mode 0000 opens all the same; within this guard it is
// refused as it is for an ordinary user, so a test can show what a user
// without access to a device sees. Capabilities belong to a thread: the
// guard acts on the thread that made it (the test's main thread), and
// nothing outside the process is touched. For a user without these
// capabilities it changes nothing.
class WithoutAccessOverride
{
public:
    WithoutAccessOverride();
    ~WithoutAccessOverride();
    WithoutAccessOverride(const WithoutAccessOverride &) = delete;
    WithoutAccessOverride &operator=(const WithoutAccessOverride &) = delete;

    // False when the capabilities could not be read or changed.
    bool isValid() const { return m_valid; }

private:
    bool m_valid = false;
    std::uint32_t m_savedEffective[2] = {0, 0};
};
