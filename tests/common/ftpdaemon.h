#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What the fixtures of the system's FTP server programs (VsftpdProcess,
// PureFtpdProcess) share: starting one on a free port of 127.0.0.1 and
// waiting for its greeting.
namespace FtpDaemon {

// Passive data ports: a block of this range, drawn per run, below the ports
// the system hands out for outgoing connections and apart from the
// session's own active-mode ports. The servers draw from the block and pass
// over a port that is taken.
struct PassivePorts
{
    int first;
    int last;
};
PassivePorts drawPassivePorts();

// The command line of a server that is to listen on port; false with
// *errorText where it cannot be made.
using Arguments = std::function<bool(quint16 port, QStringList *arguments, QString *errorText)>;

// Starts program (named name in reasons) on a free port of 127.0.0.1 and
// waits until it greets with 220: in a process group of its own, which
// stop() can end, and which ends with the test process. A port found free
// may be taken again before the server binds it, so a few are tried; stop
// ends a server that did not come up on one. *port is where it listens;
// false with *errorText when it did not come up. What it printed is added
// to *output.
bool start(QProcess &process, const QString &name, const QString &program, const Arguments &arguments,
           const std::function<void()> &stop, int timeoutMs, quint16 *port, QByteArray *output,
           QString *errorText);

} // namespace FtpDaemon
