// Directory listings: the listing of the server folder in a session of its
// own, and the listing of the current folder on an open session. Both ask
// for the working folder, list it over a data connection and leave the raw
// text in DirectoryFileList.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpdatasocket.h"

namespace {

const QString kListed = QStringLiteral("The file list has been transferred.");

} // namespace

bool FTPSessionClass::StartGetDirList()
{
    return startOperation(FTPOperation::GetDirList);
}

bool FTPSessionClass::GetDirList()
{
    return startOperation(FTPOperation::GetDirListImmediate);
}

// Builds the listing command from two flags: UseNameList picks NLST over LIST, and ShowInvisible
// appends " -a", so both set give "NLST -a".
QString FTPSessionClass::listCommand() const
{
    QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
    if (ShowInvisible)
        command += QStringLiteral(" -a");
    return command;
}

// Full session: the prologue handles log-on and CWD, the 200 for NOOP at LOOP sends TYPE A, and
// its 200 opens the data connection; the closing QUIT is handled last.
void FTPSessionClass::ExecuteGetDirListSteps(const QString &line, qint64 code)
{
    if (runSessionPrologue(line, code))
        return;
    if (atStep("LOOP")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
        else
            failReply(line);
        return;
    }
    if (atStep("TYPE")) {
        if (code == 200) {
            // The data socket is set to listing mode before the data connection opens.
            mDataSocket->SetFileList();
            openDataConnection();
        } else {
            failReply(line);
        }
        return;
    }
    if (runListingSteps(line, code) || runQuitStep(line, code))
        return;
    failUnknownStep();
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString &line, qint64 code)
{
    // This runs on a session already logged on, so there is no log-on, CWD or TYPE step: the data
    // connection opens at once.
    if (atStep("START")) {
        mDataSocket->SetFileList();
        openDataConnection();
        return;
    }
    if (!runListingSteps(line, code))
        failUnknownStep();
}

bool FTPSessionClass::runListingSteps(const QString &line, qint64 code)
{
    // When the data connection is ready, a NOOP moves to NEXT, and its 200 sends PWD.
    if (runDataConnectionSteps(line, code,
                               [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString()); }))
        return true;
    if (atStep("NEXT")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            failReply(line);
        return true;
    }
    if (atStep("PWD")) {
        if (code != 257) {
            failReply(line);
            return true;
        }
        bool found = false;
        // The folder is read from the 257 reply and used both in the status text and in the LIST
        // step's status text.
        CurrentWorkingDirectory = folderFromReply(line, &found);
        NextFTPStep(QStringLiteral("LIST"), listCommand(),
                    QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
        return true;
    }
    const TransferSteps steps{"LIST", "LISTEND",
                              QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory};
    // When the transfer ends, the raw listing bytes are decoded into DirectoryFileList. The full
    // session then quits with kListed, while the immediate one stays on its open session.
    return runTransferEnd(line, code, steps, [this] {
        DirectoryFileList = decode(mDataSocket->listingData());
        if (mOperation == FTPOperation::GetDirList)
            sendQuit(kListed);
        else
            succeedOnSession(kListed);
    });
}
