#pragma once

#include <QString>
#include <QStringList>

// The work lists of the file operations. A caller queues the names of the
// files the next download, upload, delete or rename works through; the
// operation takes them out one at a time, the name queued last first. A
// name an operation did not take (it ended early) stays queued.
//
// The names are the caller's, stored as given; an operation checks them all
// with CheckFileNames before it sends anything, so that no queued name can
// reach outside the folder it is joined to.
class FTPFileNameList
{
public:
    // Bare file names, in the order they were queued.
    QStringList Files;
    // Local file paths queued with AddFile; "" stands for "no file".
    QStringList FileFolderItems;

    void AddFileName(const QString &name);
    // Removes the last name and returns it; "" when none is queued (see
    // GetFileCount to tell that from a queued empty name).
    QString GetNextFileName();
    // The index of the last name: -1 when none is queued, 0 for one.
    qsizetype GetFileCount() const;
    // Removes the first entry equal to name, compared exactly ("B" is not
    // "b": they are two files on the servers this program meets).
    void DeleteFileName(const QString &name);

    void AddFile(const QString &path);
    // Removes the last path and returns it; "" when none is queued.
    QString GetNextFolderItem();

    // True when every queued name can be used as one path component here
    // and on the server; otherwise false with *errorText naming the first
    // that cannot.
    bool CheckFileNames(QString *errorText) const;

    bool operator==(const FTPFileNameList &other) const
    {
        return Files == other.Files && FileFolderItems == other.FileFolderItems;
    }
};
