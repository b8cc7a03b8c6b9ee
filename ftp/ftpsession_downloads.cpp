// Downloads: one file on an open session, every queued file in a session of
// its own, and the rest of a file whose first part is already here.
//
// The steps, after the data connection is set up: TYPE, then a local step
// that takes the name and readies the local file, then RETR (a resumed
// download asks SIZE and sends REST first). The data socket writes a new
// file beside its target and the transfer's end renames it into place.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");
const QString kGetFile = QStringLiteral("Get file ");

} // namespace

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START")) {
        openDataConnection();
        return;
    }
    if (!runDownloadSteps(line, code, [this] { succeedOnSession(kComplete); }))
        failUnknownStep();
}

void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START")) {
        mRemoteFileSize = -1;
        openDataConnection();
        return;
    }
    if (!runDownloadSteps(line, code, [this] {
            if (checkResumedDownloadLength())
                succeedOnSession(kComplete);
        }))
        failUnknownStep();
}

void FTPSessionClass::ExecuteGetFileSteps(const QString &line, qint64 code)
{
    if (runSessionPrologue(line, code) || runStepOn("LOOP", line, code, 200, [this] { openDataConnection(); }))
        return;
    if (runDownloadSteps(line, code, [this] { nextNameOrQuit(kComplete, "LOOP", true); }))
        return;
    if (!runQuitStep(line, code))
        failUnknownStep();
}

bool FTPSessionClass::runDownloadSteps(const QString &line, qint64 code, const std::function<void()> &complete)
{
    const bool resumed = mOperation == FTPOperation::RestartGetSingleFile;
    if (runDataConnectionSteps(line, code, [this, resumed] {
            // Offsets count bytes: a resumed download is binary, whatever
            // type the session uses otherwise.
            NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + (resumed ? QStringLiteral("I") : FTPTransferType),
                        QStringLiteral("Change transfer type."));
        }))
        return true;
    if (runStepOn("TYPE", line, code, 200,
                  [this] { NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), kGetFile); }))
        return true;
    if (atStep("GETFILE")) {
        if (code != 200) {
            failReply(line);
            return true;
        }
        const QString name = GetNextFileName();
        // A download goes to a temporary file and a resumed one appends to
        // the partial file (whose length becomes RestartByteCount); when the
        // local file cannot be readied the operation has ended.
        if (!dataSocket()->PutFileName(name))
            return true;
        if (resumed)
            NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + name, kGetFile);
        else
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + name, kGetFile);
        return true;
    }
    if (atStep("SIZE")) {
        qint64 remote = 0;
        if (code != 213) {
            failReply(line);
        } else if (!sizeFromReply(line, &remote)) {
            EndFTPSession(QStringLiteral("Error: The server's reply to SIZE gives no file length: ") + line);
        } else if (RestartByteCount > remote) {
            // Appending would add the wrong bytes to a file that is no
            // partial copy of this one.
            EndFTPSession(QStringLiteral("Error: The local file %1 (%2 bytes) is longer than the server's (%3 bytes); "
                                         "it was not resumed.")
                              .arg(dataSocket()->GetFileName())
                              .arg(RestartByteCount)
                              .arg(remote));
        } else if (RestartByteCount == remote) {
            EndFTPSession(QStringLiteral("Error: Nothing to resume: the local file %1 is already as long as the "
                                         "server's (%2 bytes).")
                              .arg(dataSocket()->GetFileName())
                              .arg(remote));
        } else {
            mRemoteFileSize = remote;
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(RestartByteCount), kGetFile);
        }
        return true;
    }
    if (runStepOn("REST", line, code, 350, [this] {
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + dataSocket()->GetFileName(), kGetFile);
        }))
        return true;
    return runTransferEnd(line, code, {"RETR", "FILEEND", kGetFile}, complete);
}

bool FTPSessionClass::checkResumedDownloadLength()
{
    const QString name = dataSocket()->GetFileName();
    QString error;
    const QString path = FTPPaths::LocalPathForName(mLocalDirectory, name, FTPPaths::Access::Write, &error);
    if (path.isEmpty()) {
        EndFTPSession(QStringLiteral("Error writing local file: ") + name + QStringLiteral(". ") + error);
        return false;
    }
    const qint64 length = QFileInfo(path).size();
    if (length == mRemoteFileSize)
        return true;
    if (length > mRemoteFileSize) {
        // More came than the server's file lacked (a server that ignored
        // REST sends the whole file again): what came is taken off, and the
        // partial file is as it was before.
        QFile file(path);
        const QString undone = file.resize(RestartByteCount)
                                   ? QStringLiteral("the bytes received were taken off again.")
                                   : QStringLiteral("the bytes received could not be taken off: ") + file.errorString();
        EndFTPSession(QStringLiteral("Error while receiving the file: %1 came to %2 bytes, but the server's file "
                                     "holds %3; ")
                          .arg(name)
                          .arg(length)
                          .arg(mRemoteFileSize)
                      + undone);
        return false;
    }
    EndFTPSession(QStringLiteral("Error while receiving the file: %1 holds %2 of the server's %3 bytes; resume it "
                                 "again for the rest.")
                      .arg(name)
                      .arg(length)
                      .arg(mRemoteFileSize));
    return false;
}
