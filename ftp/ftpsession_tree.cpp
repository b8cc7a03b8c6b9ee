// The recursive tree operations: their entries and machines, and the steps
// the three walks share (log-on of a session of their own, the top folder
// and the working-folder checks, listings, the end).

#include "ftp/ftpsession_tree.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

#include <QFileInfo>

#include <algorithm>

// --- entries

bool FTPSessionClass::GetDir()
{
    // GetDir starts the immediate variant, which fullSession() does not count as a session of its
    // own. StartGetDir's operation is one of the three that does, so it logs on and ends with
    // QUIT.
    return startOperation(FTPOperation::GetDirImmediate);
}

bool FTPSessionClass::StartGetDir()
{
    return startOperation(FTPOperation::GetDir);
}

bool FTPSessionClass::DeleteDir()
{
    return startOperation(FTPOperation::DeleteDirImmediate);
}

bool FTPSessionClass::StartDeleteDir()
{
    return startOperation(FTPOperation::DeleteDir);
}

bool FTPSessionClass::PutDir()
{
    return startOperation(FTPOperation::PutDirImmediate);
}

bool FTPSessionClass::StartPutDir()
{
    return startOperation(FTPOperation::PutDir);
}

const FTPLocalTreeList &FTPSessionClass::LocalTreeList() const
{
    static const FTPLocalTreeList none;
    // Before any tree operation has made mTree, callers get an empty static list rather than a
    // reference into a null object.
    return mTree ? mTree->localTree() : none;
}

QString FTPSessionClass::GetFileFromPath(const QString &path) const
{
    return FTPPaths::GetFileFromPath(path);
}

QString FTPSessionClass::UpOneLocalDirectory(const QString &path) const
{
    return FTPPaths::UpOneLocalDirectory(path);
}

FTPSessionClass::Tree &FTPSessionClass::tree()
{
    // The Tree is made on first use and kept, so its walk state outlives each operation until
    // begin() clears it for the next one.
    if (!mTree)
        mTree = std::make_shared<Tree>(*this);
    return *mTree;
}

// True when the tree operation may start. Otherwise the refused operation is recorded in
// mOperation and ended with the problem text before anything is sent, and the caller gets false.
bool FTPSessionClass::acceptTreeStart(FTPOperation operation)
{
    const QString problem = tree().startProblem(operation);
    if (problem.isEmpty())
        return true;
    mOperation = operation;
    EndFTPSession(problem);
    return false;
}

// --- machines

void FTPSessionClass::ExecuteGetDirSteps(const QString &line, qint64 code)
{
    // Both download machines share runGetDir; inside the walk the two differ only through
    // fullSession(), which reads s.mOperation.
    tree().runGetDir(line, code);
}

void FTPSessionClass::ExecuteGetDirImmediateSteps(const QString &line, qint64 code)
{
    tree().runGetDir(line, code);
}

void FTPSessionClass::ExecuteDeleteDirSteps(const QString &line, qint64 code)
{
    tree().runDeleteDir(line, code);
}

void FTPSessionClass::ExecuteDeleteDirImmediateSteps(const QString &line, qint64 code)
{
    tree().runDeleteDir(line, code);
}

void FTPSessionClass::ExecutePutDirSteps(const QString &line, qint64 code)
{
    tree().runPutDir(line, code);
}

void FTPSessionClass::ExecutePutDirImmediateSteps(const QString &line, qint64 code)
{
    tree().runPutDir(line, code);
}

// --- shared steps

QString FTPSessionClass::Tree::startProblem(FTPOperation operation)
{
    QString problem;
    switch (operation) {
    case FTPOperation::DeleteDir:
    case FTPOperation::DeleteDirImmediate:
        // DeleteDirectory is set before it is checked, so it holds the given path even when the
        // operation is refused.
        s.DeleteDirectory = s.GetServerDirectoryPathName();
        // Checked before connecting: "/", "" or a relative path would leave
        // it to the server which folder goes.
        problem = FTPPaths::DeleteTopProblem(s.DeleteDirectory);
        if (!problem.isEmpty())
            problem = QStringLiteral("Error: ") + problem + QStringLiteral(" Nothing was deleted.");
        break;
    case FTPOperation::GetDir:
    case FTPOperation::GetDirImmediate: {
        const QString local = s.GetLocalDirectoryPathName();
        if (s.GetServerDirectoryPathName().isEmpty())
            problem = QStringLiteral("Error: No remote folder to download was given.");
        else if (local.isEmpty() || !QFileInfo(local).isDir())
            problem = QStringLiteral("Error: The local folder %1 does not exist.").arg(FTPPaths::PrintableName(local));
        break;
    }
    // Uploads have nothing to check here, but the break still lets a session of its own get fresh
    // walk state below.
    case FTPOperation::PutDir:
    case FTPOperation::PutDirImmediate:
        break;
    default:
        // Operations that are not tree walks pass with "" and leave the walk state untouched.
        return QString();
    }
    // Only a session of its own is reset here, before it connects; an open session is reset at its
    // START step in runListingSteps.
    if (problem.isEmpty() && fullSession(operation))
        begin(operation);
    return problem;
}

