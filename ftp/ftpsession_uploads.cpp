// Uploads: one file on an open session, every queued file in a session of
// its own, and the part of a file the server's copy still lacks.
//
// The steps: TYPE, the data connection, then STOR with the next name (a
// resumed upload asks SIZE and sends REST first). The data socket opens the
// local file read-only and sends it once the server has accepted STOR and
// the data connection is open; the end of the data is the connection's
// close, which the server confirms.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

#include <QFileInfo>

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");
const QString kSendFile = QStringLiteral("Send file ");

} // namespace

void FTPSessionClass::ExecutePutSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START")) {
        sendTransferType();
        return;
    }
    if (!runUploadSteps(line, code, [this] { succeedOnSession(kComplete); }))
        failUnknownStep();
}

void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START")) {
        // The offset is this operation's own: nothing of an earlier
        // restart may stand in for a length the server did not give.
        RestartByteCount = 0;
        // Offsets count bytes: a resumed upload is binary.
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE I"), QStringLiteral("Change transfer type."));
        return;
    }
    if (!runUploadSteps(line, code, [this] { succeedOnSession(kComplete); }))
        failUnknownStep();
}

void FTPSessionClass::ExecutePutFileSteps(const QString &line, qint64 code)
{
    // The type is set once, after the log-on; between files the machine
    // comes back to "TYPE" with a local reply.
    if (runSessionPrologue(line, code) || runStepOn("LOOP", line, code, 200, [this] { sendTransferType(); }))
        return;
    if (runUploadSteps(line, code, [this] { nextNameOrQuit(kComplete, "TYPE", true); }))
        return;
    if (!runQuitStep(line, code))
        failUnknownStep();
}

bool FTPSessionClass::runUploadSteps(const QString &line, qint64 code, const std::function<void()> &complete)
{
    if (runStepOn("TYPE", line, code, 200, [this] { openDataConnection(); })
        || runDataConnectionSteps(line, code, [this] { startUpload(); }))
        return true;
    if (atStep("SIZE")) {
        const QString name = dataSocket()->GetFileName();
        qint64 remote = 0;
        if (code != 213) {
            failReply(line);
            return true;
        }
        if (!sizeFromReply(line, &remote)) {
            EndFTPSession(QStringLiteral("Error: The server's reply to SIZE gives no file length: ") + line);
            return true;
        }
        QString error;
        const QString path = FTPPaths::LocalPathForName(mLocalDirectory, name, FTPPaths::Access::Read, &error);
        const qint64 local = path.isEmpty() ? -1 : QFileInfo(path).size();
        if (local < 0) {
            EndFTPSession(QStringLiteral("Cannot open file: ") + name + QStringLiteral(". ") + error);
        } else if (remote == local) {
            EndFTPSession(QStringLiteral("Error: Nothing to resume: the server's copy of %1 is already as long as "
                                         "the local file (%2 bytes).")
                              .arg(name)
                              .arg(local));
        } else if (remote > local) {
            EndFTPSession(QStringLiteral("Error: The server's copy of %1 (%2 bytes) is longer than the local file "
                                         "(%3 bytes); it was not resumed.")
                              .arg(name)
                              .arg(remote)
                              .arg(local));
        } else if (!dataSocket()->SetRestartPosition(remote, &error)) {
            EndFTPSession(error);
        } else {
            RestartByteCount = remote;
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(remote), kSendFile);
        }
        return true;
    }
    if (runStepOn("REST", line, code, 350, [this] {
            const QString name = dataSocket()->GetFileName();
            NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + name, kSendFile + name);
        }))
        return true;
    const QString name = mDataSocket ? mDataSocket->GetFileName() : QString();
    return runTransferEnd(line, code, {"STOR", "FILEEND", kSendFile + name, true}, complete);
}

void FTPSessionClass::startUpload()
{
    const QString name = GetNextFileName();
    // Opens the local file read-only; when it cannot, the operation has
    // ended. Nothing of it is sent before the server has accepted STOR.
    if (!dataSocket()->PutFileName(name))
        return;
    if (mOperation == FTPOperation::RestartPutSingleFile)
        NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + name, kSendFile);
    else
        NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + name, kSendFile + name);
}
