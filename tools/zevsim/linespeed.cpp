#include "linespeed.h"

// Kept apart from every file that includes <termios.h>: the kernel's own
// terminal header, which has the numeric speeds, clashes with it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readLineSpeeds(int fd, int &outputSpeed, int &inputSpeed)
{
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    outputSpeed = static_cast<int>(settings.c_ospeed);
    // An input speed of 0 means "the same as the output speed".
    inputSpeed = settings.c_ispeed != 0 ? static_cast<int>(settings.c_ispeed) : outputSpeed;
    return true;
}