bool FTPSessionClass::Tree::fullSession(FTPOperation operation)
{
    return operation == FTPOperation::GetDir || operation == FTPOperation::DeleteDir
        || operation == FTPOperation::PutDir;
}

bool FTPSessionClass::Tree::fullSession() const
{
    return fullSession(s.mOperation);
}

bool FTPSessionClass::Tree::deleting() const
{
    return s.mOperation == FTPOperation::DeleteDir || s.mOperation == FTPOperation::DeleteDirImmediate;
}

void FTPSessionClass::Tree::begin(FTPOperation operation)
{
    mTop.clear();
    mExpected.clear();
    mLocalRoot.clear();
    mLocalTop.clear();
    mFileName.clear();
    mRemotePath.clear();
    mLocalPath.clear();
    mFirstConnection = true;
    mMadeFolder = false;
    mMadeTop = false;
    // Uploads leave DirList alone and walk mLocalTree from entry 0, with mLastEntry at -1 until an
    // entry has been walked.
    if (operation == FTPOperation::PutDir || operation == FTPOperation::PutDirImmediate) {
        mLocalTree = FTPLocalTreeList();
        mEntry = 0;
        mLastEntry = -1;
        return;
    }
    // The tree is filled from the listings, its top node from the first
    // PWD reply.
    s.DirList.clear();
    // No node yet: nameTop sets index 0 once the first PWD reply names the top.
    s.CurrentDirectoryIndex = -1;
}

bool FTPSessionClass::Tree::runLogOn(const QString &line, qint64 code)
{
    // A 230 to USER or PASS means the log-on is done, so afterLogOn picks the next step; every
    // other reply goes to runLogonSteps.
    if (code == 230 && (s.atStep("USER") || s.atStep("PASS"))) {
        afterLogOn();
        return true;
    }
    return s.runLogonSteps(line, code);
}

void FTPSessionClass::Tree::afterLogOn()
{
    // The upload in a session of its own skips "TYPE A" and goes straight to the server folder.
    // Downloads and deletes list in ASCII first.
    if (s.mOperation == FTPOperation::PutDir)
        changeToServerFolder();
    else
        s.NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
}

bool FTPSessionClass::Tree::runListingSteps(const QString &line, qint64 code)
{
    if (fullSession()) {
        // In a session of its own, the log-on, QUIT and TYPE replies come first. An open session
        // has none of these and begins at START instead.
        if (runLogOn(line, code) || s.runQuitStep(line, code))
            return true;
        if (s.atStep("TYPE")) {
            if (code == 200)
                openConnection(DataConnectionSteps());
            else
                s.failReply(line);
            return true;
        }
    } else if (s.atStep("START")) {
        begin(s.mOperation);
        openConnection(DataConnectionSteps());
        return true;
    }
    // Once the first data connection is set up, changeToTop continues with CWD to the given server
    // folder.
    if (s.runDataConnectionSteps(line, code, [this] { changeToTop(); }))
        return true;
    if (s.atStep("CWD")) {
        if (code == 250)
            s.NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            s.failReply(line);
        return true;
    }
    if (s.atStep("PWD")) {
        QString folder;
        if (!readWorkingFolder(line, code, &folder))
            return true;
        // The first PWD (mTop still empty) names the top; every later one must match mExpected.
        // Either check that fails has already ended the operation, so the line still counts as
        // handled.
        if (mTop.isEmpty() ? !acceptTop(folder) : !arrivedAt(folder))
            return true;
        s.mDataSocket->SetFileList();
        s.NextFTPStep(QStringLiteral("LIST"), QStringLiteral("LIST -a"),
                      QStringLiteral("Get full directory list for ") + s.CurrentWorkingDirectory);
        return true;
    }
    // Runs when the LIST transfer has ended. The delete goes on to its DELETEFILELOOP; the
    // download first reports what it leaves out, then goes to GETFILELOOP.
    const auto listed = [this] {
        if (!readListing())
            return;
        if (deleting()) {
            s.NextFTPStep(QStringLiteral("DELETEFILELOOP"), QStringLiteral("NOOP"), QStringLiteral("NOOP"));
            return;
        }
        reportLeftOut();
        s.NextFTPStep(QStringLiteral("GETFILELOOP"), QStringLiteral("NOOP"), QStringLiteral("NOOP"));
    };
    return s.runTransferEnd(line, code, {"LIST", "LISTEND", QStringLiteral("NOOP")}, listed);
}

