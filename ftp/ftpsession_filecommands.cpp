// Deleting and renaming server files, one on an open session or every
// queued one in a session of its own. They work on the control connection
// alone: no data connection is opened for them.

#include "ftp/ftpsessionclass.h"

namespace {

const QString kDeleted = QStringLiteral("File has been deleted.");
const QString kRenamed = QStringLiteral("File Rename Complete.");

} // namespace

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START"))
        sendTransferType();
    else if (!runDeleteSteps(line, code, [this] { succeedOnSession(kDeleted); }))
        failUnknownStep();
}

void FTPSessionClass::ExecuteDeleteFileSteps(const QString &line, qint64 code)
{
    if (runSessionPrologue(line, code) || runStepOn("LOOP", line, code, 200, [this] { sendTransferType(); })
        || runDeleteSteps(line, code, [this] { nextNameOrQuit(kDeleted, "LOOP", false); }) || runQuitStep(line, code))
        return;
    failUnknownStep();
}

bool FTPSessionClass::runDeleteSteps(const QString &line, qint64 code, const std::function<void()> &complete)
{
    return runStepOn("TYPE", line, code, 200,
                     [this] {
                         NextFTPStep(QStringLiteral("DELETEFILE"), QStringLiteral("NOOP"),
                                     QStringLiteral("Deleting file..."));
                     })
        || runStepOn("DELETEFILE", line, code, 200,
                     [this] {
                         const QString name = GetNextFileName();
                         NextFTPStep(QStringLiteral("DELE"), QStringLiteral("DELE ") + name,
                                     QStringLiteral("Deleting ") + name);
                     })
        || runStepOn("DELE", line, code, 250, complete);
}

void FTPSessionClass::ExecuteRenameSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START"))
        NextFTPStep(QStringLiteral("FROM"), QStringLiteral("NOOP"), QString());
    else if (!runRenameSteps(line, code, [this] { succeedOnSession(kRenamed); }))
        failUnknownStep();
}

void FTPSessionClass::ExecuteRenameFileSteps(const QString &line, qint64 code)
{
    if (runSessionPrologue(line, code) || runStepOn("LOOP", line, code, 200, [this] { sendTransferType(); })
        || runStepOn("TYPE", line, code, 200,
                     [this] {
                         NextFTPStep(QStringLiteral("FROM"), QStringLiteral("NOOP"), QStringLiteral("Renaming file."));
                     })
        || runRenameSteps(line, code, [this] { nextNameOrQuit(kRenamed, "LOOP", false); }) || runQuitStep(line, code))
        return;
    failUnknownStep();
}

bool FTPSessionClass::runRenameSteps(const QString &line, qint64 code, const std::function<void()> &complete)
{
    if (runStepOn("FROM", line, code, 200, [this] {
            // The present name was queued last, its new name just before it.
            const QString present = GetNextFileName();
            NextFTPStep(QStringLiteral("TO"), QStringLiteral("RNFR ") + present,
                        QStringLiteral("Renaming file.") + present);
        }))
        return true;
    if (atStep("TO")) {
        // The pair leaves the queue together, also when RNFR is refused, so
        // that what stays queued is still in pairs.
        const QString newName = GetNextFileName();
        runStepOn("TO", line, code, 350, [this, newName] {
            NextFTPStep(QStringLiteral("DONE"), QStringLiteral("RNTO ") + newName, QStringLiteral(" to: ") + newName);
        });
        return true;
    }
    return runStepOn("DONE", line, code, 250, complete);
}
