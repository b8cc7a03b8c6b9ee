#include "help/helparchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

struct ArchiveFree
{
    void operator()(struct archive *reader) const { archive_read_free(reader); }
};
struct DiskFree
{
    void operator()(struct archive *writer) const { archive_write_free(writer); }
};

// The member's name as steps below the folder, or false when it must not be
// written: an absolute name, a ".." step, or a backslash (a separator on
// other systems, so "..\\x" would climb out once the folder is copied
// there). Empty and "." steps are dropped, so "./" is the folder itself.
bool memberSteps(const QByteArray &name, QList<QByteArray> *steps)
{
    steps->clear();
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\'))
        return false;
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return false;
        steps->append(part);
    }
    return true;
}

// Makes each folder of steps below root, owner-only; an existing step must
// be a real folder, never a link to one.
bool makeFolders(const QByteArray &root, const QList<QByteArray> &steps)
{
    QByteArray path = root;
    for (const QByteArray &step : steps) {
        path += '/' + step;
        struct stat status;
        if (::lstat(path.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return false;
            continue;
        }
        if (errno != ENOENT || ::mkdir(path.constData(), kFolderMode) != 0)
            return false;
    }
    return true;
}

int removeOne(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// Removes the folder and everything in it by the bytes of their names: a
// member name that is not valid in the locale's encoding must not keep the
// folder alive. Links are removed, never followed.
void removeTree(const QString &folder)
{
    if (!folder.isEmpty())
        ::nftw(QFile::encodeName(folder).constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

HelpArchive::HelpArchive() = default;

HelpArchive::~HelpArchive()
{
    remove();
}

QString HelpArchive::besideProgram(const QString &name)
{
    if (QFileInfo(name).isAbsolute())
        return name;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString HelpArchive::helpFolder() const
{
    return mFolder ? mCanonicalFolder : QString();
}

void HelpArchive::remove()
{
    if (mFolder)
        removeTree(mFolder->path());
    mFolder.reset();
    mCanonicalFolder.clear();
}

bool HelpArchive::VVInitialize(const QString &archivePath)
{
    remove();
    mReports.clear();
    mExtracted.clear();
    mListed.clear();

    // A fresh folder of a name no one else can have, owner-only; it goes
    // when this object goes, and at the latest when the application quits.
    mFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ZEVHelp-XXXXXX"));
    mFolder->setAutoRemove(false);
    if (!mFolder->isValid()) {
        mFolder.reset();
        mReports.append(kFolderNotCreated);
        return false;
    }
    // Written through its real path, so that libarchive's link check has no
    // link to trip over on the way to the folder.
    mCanonicalFolder = QDir(mFolder->path()).canonicalPath();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QString path = mFolder->path();
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [path] { removeTree(path); },
                         Qt::SingleShotConnection);
    }

    std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (!QFileInfo(archivePath).isFile()
        || archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024)
            != ARCHIVE_OK) {
        mReports.append(kFolderNotCreated);
        return false;
    }

    std::unique_ptr<struct archive, DiskFree> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SAFE_WRITES);

    bool lastMemberFailed = false;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            // The rest of the archive cannot be read; a member that broke
            // off has been reported already.
            if (!lastMemberFailed)
                mReports.append(kFileNotCopied);
            break;
        }
        lastMemberFailed = !VVExtract(reader.get(), writer.get(), entry);
    }
    archive_write_close(writer.get());
    return true;
}

void HelpArchive::listExtracted(const QByteArray &relative)
{
    // A member written again (a later copy of the same name) is listed once.
    const QString name = QFile::decodeName(relative);
    if (!mListed.contains(name)) {
        mListed.insert(name);
        mExtracted.append(name);
    }
}

bool HelpArchive::VVExtract(struct archive *reader, struct archive *writer, struct archive_entry *entry)
{
    const char *rawName = archive_entry_pathname(entry);
    QList<QByteArray> steps;
    const auto type = archive_entry_filetype(entry);
    const bool link = archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK;
    const bool known = type == AE_IFDIR || type == AE_IFREG;
    if (!rawName || !memberSteps(QByteArray(rawName), &steps) || link || !known
        || (type == AE_IFREG && steps.isEmpty())) {
        archive_read_data_skip(reader);
        mReports.append(kFileNotCopied);
        return false;
    }
    const QByteArray root = QFile::encodeName(mCanonicalFolder);
    const QByteArray relative = steps.join('/');

    if (type == AE_IFDIR) {
        if (!makeFolders(root, steps)) {
            mReports.append(kFolderNotCreated);
            return false;
        }
        if (!steps.isEmpty())
            listExtracted(relative);
        return true;
    }

    if (!makeFolders(root, steps.mid(0, steps.size() - 1))) {
        archive_read_data_skip(reader);
        mReports.append(kFolderNotCreated);
        return false;
    }
    const QByteArray target = root + '/' + relative;
    // Written under a name of its own in the same folder and renamed into
    // place only when whole: a member cut short never replaces or removes
    // an earlier copy of the same name, which stays listed and on disk.
    QByteArray staging = target.left(target.lastIndexOf('/') + 1) + ".part-XXXXXX";
    const int reserved = ::mkstemp(staging.data());
    if (reserved < 0) {
        archive_read_data_skip(reader);
        mReports.append(kFileNotCopied);
        return false;
    }
    ::close(reserved);
    archive_entry_copy_pathname(entry, staging.constData());
    archive_entry_set_perm(entry, kFileMode);
    bool ok = archive_write_header(writer, entry) >= ARCHIVE_WARN;
    if (ok) {
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int status = archive_read_data_block(reader, &buffer, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN || archive_write_data_block(writer, buffer, size, offset) < ARCHIVE_WARN) {
                ok = false;
                break;
            }
        }
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
            ok = false;
    }
    if (ok && ::rename(staging.constData(), target.constData()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(staging.constData());
        mReports.append(kFileNotCopied);
        return false;
    }
    listExtracted(relative);
    return true;
}