bool FTPSessionClass::Tree::runSubfolderSteps(const QString &line, qint64 code, const DataConnectionSteps &steps,
                                             const QString &statusPrefix)
{
    const auto enter = [this, statusPrefix] {
        s.NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + s.CurrentWorkingDirectory,
                      statusPrefix + QStringLiteral("Change directory to: ") + s.CurrentWorkingDirectory);
    };
    return s.runDataConnectionSteps(line, code, enter, steps);
}

bool FTPSessionClass::Tree::runParentPwdStep(const QString &line, qint64 code, const QString &status)
{
    if (!s.atStep("PARENTPWD"))
        return false;
    QString folder;
    // When either check fails, the operation has already ended; the line is still reported as
    // handled so no other step reads it.
    if (readWorkingFolder(line, code, &folder) && arrivedAt(folder))
        s.NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), status);
    return true;
}

void FTPSessionClass::Tree::finish(const QString &successText)
{
    if (fullSession())
        s.sendQuit(successText);
    else
        s.succeedOnSession(successText);
}

void FTPSessionClass::Tree::openConnection(const DataConnectionSteps &steps)
{
    // In active mode the first connection keeps the current port and each later one moves on. For
    // example, three connections call NextDataPort twice. Passive mode never changes the port.
    if (!s.PassiveMode && !mFirstConnection)
        s.NextDataPort();
    mFirstConnection = false;
    s.openDataConnection(steps);
}

void FTPSessionClass::Tree::changeToTop()
{
    const QString folder = s.GetServerDirectoryPathName();
    s.NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder);
}

const FTPSessionClass::DataConnectionSteps &FTPSessionClass::Tree::nextSteps()
{
    // The steps are static, so the returned reference stays valid for as long as callers keep it.
    static const DataConnectionSteps steps{"NEXTPASV", "NEXTNOTPASV", "NEXTPORT", QStringLiteral("Passive Mode"),
                                           QStringLiteral("Set data port to: ")};
    return steps;
}

