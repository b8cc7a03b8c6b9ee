#include "help/helparchive.h"

#include "help/helplimits.h"

#include "foundation/atomicfile.h"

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
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;

struct ArchiveFree
{
    void operator()(struct archive *reader) const { archive_read_free(reader); }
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

QString systemReason()
{
    return AtomicFile::systemReason(errno);
}

QString tooLarge(qint64 bound)
{
    return QStringLiteral("larger than %1 MiB, the most a help file of its kind may be").arg(bound >> 20);
}

// The compressions a help archive may come in, each taken only where
// libarchive decompresses it itself: for a compression it has no library
// for, it would run a program of that name found on the PATH on the
// archive's bytes.
using EnableFilter = int (*)(struct archive *);
constexpr EnableFilter kFilters[] = {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                                     archive_read_support_filter_xz};

bool decompressesItself(EnableFilter enable)
{
    std::unique_ptr<struct archive, ArchiveFree> probe(archive_read_new());
    return enable(probe.get()) == ARCHIVE_OK;
}

// A reader of tar (plain or compressed as above) and zip, and nothing else.
std::unique_ptr<struct archive, ArchiveFree> helpReader()
{
    std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    for (EnableFilter enable : kFilters) {
        if (decompressesItself(enable))
            enable(reader.get());
    }
    return reader;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Copies the member's data to fd. Empty when the bytes are whole: no
// warning from the reader (a zip member's checksum or size that does not
// hold), in order, no more than bound, and exactly the declared size when
// there is one (-1 when there is none); otherwise why not.
QString copyData(struct archive *reader, int fd, qint64 declared, qint64 bound)
{
    qint64 written = 0;
    for (;;) {
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &buffer, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            const char *error = archive_error_string(reader);
            return error ? QString::fromLocal8Bit(error).trimmed() : QStringLiteral("the archive's copy is damaged");
        }
        if (offset != written)
            return QStringLiteral("the archive's copy has a gap at byte %1").arg(written);
        if (qint64(size) > bound - written)
            return tooLarge(bound);
        if (declared >= 0 && qint64(size) > declared - written)
            return QStringLiteral("the archive holds more than the %1 bytes it declares").arg(declared);
        if (!writeAll(fd, static_cast<const char *>(buffer), size))
            return systemReason();
        written += qint64(size);
    }
    if (declared >= 0 && written != declared)
        return QStringLiteral("the archive holds only %1 of the %2 bytes it declares").arg(written).arg(declared);
    return QString();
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
    mRenamedInto.clear();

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

    std::unique_ptr<struct archive, ArchiveFree> reader = helpReader();
    if (!QFileInfo(archivePath).isFile()
        || archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024)
            != ARCHIVE_OK) {
        mReports.append(kFolderNotCreated);
        return false;
    }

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
        lastMemberFailed = !VVExtract(reader.get(), entry);
    }
    flushFolders();
    return true;
}

void HelpArchive::flushFolders()
{
    // Once every member is in place, one flush of each folder puts all the
    // names renamed into it on the disk.
    const QByteArray root = QFile::encodeName(mCanonicalFolder);
    for (const QByteArray &folder : std::as_const(mRenamedInto)) {
        QString reason;
        if (AtomicFile::flushFolder(folder.isEmpty() ? root : root + '/' + folder, &reason))
            continue;
        const QString where = folder.isEmpty()
            ? QStringLiteral("the temporary help folder")
            : QStringLiteral("the folder \"%1\" in the temporary help folder").arg(QFile::decodeName(folder));
        mReports.append(QStringLiteral("The help files are unpacked, but %1 could not be flushed to the disk: %2")
                            .arg(where, reason));
    }
    mRenamedInto.clear();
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

void HelpArchive::refuse(const QByteArray &relative, const QString &reason)
{
    mReports.append(QStringLiteral("%1\n%2: %3").arg(kFileNotCopied, QFile::decodeName(relative), reason));
}

bool HelpArchive::VVExtract(struct archive *reader, struct archive_entry *entry)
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

    const qint64 bound = HelpLimits::maxBytes(QFile::decodeName(steps.last()));
    const bool sized = archive_entry_size_is_set(entry);
    const qint64 declared = archive_entry_size(entry);
    if (sized && declared > bound) {
        archive_read_data_skip(reader);
        refuse(relative, tooLarge(bound));
        return false;
    }
    if (!makeFolders(root, steps.mid(0, steps.size() - 1))) {
        archive_read_data_skip(reader);
        mReports.append(kFolderNotCreated);
        return false;
    }
    const QByteArray target = root + '/' + relative;
    // Written under a name of its own in the same folder and renamed into
    // place only when whole and on the disk: a member that is damaged, cut
    // short or not kept by the disk never replaces or removes an earlier
    // copy of the same name, which stays listed and on disk.
    QByteArray staging = target.left(target.lastIndexOf('/') + 1) + ".part-XXXXXX";
    const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
    if (fd < 0) {
        const QString reason = systemReason();
        archive_read_data_skip(reader);
        refuse(relative, reason);
        return false;
    }
    QString reason = copyData(reader, fd, sized ? declared : -1, bound);
    // The flush's own result says whether the disk kept the bytes: a
    // write-back error is reported once, to whoever asks first.
    if (reason.isEmpty())
        AtomicFile::flushDescriptor(fd, &reason);
    if (::close(fd) != 0 && reason.isEmpty())
        reason = systemReason();
    if (reason.isEmpty() && ::rename(staging.constData(), target.constData()) != 0)
        reason = systemReason();
    if (!reason.isEmpty()) {
        ::unlink(staging.constData());
        refuse(relative, reason);
        return false;
    }
    // Its folder is flushed once all members are in; so is each folder
    // above it, which may hold a folder made for it.
    QByteArray folder = relative;
    do {
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash < 0 ? QByteArray() : folder.left(slash);
        if (!mRenamedInto.contains(folder))
            mRenamedInto.append(folder);
    } while (!folder.isEmpty());
    listExtracted(relative);
    return true;
}
