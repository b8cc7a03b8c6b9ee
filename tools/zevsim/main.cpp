// zevsim: a simulated ZEV900 amplifier on a pseudo-terminal, for tests.
// See --help for the command line and device.h for the protocol it serves.

#include "eeprom.h"
#include "flashimage.h"
#include "lineserver.h"
#include "options.h"
#include "pseudoterminal.h"
#include "trafficlog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the loop through the pipe.
extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "zevsim: %s\n", message.c_str());
    return 1;
}

// Replaces an old link of ours but never a file that is not a symlink.
bool makeLink(const std::string &link, const std::string &target, std::string &error)
{
    char existing[4096];
    if (::readlink(link.c_str(), existing, sizeof existing) >= 0) {
        ::unlink(link.c_str());
    } else if (errno != ENOENT) {
        error = "cannot replace " + link + ": it exists and is not a symlink";
        return false;
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot create the link " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void removeLink(const std::string &link, const std::string &target)
{
    char existing[4096];
    const ssize_t n = ::readlink(link.c_str(), existing, sizeof existing - 1);
    if (n >= 0 && std::string(existing, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    std::string error;
    bool helpWanted = false;
    if (!parseOptions(argc, argv, options, error, helpWanted)) {
        std::fprintf(stderr, "zevsim: %s\n", error.c_str());
        return 2;
    }
    if (helpWanted) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }

    Eeprom eeprom;
    if (!options.eepromIn.empty() && !eeprom.load(options.eepromIn, error))
        return fail(error);
    if (options.serial >= 0)
        eeprom.setSerial(options.serial);
    FlashImage flash;
    TrafficLog log;
    if (!options.logPath.empty() && !log.open(options.logPath, error))
        return fail(error);
    PseudoTerminal terminal;
    if (!terminal.open(error))
        return fail(error);
    if (!options.linkPath.empty() && !makeLink(options.linkPath, terminal.slavePath(), error))
        return fail(error);

    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A terminal that closes sends SIGHUP: the link goes as on SIGTERM.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The first line is what a test waits for: flush it at once.
    std::printf("%s\n", terminal.slavePath().c_str());
    std::fflush(stdout);

    LineServer server(options, terminal, log, eeprom, flash, stopPipe[0]);
    server.run();
    log.event("stopping");
    const bool saved = server.saveFiles();
    if (!options.linkPath.empty())
        removeLink(options.linkPath, terminal.slavePath());
    return saved ? 0 : 1;
}
