#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// The help files taken from one archive file (tar, plain or compressed, or
// zip) instead of the Help folder: unpacked at start into a private
// temporary folder that then serves as the help folder, and removed when the
// program ends.
//
// Every member is checked before anything is written. Absolute names, ".."
// steps, backslashes, symbolic and hard links and special files (devices,
// pipes, sockets) are refused, each with its own report; the other members
// are unpacked. Folders are made owner-only (0700), files owner-read-write
// (0600), never through a link.
//
// A file is kept only when its bytes are whole and on the disk: written to
// a staging file beside it, which is flushed (fdatasync, its result
// checked) and then renamed over the name; a member whose data the reader
// warns about (a zip checksum or size that does not hold), whose bytes
// differ from the size it declares, that is larger than a help file of its
// kind may be (HelpLimits), or that the disk did not keep is refused with
// its name and the reason, leaves no staging file, and keeps an earlier
// copy of the same name. A member that declares a size past its bound is
// refused before anything of it is written; one that declares none (a zip
// member read through a compression filter keeps its sizes after its
// data) is held to the bound while it is copied out. Once every member is
// in place, each folder a member was renamed into is flushed, so that the
// new names are on the disk too; a folder the disk did not keep is
// reported. Only tar (plain, gzip, bzip2 or xz, each only where libarchive
// decompresses it itself) and zip are read: no outside program is ever run
// on the archive's bytes.
//
// How the engine uses it (only when its UseVirtualVolume setting is on):
//   VVInitialize(name)   archive.VVInitialize(HelpArchive::besideProgram(name));
//                        HelpFolder = archive.helpFolder(); report each
//                        archive.reports() entry through UHError.
// The engine keeps the object for the program's run; the folder goes with it
// (and at the latest when the application quits).
class HelpArchive
{
public:
    static constexpr QLatin1String kFolderNotCreated{
        "A temporary help folder for extracting the VirtualVolume files could not be created."};
    static constexpr QLatin1String kFileNotCopied{
        "One or more VirtualVolume files could not be copied to the temporary help folder."};

    HelpArchive();
    ~HelpArchive();
    HelpArchive(const HelpArchive &) = delete;
    HelpArchive &operator=(const HelpArchive &) = delete;

    // A bare archive name lies beside the program, as the Help folder does.
    static QString besideProgram(const QString &name);

    // Makes the temporary help folder and unpacks archivePath into it.
    // False when the folder could not be made (helpFolder() is then empty)
    // or the archive could not be opened (the folder stays, empty); every
    // failure is listed in reports(). A second call starts a new folder.
    bool VVInitialize(const QString &archivePath);

    // The temporary help folder; empty until VVInitialize made it.
    QString helpFolder() const;
    // The texts to show, one per failure, in the order they happened.
    QStringList reports() const { return mReports; }
    // The members on disk, as relative paths, in the order they were first
    // written; a name the archive holds twice is listed once.
    QStringList extracted() const { return mExtracted; }

    // Removes the temporary folder now.
    void remove();

private:
    bool VVExtract(struct archive *reader, struct archive_entry *entry);
    void listExtracted(const QByteArray &relative);
    // Reports a member refused for a reason: the common text, then the
    // member's name and the reason on a line of their own.
    void refuse(const QByteArray &relative, const QString &reason);
    // Flushes each folder in mRenamedInto, reporting any the disk did not keep.
    void flushFolders();

    std::unique_ptr<QTemporaryDir> mFolder;
    QString mCanonicalFolder;
    QStringList mReports;
    QStringList mExtracted;
    QSet<QString> mListed;
    // The folders (relative, "" for the help folder) that took a member
    // or a folder made for one, each once.
    QList<QByteArray> mRenamedInto;
};
