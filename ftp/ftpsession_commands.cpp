// Operations that send one command on an open session and report how the
// server answered: folders (CWD, CDUP, PWD, MKD, RMD), permissions (SITE
// CHMOD), ABOR, SITE, a free command, and the server's status and system.
// None of them needs a data connection.

#include "ftp/ftpsessionclass.h"

namespace {

// Codes 100 to 199 say the server has begun but not finished. The machines that pass them wait at
// the same step for the final reply.
bool isPreliminary(qint64 code)
{
    return code >= 100 && code < 200;
}

} // namespace

// Starts reading after the first quote. A pair of quotes adds one quote, and a lone quote closes
// the name. Example: 257 "/a""b" created gives /a"b with found true. A reply of "" gives an empty
// folder with found true. That is why the caller checks found and not the text.
QString FTPSessionClass::folderFromReply(const QString &line, bool *found)
{
    // RFC 959: the folder between the first two double quotes, a doubled
    // quote inside standing for one.
    *found = false;
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    QString folder;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char('"')) {
            folder += line.at(i);
            continue;
        }
        // The second quote of a pair is skipped here, so the loop never sees it as the closing
        // quote.
        if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
            folder += QLatin1Char('"');
            ++i;
            continue;
        }
        *found = true;
        return folder;
    }
    // Reached only when no closing quote came. Any text collected so far is dropped and found
    // stays false.
    return QString();
}

// Like the other starters below, this only queues the operation. True means it was accepted. The
// outcome comes later through the machine and the session's ending.
bool FTPSessionClass::ChangeDir()
{
    return startOperation(FTPOperation::ChangeDir);
}

bool FTPSessionClass::ChmodSingleFile()
{
    return startOperation(FTPOperation::ChmodSingleFile);
}

bool FTPSessionClass::GetWorkingDir()
{
    return startOperation(FTPOperation::GetWorkingDir);
}

bool FTPSessionClass::MakeDir()
{
    return startOperation(FTPOperation::MakeDir);
}

bool FTPSessionClass::RemoveDir()
{
    return startOperation(FTPOperation::RemoveDir);
}

bool FTPSessionClass::ParentDir()
{
    return startOperation(FTPOperation::ParentDir);
}

bool FTPSessionClass::AbortTransfer()
{
    return startOperation(FTPOperation::AbortTransfer);
}

bool FTPSessionClass::SITECommand(const QString &command)
{
    return startOperation(FTPOperation::SITECommand, command);
}

bool FTPSessionClass::DirectCommand(const QString &command)
{
    return startOperation(FTPOperation::DirectCommand, command);
}

bool FTPSessionClass::GetStatus()
{
    return startOperation(FTPOperation::GetStatus);
}

bool FTPSessionClass::GetSystemInfo()
{
    return startOperation(FTPOperation::GetSystemInfo);
}

// At START this sends the command and moves to its step. Each final reply at that step is judged.
// Wait leaves the step as it is, so the next reply is judged again. Any other step ends the
// operation as an unknown step.
void FTPSessionClass::runSingleCommand(const QString &line, qint64 code, const SingleCommand &command)
{
    if (atStep("START")) {
        NextFTPStep(QString::fromLatin1(command.step), command.command, command.statusText);
        return;
    }
    // A machine reached at a step it does not own means the step state is out of line with the
    // operation.
    if (!atStep(command.step)) {
        failUnknownStep();
        return;
    }
    switch (command.judge(code)) {
    case Verdict::Accept:
        succeedOnSession(command.successText);
        break;
    case Verdict::Wait:
        break;
    case Verdict::Refuse:
        failReply(line);
        break;
    }
}

// Anything not listed refuses, including a preliminary 1xx. Machines that must pass those test
// isPreliminary before calling this.
FTPSessionClass::Verdict FTPSessionClass::acceptOnly(qint64 code, std::initializer_list<qint64> accepted)
{
    for (qint64 good : accepted) {
        if (code == good)
            return Verdict::Accept;
    }
    return Verdict::Refuse;
}

// The folder is read again on every reply, but only the START call sends it.
void FTPSessionClass::ExecuteChangeDirSteps(const QString &line, qint64 code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingleCommand(line, code,
                     {"CWD", QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder,
                      [](qint64 reply) { return acceptOnly(reply, {250}); },
                      QStringLiteral("Directory Change Complete.")});
}

void FTPSessionClass::ExecuteMakeDirSteps(const QString &line, qint64 code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingleCommand(line, code,
                     {"MKD", QStringLiteral("MKD ") + folder, QStringLiteral("Create directory: ") + folder,
                      [](qint64 reply) { return acceptOnly(reply, {257}); }, QStringLiteral("Directory Created.")});
}

void FTPSessionClass::ExecuteRemoveDirSteps(const QString &line, qint64 code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingleCommand(line, code,
                     {"RMD", QStringLiteral("RMD ") + folder, QStringLiteral("Delete: ") + folder,
                      [](qint64 reply) { return acceptOnly(reply, {250}); },
                      QStringLiteral("Empty Directory Removed.")});
}

