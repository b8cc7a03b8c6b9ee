/*
 * Keeps two plain lists, the queued file names and the local paths, which an operation empties
 * from the end, so the name queued last is taken first; before anything is sent, CheckFileNames
 * runs every queued name through FTPPaths::CheckName.
 */
#include "ftp/ftpfilenamelist.h"

#include "ftp/ftppaths.h"

void FTPFileNameList::AddFileName(const QString &name)
{
    Files.append(name);
}

QString FTPFileNameList::GetNextFileName()
{
    return Files.isEmpty() ? QString() : Files.takeLast();
}

qsizetype FTPFileNameList::GetFileCount() const
{
    // With "a" and "b" queued this gives 1, the index of "b", which GetNextFileName takes next.
    return Files.size() - 1;
}

void FTPFileNameList::DeleteFileName(const QString &name)
{
    const qsizetype index = Files.indexOf(name);
    if (index >= 0)
        Files.removeAt(index);
}

void FTPFileNameList::AddFile(const QString &path)
{
    FileFolderItems.append(path);
}

QString FTPFileNameList::GetNextFolderItem()
{
    return FileFolderItems.isEmpty() ? QString() : FileFolderItems.takeLast();
}

bool FTPFileNameList::CheckFileNames(QString *errorText) const
{
    for (const QString &name : Files) {
        QString why;
        if (!FTPPaths::CheckName(name, &why)) {
            // errorText may be null: the check then only answers false, stopping at the first name
            // that fails.
            if (errorText)
                *errorText = QStringLiteral("The file name %1 cannot be used: %2. Nothing was sent.")
                                 .arg(FTPPaths::PrintableName(name), why);
            return false;
        }
    }
    return true;
}
