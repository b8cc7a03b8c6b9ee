#pragma once

#include <QString>

// The operations an FTP session runs, one at a time. Each has a type name
// (what GetFTPSessionType reports and the log shows), a kind, the step its
// machine starts in and the status text its entry reports.
enum class FTPOperation {
    None,
    AbortTransfer,
    ChangeDir,
    ParentDir,
    PutDir,
    PutDirImmediate,
    PutFile,
    PutSingleFile,
    RestartPutSingleFile,
    GetDirList,
    GetDirListImmediate,
    GetFile,
    GetSingleFile,
    RestartGetSingleFile,
    GetDir,
    GetDirImmediate,
    DeleteFile,
    DeleteSingleFile,
    DeleteDir,
    DeleteDirImmediate,
    RemoveDir,
    MakeDir,
    RenameFile,
    RenameSingleFile,
    ChmodSingleFile,
    GetWorkingDir,
    Logon,
    Logoff,
    GetSystemInfo,
    GetStatus,
    SITECommand,
    DirectCommand,
};

namespace FTPOperations {

enum class Kind {
    // Connects and logs on, and keeps the session open afterwards (Logon).
    OpensSession,
    // Connects, logs on, works and quits; the sockets close at its end.
    FullSession,
    // Runs on a session that Logon opened and leaves it open.
    OnSession,
};

struct Info
{
    FTPOperation operation;
    const char *name;
    Kind kind;
    const char *firstStep;
    // Reported when the operation starts; the arguments of SITECommand and
    // DirectCommand follow it, and Logon reports the connecting text instead.
    const char *startText;
};

// Every operation but None, in the order replies are dispatched.
const Info *begin();
const Info *end();
const Info &info(FTPOperation operation);
// The operation of a type name, compared without regard to letter case;
// None for an unknown name.
FTPOperation fromName(const QString &name);
QString name(FTPOperation operation);

} // namespace FTPOperations