// For example, "/pub//docs/" splits into "pub" and "docs" and becomes "/pub/docs"; "/" leaves no
// parts and stays "/"; "pub/docs" and "/pub/../etc" give "".
QString FTPSessionClass::Tree::treeForm(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool FTPSessionClass::Tree::readWorkingFolder(const QString &line, qint64 code, QString *folder)
{
    // Only a 257 reply names a folder. Any other code fails the operation with the reply line.
    if (code != 257) {
        s.failReply(line);
        return false;
    }
    bool found = false;
    const QString named = folderFromReply(line, &found);
    *folder = treeForm(named);
    // The test reads the name as the reply gave it, before treeForm. A name holding CR, LF or
    // another control character would otherwise be sent inside later CWD lines.
    const bool control = std::any_of(named.cbegin(), named.cend(),
                                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (!found || folder->isEmpty() || control) {
        fail(QStringLiteral("Error: The server's reply to PWD names no usable absolute folder: ") + line);
        return false;
    }
    return true;
}

bool FTPSessionClass::Tree::acceptTop(const QString &folder)
{
    // The delete only checks the top against the folder it was asked to delete. The download names
    // the top and then makes its local mirror.
    if (deleting())
        return acceptDeleteTop(folder);
    nameTop(folder);
    return makeLocalTop();
}

void FTPSessionClass::Tree::nameTop(const QString &folder)
{
    mTop = folder;
    mExpected = folder;
    s.DirList.clear();
    // The tree restarts with the top as its only node, which has no parent (""), at index 0.
    s.DirList.append(FTPDirectoryClass(folder, QString()));
    s.CurrentDirectoryIndex = 0;
    s.CurrentWorkingDirectory = folder;
}

qsizetype FTPSessionClass::Tree::currentNode()
{
    // The looked-up index is stored even when it is out of range; in that case the operation ends
    // and the caller gets -1.
    const qsizetype index = s.GetCurrentDirectoryIndex(s.CurrentWorkingDirectory);
    s.CurrentDirectoryIndex = index;
    if (index < 0 || index >= s.DirList.size()) {
        fail(QStringLiteral("Error: The folder %1 is not part of the tree being walked; the walk stops.")
                 .arg(FTPPaths::PrintableName(s.CurrentWorkingDirectory)));
        return -1;
    }
    return index;
}

bool FTPSessionClass::Tree::dropFinishedFolder(const QString &line, qint64 code, QString *parent)
{
    if (code != 250) {
        s.failReply(line);
        return false;
    }
    const qsizetype index = currentNode();
    if (index < 0)
        return false;
    *parent = s.DirList.at(index).ParentDirectory;
    s.DirList.removeAt(index);
    return true;
}

bool FTPSessionClass::Tree::arrivedAt(const QString &folder)
{
    // The comparison is exact, so a server that reports any other folder, even the parent, stops
    // the walk.
    if (folder != mExpected) {
        fail(QStringLiteral("Error: The server reports the working folder as %1 where %2 was expected; the walk stops.")
                 .arg(FTPPaths::PrintableName(folder), FTPPaths::PrintableName(mExpected)));
        return false;
    }
    s.CurrentWorkingDirectory = folder;
    return currentNode() >= 0;
}

bool FTPSessionClass::Tree::checkRemotePath(const QString &path)
{
    if (FTPPaths::IsRemotePathUnder(mTop, path))
        return true;
    fail(QStringLiteral("Error: The remote path %1 lies outside the folder %2; the walk stops.")
             .arg(FTPPaths::PrintableName(path), FTPPaths::PrintableName(mTop)));
    return false;
}

bool FTPSessionClass::Tree::checkSubfolder(const QString &path)
{
    if (!checkRemotePath(path))
        return false;
    QString why;
    // The top itself cannot be entered again as a subfolder, and the last component must pass
    // CheckName as one plain name.
    if (path == mTop || !FTPPaths::CheckName(FTPPaths::GetFileFromPath(path), &why)) {
        fail(QStringLiteral("Error: The remote folder %1 cannot be entered; the walk stops.")
                 .arg(FTPPaths::PrintableName(path)));
        return false;
    }
    const qsizetype index = s.GetCurrentDirectoryIndex(path);
    if (index < 0) {
        fail(QStringLiteral("Error: The folder %1 is not part of the tree being walked; the walk stops.")
                 .arg(FTPPaths::PrintableName(path)));
        return false;
    }
    // The walk state changes only after all three checks pass, so a refused subfolder leaves
    // CurrentWorkingDirectory where it was.
    s.CurrentWorkingDirectory = path;
    s.CurrentDirectoryIndex = index;
    mExpected = path;
    return true;
}

bool FTPSessionClass::Tree::readListing()
{
    // Only now, with the server's 226 and the data connection read to its
    // end, is the listing whole.
    s.CurrentDirectoryIndex = s.GetCurrentDirectoryIndex(s.CurrentWorkingDirectory);
    QString error;
    if (!s.mDataSocket || !s.mDataSocket->ParseDirectoryList(&error)) {
        // A missing data socket, or a parse failure that gives no text, is reported as "Connection
        // Lost."
        fail(error.isEmpty() ? QStringLiteral("Connection Lost.") : error);
        return false;
    }
    return true;
}

void FTPSessionClass::Tree::report(const QString &text)
{
    // The local shared_ptr copy keeps the status object alive for the call. Without one, the text
    // is dropped.
    if (std::shared_ptr<FTPStatusClass> status = s.FTPStatusInstance) {
        status->Session = &s;
        status->Status_FTP(text);
    }
}

void FTPSessionClass::Tree::fail(const QString &text)
{
    // Every Tree error goes through here, so any refusal ends the whole session with its text.
    s.EndFTPSession(text);
}
