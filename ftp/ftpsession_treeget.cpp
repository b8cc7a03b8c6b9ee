// The recursive download: lists each remote folder, fetches its files one
// data connection each, and walks its subfolders depth first, making the
// same folders inside the local folder.

#include "ftp/ftpsession_tree.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

#include <QFileInfo>

namespace {

const QString kTransferred = QStringLiteral("Directory Transfer Complete.");

} // namespace

const FTPSessionClass::DataConnectionSteps &FTPSessionClass::Tree::nextSubSteps()
{
    static const DataConnectionSteps steps{"NEXTSUBPASV", "NEXTSUBNOTPASV", "NEXTSUBPORT",
                                           QStringLiteral("Handle Subdirectory Passive Mode"),
                                           QStringLiteral("Handle Subdirectory Set data port to: ")};
    return steps;
}

void FTPSessionClass::Tree::runGetDir(const QString &line, qint64 code)
{
    if (runListingSteps(line, code))
        return;
    if (s.atStep("GETFILELOOP")) {
        if (code == 200)
            getNextFile();
        else
            s.failReply(line);
        return;
    }
    if (s.atStep("NEXTTYPE")) {
        if (code == 200)
            openConnection(nextSteps());
        else
            s.failReply(line);
        return;
    }
    if (s.runDataConnectionSteps(line, code, [this] { retrieveFile(); }, nextSteps()))
        return;
    const auto fileDone = [this] {
        const qsizetype index = s.CurrentDirectoryIndex;
        if (index >= 0 && index < s.DirList.size() && s.DirList.at(index).GetFileCount() >= 0)
            s.NextFTPStep(QStringLiteral("GETFILELOOP"), QStringLiteral("NOOP"), QStringLiteral("Next file"));
        else
            s.NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), QStringLiteral("Next subdirectory."));
    };
    if (s.runTransferEnd(line, code, {"GETFILE", "FILEEND", QStringLiteral("Get file ")}, fileDone))
        return;
    if (s.atStep("NEXTSUBDIR")) {
        if (code == 200)
            getNextSubfolder();
        else
            s.failReply(line);
        return;
    }
    if (runSubfolderSteps(line, code, nextSubSteps(), QStringLiteral("Handle Subdirectory ")))
        return;
    if (s.atStep("PARENT")) {
        getParentReached(line, code);
        return;
    }
    if (runParentPwdStep(line, code, QStringLiteral("Handle parent directory Next subdirectory.")))
        return;
    s.failUnknownStep();
}

bool FTPSessionClass::Tree::makeLocalTop()
{
    const QString given = s.GetLocalDirectoryPathName();
    mLocalRoot = given.isEmpty() ? QString() : QFileInfo(given).canonicalFilePath();
    if (mLocalRoot.isEmpty() || !QFileInfo(mLocalRoot).isDir()) {
        fail(QStringLiteral("Error: The local folder %1 does not exist.").arg(FTPPaths::PrintableName(given)));
        return false;
    }
    // The copy is a folder named like the remote top; the server's root
    // has no name, so its contents land in the local folder itself.
    if (mTop == QLatin1String("/")) {
        mLocalTop = mLocalRoot;
        return true;
    }
    QString error;
    mLocalTop = FTPPaths::MakeLocalFolder(mLocalRoot, FTPPaths::GetFileFromPath(mTop), &error);
    if (mLocalTop.isEmpty()) {
        fail(QStringLiteral("Error: ") + error);
        return false;
    }
    return true;
}

QString FTPSessionClass::Tree::localFolderFor(const QString &remoteFolder)
{
    if (!checkRemotePath(remoteFolder))
        return QString();
    // The remote path below the top, component by component (each one a
    // name the listing checked), below the local copy of the top.
    const qsizetype topDepth = mTop.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
    const QStringList parts = remoteFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = mLocalTop;
    for (qsizetype i = topDepth; i < parts.size(); ++i)
        path = FTPPaths::JoinPath(path, parts.at(i));
    if (!FTPPaths::IsLocalPathInside(mLocalRoot, path)) {
        fail(QStringLiteral("Error: The local folder %1 leads outside the folder %2; nothing more is written.")
                 .arg(FTPPaths::PrintableName(path), FTPPaths::PrintableName(mLocalRoot)));
        return QString();
    }
    return path;
}

