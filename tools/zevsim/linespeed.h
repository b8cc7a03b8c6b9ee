#pragma once

// The speeds, in bit/s, set on the terminal behind fd: what the program
// sends at (output) and receives at (input). Read with the numeric form of
// the terminal settings so that any speed the program chose shows as a
// number. On a pseudo-terminal master Linux reports the slave's settings,
// which are the ones the program sets. Returns false when fd is no terminal.
bool readLineSpeeds(int fd, int &outputSpeed, int &inputSpeed);
