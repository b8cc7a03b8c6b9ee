#pragma once

#include <string>

// The pseudo-terminal the program opens as its serial port. The simulator
// reads and writes the master side; it keeps one descriptor of the slave
// side open all the time, so that the program can close and reopen the port
// without the master seeing a hang-up and without the line settings being
// lost in between.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the pair, puts the slave in raw mode (8N1, no echo, no
    // translation) at 38400 bit/s and makes the master non-blocking.
    bool open(std::string &error);

    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

    // The speed the program sends at and the speed it receives at; 0 when
    // they cannot be read.
    int programSendSpeed() const;
    int programReceiveSpeed() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
