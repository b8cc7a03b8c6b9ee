#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class FTPLogSink;
class FTPSessionClass;

// The program's own FTP routines: an anonymous log-on to the firmware
// server, a folder change, a name listing, the fetch of one file and of the
// newest firmware file, and the log-off. They are the one part of the FTP
// library that knows the program; what they need of it (log, completion
// flags, settings, the firmware folder and its rules) comes through the
// Host handed in at start.
//
// How a routine waits: it clears the completion flags, starts one operation
// on Session and runs a nested event loop until the operation's report has
// set a flag. User input stays queued meanwhile, so no click can start a
// second fetch inside the first; a routine called while another waits (from
// a timer, say) is refused at once. Every wait is also bounded, apart from
// the session's own time-out: when the operation has not moved on (a step
// taken, bytes transferred) for TimeoutSeconds plus a grace, or has not
// ended within five times TimeoutSeconds plus the grace, the session is
// dropped and the routine fails with one error. Past that total only a
// transfer that has moved at least 1 KiB a second over the last
// TimeoutSeconds goes on, for as long as it keeps that rate: a slow link
// is not a reason to start a fetch again from its beginning. Log lines do
// not count: a server can send them without end. So neither a session that
// never reports nor a server that keeps talking or trickling can hang the
// program.
//
// What a fetch may touch: only names of firmware files (the program's
// firmware name rule) and the release notes are ever asked of the server,
// and a file lands only in the firmware folder, under its own name. A
// fetched firmware file waits in a hidden folder beside the firmware files
// until FTPHexVerify has found it whole and valid; only then does it replace
// anything.
namespace FTP {

class Host
{
public:
    virtual ~Host();

    // Where every session line goes; its done and error marks are the
    // completion flags read below.
    virtual FTPLogSink *logSink() = 0;
    virtual void clearCompletionFlags() = 0;
    virtual bool doneFlag() const = 0;
    virtual bool errorFlag() const = 0;
    // The file being fetched, for the sink's "Copied" line.
    virtual void setFetchedFileName(const QString &name) = 0;

    struct Server
    {
        QString host;
        quint16 port = 21;
        QString password;
        // Why the setting cannot be used; empty when it can.
        QString problem;
    };
    // The firmware server setting and the anonymous password setting.
    virtual Server firmwareServer() const = 0;
    // The local firmware folder, ending with the separator.
    virtual QString firmwareFolder() const = 0;
    // The version digits of the newest firmware file in that folder; empty
    // when it holds none.
    virtual QString newestLocalVersion() const = 0;
    // True when name is the name of a firmware file the program fetches.
    virtual bool isFirmwareFileName(const QString &name) const = 0;
    // The trimmed name of the newest firmware file named in lines whose
    // version is above heldDigits' value; empty when there is none.
    virtual QString newerServerFile(const QStringList &lines, const QString &prefix, const QString &extension,
                                    const QString &heldDigits) const = 0;
    // The full check of a fetched firmware file; false with the reason.
    virtual bool checkFirmwareFile(const QString &path, QString *errorText) const = 0;
};

// Set once by the program at start (tests set their own). Not owned.
void setHost(Host *host);
Host *host();

// The one session of these routines, made by FTPLogon.
extern QPointer<FTPSessionClass> Session;
// The name of the newest firmware file found by FTPGetNewVersion.
extern QString strFileName;
// The session's inactivity time-out in seconds (60).
extern qint64 TimeoutSeconds;

// The release notes fetched beside a new firmware file.
QString releaseNotesName();

// A new session, logged on anonymously to the firmware server and left open.
// An earlier session is logged off (or closed) first, silently.
bool FTPLogon();
// Sends QUIT on Session without waiting for the reply; a session that is no
// longer connected is only closed.
void FTPLogoff();
// The name listing of the current server folder, line ends made LF;
// "ERROR" when it failed.
QString FTPGetDirectory();
// CWD to path.
bool FTPChangeDir(const QString &path);
// Fetches the file name of the current server folder into the session's
// local folder (which must lie inside the firmware folder; the firmware
// folder when none is set). Only a firmware file name or the release notes
// are fetched. A firmware file is held back until FTPHexVerify passes it;
// any other file is in place when this returns true.
bool FTPGetFile(const QString &name);
// True when lines name a file prefix + digits + extension newer than the
// local firmware (for the prefix "ZEV900FP"; 0 for any other prefix): it
// is then in strFileName and count grows by 1.
bool FTPGetNewVersion(const QStringList &lines, const QString &prefix, const QString &extension, qint64 &count);
// Checks the file strFileName: the copy FTPGetFile holds back, which is put
// in place when it passes; otherwise the file of that name in the firmware
// folder. A file that fails is deleted. True when it passed.
bool FTPHexVerify();
// Fetches and checks the newest firmware file of lines when it is newer
// than the local one, with up to three attempts. count grows by 1 for a
// file in place and checked, and only then. True when a file was fetched or
// there was nothing newer to fetch; false when a newer file existed but no
// valid copy of it was obtained.
bool FTPGetNewHexVersion(const QStringList &lines, const QString &prefix, qint64 &count);

// A routine is waiting for its operation.
bool isWaiting();
// Drops the session and anything held back, and restores the values of
// program start (tests).
void reset();

} // namespace FTP
