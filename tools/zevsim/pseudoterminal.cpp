/*
 * Creates the pseudo-terminal pair the simulator serves, puts the slave side into raw mode, and
 * reports the line speeds the program has chosen. open must succeed before master(), slavePath()
 * or the speed queries mean anything. If open fails partway, any descriptors it opened stay in the
 * members and the destructor closes them.
 */
#include "pseudoterminal.h"

#include "linespeed.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::open(std::string &error)
{
    // O_NOCTTY keeps the terminal from becoming the simulator's controlling terminal. grantpt and
    // unlockpt must both succeed before the slave can be opened.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // ptsname returns a static buffer, so the name is copied into m_slavePath at once.
    const char *name = ptsname(m_master);
    if (!name) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0) {
        error = "cannot open " + m_slavePath + ": " + std::strerror(errno);
        return false;
    }
    struct termios settings {};
    if (tcgetattr(m_slave, &settings) != 0) {
        error = "cannot read the terminal settings of " + m_slavePath;
        return false;
    }
    cfmakeraw(&settings);
    // cfmakeraw does not set CLOCAL or CREAD: CLOCAL makes the line ignore modem control signals
    // and CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    // A speed no device uses, so that the program's first speed setting is
    // never taken for a change away from the device's own speed.
    cfsetispeed(&settings, B50);
    cfsetospeed(&settings, B50);
    if (tcsetattr(m_slave, TCSANOW, &settings) != 0) {
        error = "cannot set the terminal settings of " + m_slavePath;
        return false;
    }
    const int flags = fcntl(m_master, F_GETFL);
    // With the master non-blocking, reads and writes on it return at once instead of waiting on
    // the program.
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = "cannot make the pseudo-terminal non-blocking";
        return false;
    }
    return true;
}

int PseudoTerminal::programSendSpeed() const
{
    int output = 0;
    int input = 0;
    // Both speeds are read on each call and only one is kept; a failed read gives 0.
    return readLineSpeeds(m_master, output, input) ? output : 0;
}

int PseudoTerminal::programReceiveSpeed() const
{
    int output = 0;
    int input = 0;
    return readLineSpeeds(m_master, output, input) ? input : 0;
}
