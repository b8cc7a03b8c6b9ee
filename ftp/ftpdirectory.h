#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One remote folder of a tree that a recursive download or delete walks.
// The walk knows the server's tree only from LIST replies: the session keeps
// one node per folder met and not yet finished in a flat list (its DirList),
// finds a node by its path and fills it from the folder's listing with
// ParseDirectoryList.
//
// Names are compared exactly: on the servers this program meets "A" and "a"
// are two files, and a walk that confused them would fetch or delete one of
// them twice and the other never.
class FTPDirectoryClass
{
public:
    // The folder's remote path, as the server reports it after a CWD into
    // it: the parent's path, one "/", the listed name.
    QString Name;
    // The Name of the node whose listing produced this one; empty for the top.
    QString ParentDirectory;
    // Bare names of the folder's plain files, in listing order.
    QStringList Files;
    // Full paths of the subfolders, formed like Name, in listing order.
    QStringList SubDirectories;
    // Bare names of the symbolic links in the folder. They are kept apart
    // from files and folders: a download never follows one, a delete removes
    // the link itself.
    QStringList Links;
    // Bare names of devices, pipes and sockets: nothing a transfer can use;
    // kept so that the walk can say what it left out.
    QStringList Others;
    // The index in SubDirectories that GetNextSubDirectoryName hands out
    // next, walking from the last entry to the first; -1 when none is left.
    qsizetype CurrentSubDirectory = -1;

    FTPDirectoryClass() = default;
    FTPDirectoryClass(const QString &name, const QString &parent);

    void AddFile(const QString &name);
    // Removes the first entry equal to name; nothing when there is none.
    void DeleteFile(const QString &name);
    // The last file name, left in the list; "" when there is none.
    QString GetNextFileName() const;
    // Removes the last file name and returns it; "" when there is none. The
    // walk takes a file this way, so that the name fetched and the name
    // removed are always the same entry.
    QString TakeNextFileName();
    // The index of the last file name: -1 for none, 0 for one.
    qsizetype GetFileCount() const;

    // Appends a subfolder path and moves the cursor onto it.
    void AddSubDirectory(const QString &path);
    // The index of the last subfolder: -1 for none.
    qsizetype GetSubDirectoryCount() const;
    // The subfolder at the cursor, then the cursor moves one back; "" once
    // the cursor has passed the first entry.
    QString GetNextSubDirectoryName();
    // The subfolder at the cursor without moving it; "" when none is left.
    QString GetCurrentSubDirectoryName() const;
    // Removes the first entry equal to path; the cursor keeps its index. The
    // walks remove only entries already handed out, which lie above the
    // cursor, so it still names the next one to hand out. (A cursor left
    // past the end reads as the last entry.)
    void DeleteSubDirectory(const QString &path);

    void AddLink(const QString &name);
    // Removes the last link name and returns it; "" when there is none.
    QString TakeNextLinkName();

    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }

    bool operator==(const FTPDirectoryClass &other) const;
    bool operator!=(const FTPDirectoryClass &other) const { return !(*this == other); }

    // The index of the first node of dirList whose Name equals name exactly,
    // -1 when there is none: a walk that finds no node must stop, not guess.
    static qsizetype GetCurrentDirectoryIndex(const QList<FTPDirectoryClass> &dirList, const QString &name);

    // Adds the listing of the folder currentWorkingDirectory to the node at
    // currentDirectoryIndex: plain files to its Files, links to its Links,
    // devices and pipes to its Others, and every subfolder (but "." and "..")
    // to its SubDirectories and as a new node at the end of dirList. An
    // entry the listing names twice is added once, as the kind it names
    // first, also when the second time names it as another kind.
    //
    // All or nothing: when the listing cannot be used, dirList is left as it
    // was, *errorText says why and the result is false. It cannot be used
    // when the index names no node, the working directory is not an absolute
    // path, an entry has a name that cannot be a single path component
    // (empty, ".", "..", holding "/", "\", NUL or a control character: a
    // server could otherwise steer a walk out of its folder), a line that
    // looks like an entry cannot be read (skipping it would make a partial
    // copy or delete look complete), or no line at all could be read
    // (a layout this program does not know). "total" lines, blank lines and
    // remarks between entries are skipped.
    static bool ParseDirectoryList(QList<FTPDirectoryClass> &dirList, qsizetype currentDirectoryIndex,
                                   const QString &currentWorkingDirectory, const QString &listing,
                                   QString *errorText);
};