void FTPSessionClass::Tree::reportLeftOut()
{
    const FTPDirectoryClass &node = s.DirList.at(s.CurrentDirectoryIndex);
    for (const QString &link : node.Links)
        report(QStringLiteral("Not fetched: %1 is a symbolic link, which is not followed.")
                   .arg(FTPPaths::PrintableName(FTPPaths::JoinPath(s.CurrentWorkingDirectory, link))));
    for (const QString &other : node.Others)
        report(QStringLiteral("Not fetched: %1 is a device, pipe or socket, not a file.")
                   .arg(FTPPaths::PrintableName(FTPPaths::JoinPath(s.CurrentWorkingDirectory, other))));
}

void FTPSessionClass::Tree::getNextFile()
{
    const qsizetype index = currentNode();
    if (index < 0)
        return;
    // Taken off the node here, so the name fetched and the name removed
    // are one entry even when another differs only in letter case.
    const QString name = s.DirList[index].TakeNextFileName();
    if (name.isEmpty()) {
        s.NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), QStringLiteral("Next subdirectory."));
        return;
    }
    const QString remote = FTPPaths::JoinPath(s.CurrentWorkingDirectory, name);
    if (!checkRemotePath(remote))
        return;
    const QString folder = localFolderFor(s.CurrentWorkingDirectory);
    if (folder.isEmpty())
        return;
    QString error;
    const QString local = FTPPaths::LocalPathForName(folder, name, FTPPaths::Access::Write, &error);
    if (local.isEmpty()) {
        fail(QStringLiteral("Error writing local file: ") + name + QStringLiteral(". ") + error);
        return;
    }
    mFileName = name;
    mRemotePath = remote;
    mLocalPath = local;
    s.NextFTPStep(QStringLiteral("NEXTTYPE"), QStringLiteral("TYPE ") + s.FTPTransferType,
                  QStringLiteral("Handle File Loop Change transfer type."));
}

void FTPSessionClass::Tree::retrieveFile()
{
    // The file is written beside its final name and renamed into place
    // only once the whole of it has arrived.
    QString error;
    if (!s.mDataSocket || !s.mDataSocket->prepareDownload(mFileName, mLocalPath, &error)) {
        fail(error.isEmpty() ? QStringLiteral("Connection Lost.") : error);
        return;
    }
    s.NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("RETR ") + mRemotePath,
                  QStringLiteral("Get file ") + mRemotePath);
}

void FTPSessionClass::Tree::getNextSubfolder()
{
    const qsizetype index = currentNode();
    if (index < 0)
        return;
    const QString sub = s.DirList[index].GetNextSubDirectoryName();
    if (sub.isEmpty()) {
        if (s.CurrentWorkingDirectory == mTop) {
            // The top is done, and the walk stays in it: a CDUP out of it
            // could be refused (at the server's root) after all the work.
            s.DirList.removeAt(index);
            finish(kTransferred);
            return;
        }
        s.NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"),
                      QStringLiteral("Handle Subdirectory Handle parent directory "));
        return;
    }
    const QString parentFolder = localFolderFor(s.CurrentWorkingDirectory);
    if (parentFolder.isEmpty() || !checkSubfolder(sub))
        return;
    QString error;
    const QString made = FTPPaths::MakeLocalFolder(parentFolder, FTPPaths::GetFileFromPath(sub), &error);
    if (made.isEmpty()) {
        fail(QStringLiteral("Error: ") + error);
        return;
    }
    openConnection(nextSubSteps());
}

void FTPSessionClass::Tree::getParentReached(const QString &line, qint64 code)
{
    // The PWD reply must name the parent of the folder just left.
    if (!dropFinishedFolder(line, code, &mExpected))
        return;
    s.NextFTPStep(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"),
                  QStringLiteral("Handle parent directory Get working directory for "));
}