void FTPSessionClass::ExecuteParentDirSteps(const QString &line, qint64 code)
{
    // RFC 959 answers CDUP with 200; many servers say 250 as for CWD.
    runSingleCommand(line, code,
                     {"CDUP", QStringLiteral("CDUP"), QStringLiteral("Changing to parent directory."),
                      [](qint64 reply) { return acceptOnly(reply, {200, 250}); },
                      QStringLiteral("Directory Change Complete.")});
}

// Example: 426 then 226 waits on the 426 and accepts on the 226. A 250 left over from the command
// the abort took over also waits. A 5xx refuses.
void FTPSessionClass::ExecuteAbortTransferSteps(const QString &line, qint64 code)
{
    // 225 and 226 say the abort went through, with or without a transfer
    // to stop. Before them may come the 426 of a transfer cut off, or the
    // late success of the command the abort took over: both are passed.
    runSingleCommand(line, code,
                     {"ABORT", QStringLiteral("ABOR"), QStringLiteral("Aborting File Transfer"),
                      [](qint64 reply) {
                          if (reply == 225 || reply == 226)
                              return Verdict::Accept;
                          if (reply == 426 || isPreliminary(reply) || (reply >= 200 && reply < 300))
                              return Verdict::Wait;
                          return Verdict::Refuse;
                      },
                      QStringLiteral("Transfer Aborted")});
}

void FTPSessionClass::ExecuteSITESteps(const QString &line, qint64 code)
{
    runSingleCommand(line, code,
                     {"DONE", QStringLiteral("SITE ") + mDirectCommand, mDirectCommand,
                      [](qint64 reply) { return acceptOnly(reply, {200}); },
                      QStringLiteral("FTP SITE command complete")});
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString &line, qint64 code)
{
    // Checked only at START. Later replies go straight to the judge.
    if (atStep("START") && mDirectCommand.trimmed().isEmpty()) {
        // Nothing would be sent and no reply would ever come.
        EndFTPSession(QStringLiteral("Error: No command was given."));
        return;
    }
    // Any 2xx succeeds. A preliminary 1xx refuses here, because no Wait verdict is given.
    runSingleCommand(line, code,
                     {"DONE", mDirectCommand, maskCommand(mDirectCommand),
                      [](qint64 reply) { return reply >= 200 && reply < 300 ? Verdict::Accept : Verdict::Refuse; },
                      QStringLiteral("FTP Direct Command complete")});
}

// Only 211 succeeds. Other 2xx status codes such as 212 or 213 end the operation as refused.
void FTPSessionClass::ExecuteStatusSteps(const QString &line, qint64 code)
{
    // The status comes on the control connection; no data connection is
    // opened for it.
    runSingleCommand(line, code,
                     {"STATUS", QStringLiteral("STAT"), QStringLiteral("Get System Status"),
                      [](qint64 reply) { return isPreliminary(reply) ? Verdict::Wait : acceptOnly(reply, {211}); },
                      QStringLiteral("System information received.")});
}

void FTPSessionClass::ExecuteSystemInfoSteps(const QString &line, qint64 code)
{
    runSingleCommand(line, code,
                     {"SYSTEM", QStringLiteral("SYST"), QStringLiteral("Get system information."),
                      [](qint64 reply) { return isPreliminary(reply) ? Verdict::Wait : acceptOnly(reply, {215}); },
                      QStringLiteral("System information received.")});
}

// START is handled here rather than by runSingleCommand because the command text needs the next
// queued name.
void FTPSessionClass::ExecuteChmodSingleFileSteps(const QString &line, qint64 code)
{
    if (atStep("START")) {
        // The name is taken off the queue once, when the command is sent.
        const QString name = GetNextFileName();
        NextFTPStep(QStringLiteral("DONE"), QStringLiteral("SITE CHMOD ") + ChmodMask + QLatin1Char(' ') + name,
                    QStringLiteral("Change Mode of: ") + name + QStringLiteral(" to: ") + ChmodMask);
        return;
    }
    // The empty command and status text are never used, because START has already returned above.
    runSingleCommand(line, code,
                     {"DONE", QString(), QString(), [](qint64 reply) { return acceptOnly(reply, {200}); },
                      QStringLiteral("Chmod Command Complete.")});
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString &line, qint64 code)
{
    // The folder is stored before the 257 is judged as success. A 257 without a quoted folder
    // still succeeds but leaves CurrentWorkingDirectory as it was.
    if (atStep("PWD") && code == 257) {
        bool found = false;
        const QString folder = folderFromReply(line, &found);
        if (found)
            CurrentWorkingDirectory = folder;
    }
    runSingleCommand(line, code,
                     {"PWD", QStringLiteral("PWD"), QStringLiteral("Get working directory for "),
                      [](qint64 reply) { return acceptOnly(reply, {257}); },
                      QStringLiteral("The working directory has been transferred.")});
}
