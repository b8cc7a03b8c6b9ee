// The recursive delete: changes into the folder to delete and makes sure the
// server is there, then lists each folder, deletes its files and links,
// empties and removes its subfolders depth first, and removes the folder
// itself last.

#include "ftp/ftpsession_tree.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

namespace {

const QString kDeleted = QStringLiteral("The directory has been deleted.");

} // namespace

void FTPSessionClass::Tree::runDeleteDir(const QString &line, qint64 code)
{
    if (runListingSteps(line, code))
        return;
    if (s.atStep("DELETEFILELOOP") || s.atStep("NEXTSUBDIR")) {
        if (code != 200)
            s.failReply(line);
        else if (s.atStep("DELETEFILELOOP"))
            deleteNextEntry();
        else
            deleteNextSubfolder();
        return;
    }
    if (s.atStep("DELETE")) {
        if (code == 250)
            s.NextFTPStep(QStringLiteral("DELETEFILELOOP"), QStringLiteral("NOOP"), QStringLiteral("Next file"));
        else
            s.failReply(line);
        return;
    }
    if (runSubfolderSteps(line, code, nextSteps(), QString()))
        return;
    if (s.atStep("PARENT")) {
        deleteParentReached(line, code);
        return;
    }
    if (s.atStep("REMOVESUBDIR")) {
        if (code == 250)
            s.NextFTPStep(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            s.failReply(line);
        return;
    }
    if (runParentPwdStep(line, code, QStringLiteral("Next subdirectory.")))
        return;
    if (s.atStep("REMOVETOPDIR")) {
        if (code == 250)
            finish(kDeleted);
        else
            s.failReply(line);
        return;
    }
    s.failUnknownStep();
}

bool FTPSessionClass::Tree::acceptDeleteTop(const QString &folder)
{
    // The walk changed into the folder to delete itself, whatever folder
    // the session was in; nothing is listed or deleted unless the server
    // now stands exactly there.
    if (folder != treeForm(s.DeleteDirectory) || !FTPPaths::DeleteTopProblem(folder).isEmpty()) {
        fail(QStringLiteral("Error: After changing to %1 the server reports the working folder as %2; "
                            "nothing was deleted.")
                 .arg(FTPPaths::PrintableName(s.DeleteDirectory), FTPPaths::PrintableName(folder)));
        return false;
    }
    nameTop(folder);
    return true;
}

void FTPSessionClass::Tree::deleteNextEntry()
{
    const qsizetype index = currentNode();
    if (index < 0)
        return;
    // Files, then links (DELE removes a link itself, never what it leads
    // to), then whatever else the folder holds. Each name is taken off its
    // node as it is sent.
    FTPDirectoryClass &node = s.DirList[index];
    QString name = node.TakeNextFileName();
    if (name.isEmpty())
        name = node.TakeNextLinkName();
    if (name.isEmpty() && !node.Others.isEmpty())
        name = node.Others.takeLast();
    if (name.isEmpty()) {
        s.NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), QStringLiteral("Next subdirectory."));
        return;
    }
    const QString path = FTPPaths::JoinPath(s.CurrentWorkingDirectory, name);
    if (checkRemotePath(path))
        s.NextFTPStep(QStringLiteral("DELETE"), QStringLiteral("DELE ") + path, QStringLiteral("Delete: ") + path);
}

void FTPSessionClass::Tree::deleteNextSubfolder()
{
    const qsizetype index = currentNode();
    if (index < 0)
        return;
    const QString sub = s.DirList[index].GetNextSubDirectoryName();
    if (sub.isEmpty()) {
        // The folder is empty now. Even the top is left with CDUP: its
        // RMD must come from outside it.
        s.NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"), QStringLiteral("Handle parent directory "));
        return;
    }
    if (checkSubfolder(sub))
        openConnection(nextSteps());
}

void FTPSessionClass::Tree::deleteParentReached(const QString &line, qint64 code)
{
    const QString child = s.CurrentWorkingDirectory;
    QString parent;
    if (!dropFinishedFolder(line, code, &parent))
        return;
    if (child == mTop) {
        s.NextFTPStep(QStringLiteral("REMOVETOPDIR"), QStringLiteral("RMD ") + child, QStringLiteral("Deleting ") + child);
        return;
    }
    const qsizetype parentIndex = s.GetCurrentDirectoryIndex(parent);
    if (parentIndex < 0 || !checkRemotePath(child)) {
        if (parentIndex < 0)
            fail(QStringLiteral("Error: The folder %1 is not part of the tree being walked; the walk stops.")
                     .arg(FTPPaths::PrintableName(parent)));
        return;
    }
    s.DirList[parentIndex].DeleteSubDirectory(child);
    s.CurrentDirectoryIndex = parentIndex;
    mExpected = parent;
    s.NextFTPStep(QStringLiteral("REMOVESUBDIR"), QStringLiteral("RMD ") + child, QStringLiteral("Deleting ") + child);
}
