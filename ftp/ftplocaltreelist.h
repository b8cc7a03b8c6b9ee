#pragma once

#include <QList>
#include <QString>

// The local folder tree a recursive upload sends, read whole before the
// upload sends its first command. The upload walks Entries in order: it
// enters (or makes) a remote folder at EnterFolder, stores a file at File
// and goes up one level at LeaveFolder.
//
// Depth first, each folder before its contents, the entries of a folder
// sorted by name so that the same tree always gives the same list. Hidden
// entries and empty files are sent like any other. Left out, and listed in
// Skipped so the upload can say so: symbolic links below the top (never
// followed, so a link can neither lead the upload out of the tree nor round
// in a loop), devices, pipes and sockets, names that cannot be an FTP path
// component (see FTPPaths::CheckName), names not readable in this system's
// file name encoding, the temporary files and folders of downloads
// (FTPLeftovers), and entries that disappear while the tree is read.
// A folder or file that cannot be read ends the reading with an error, so
// that an upload never stops half-way for a reason known before it began.
class FTPLocalTreeList
{
public:
    enum class Kind {
        EnterFolder,
        File,
        LeaveFolder,
    };

    struct Entry
    {
        Kind kind = Kind::File;
        // The folder's or file's own name: what CWD, MKD and STOR are given.
        QString name;
        // The absolute local path.
        QString path;
        // The path below the top folder ("" for the top folder itself,
        // "sub/file.txt" for a file), for messages.
        QString relativePath;
        // A file's length when the tree was read.
        qint64 size = 0;

        bool operator==(const Entry &other) const
        {
            return kind == other.kind && name == other.name && path == other.path
                && relativePath == other.relativePath && size == other.size;
        }
    };

    struct SkippedEntry
    {
        QString relativePath;
        QString why;

        // One line for the activity log.
        QString text() const;
        bool operator==(const SkippedEntry &other) const
        {
            return relativePath == other.relativePath && why == other.why;
        }
    };

    QList<Entry> Entries;
    QList<SkippedEntry> Skipped;
    // The top path named a folder: Entries opens with its EnterFolder and
    // closes with its LeaveFolder. Otherwise it named a file, and Entries is
    // that one file.
    bool TopIsFolder = false;

    // Reads the tree at topPath (a folder or a file; a link given as the top
    // is followed, as the caller named it). Replaces what the list held.
    // On failure the list is empty and *errorText says why, beginning with
    // "Cannot find this path: " when topPath does not exist.
    bool GetFiles(const QString &topPath, QString *errorText);

    // The number of File entries.
    qsizetype NumberOfFiles() const;

private:
    class Reader;
};
