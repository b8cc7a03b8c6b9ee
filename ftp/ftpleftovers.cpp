#include "ftp/ftpleftovers.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kDownloadPrefix[] = ".ftpdownload-";
constexpr int kDownloadLetters = 8;
constexpr char kHeldFolderPrefix[] = ".zevftp-";
// A leftover that nobody holds is removed only once nothing of it has been
// written for this long. On a network file system whose locks the other
// computers do not see (sshfs and other user-space ones), another
// computer's live download looks unlocked, and only its age tells it from
// a leftover. A transfer whose data stands still ends after the session's
// inactivity time-out (60 s in the program's FTP routines), and a server
// ends an idle session after minutes (vsftpd after 300 s by default): ten
// minutes is well past both. The same holds for a new one that is still
// empty: its maker may not have taken its lock yet.
constexpr std::chrono::seconds kIdleTime = std::chrono::minutes(10);
// How deep a leftover folder is followed: the fetch's holds one file.
// Anything deeper is left, and the folder with it.
constexpr int kDeepest = 16;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

bool isDownloadName(const QString &name)
{
    // Anchored at the very end: "$" would also take a name that goes on
    // with a line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.ftpdownload-[a-z0-9]{%1}").arg(kDownloadLetters)));
    return pattern.match(name).hasMatch();
}

bool isHeldFolderName(const QString &name)
{
    // mkdtemp fills its six places with letters and digits of either case.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.zevftp-[A-Za-z0-9]{6}")));
    return pattern.match(name).hasMatch();
}

// The names in the folder open at fd, "." and ".." left out; false when it
// cannot be read whole.
bool listFolder(int fd, QList<QByteArray> *names)
{
    // The folder's own descriptor stays open: the listing reads a copy.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return false;
    }
    // The copy shares its place in the folder with fd, which an earlier
    // listing may have moved.
    ::rewinddir(dir.get());
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
        errno = 0;
    }
    return errno == 0;
}

// True when something in the folder open at fd, or below it, was written
// at since or later; true also when some of it cannot be looked at, which
// leaves it alone.
bool writtenSince(int fd, std::time_t since, int depth)
{
    QList<QByteArray> names;
    if (depth > kDeepest || !listFolder(fd, &names))
        return true;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat status;
        if (::fstatat(fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return true;
        }
        if (status.st_mtime >= since)
            return true;
        if (S_ISDIR(status.st_mode)) {
            const Descriptor inner(::openat(fd, name.constData(), kFolderFlags));
            if (inner.get() < 0 || writtenSince(inner.get(), since, depth + 1))
                return true;
        }
    }
    return false;
}

// Removes what the folder open at fd holds, through descriptors only: a
// subfolder is opened relative to its parent without following a link, so
// that a name exchanged meanwhile for a link to elsewhere is at most
// removed as a link, never followed.
void removeContents(int fd, int depth)
{
    QList<QByteArray> names;
    if (!listFolder(fd, &names))
        return;
    for (const QByteArray &name : std::as_const(names)) {
        if (depth < kDeepest) {
            const int inner = ::openat(fd, name.constData(), kFolderFlags);
            if (inner >= 0) {
                {
                    const Descriptor folder(inner);
                    removeContents(folder.get(), depth + 1);
                }
                // A link swapped in for the folder meanwhile goes as a link.
                if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && errno == ENOTDIR)
                    ::unlinkat(fd, name.constData(), 0);
                continue;
            }
        }
        // Not a folder (ENOTDIR), or a link (ELOOP): the name alone goes. A
        // folder past the depth stays (EISDIR).
        ::unlinkat(fd, name.constData(), 0);
    }
}

// The name in folder is still the file or folder that status describes.
bool stillThere(int folder, const QByteArray &name, const struct stat &status)
{
    struct stat now;
    return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == status.st_ino
        && now.st_dev == status.st_dev;
}

// A download's file nobody holds and nobody has written since idleSince.
void sweepFile(int folder, const QByteArray &name, std::time_t idleSince)
{
    struct stat status;
    {
        // A lock over a network file system may need a descriptor open for
        // writing.
        int fd = ::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const Descriptor leftover(fd);
        if (leftover.get() < 0 || ::fstat(leftover.get(), &status) != 0 || !S_ISREG(status.st_mode)
            || !FTPLeftovers::hold(leftover.get()) || status.st_mtime >= idleSince)
            return;
        // Closed before the name goes: a FUSE file system keeps a file that
        // is still open under another hidden name.
    }
    // Only the very file looked at goes.
    if (stillThere(folder, name, status))
        ::unlinkat(folder, name.constData(), 0);
}

// A fetch's folder nobody holds, in which nothing has been written since
// idleSince.
void sweepFolder(int folder, const QByteArray &name, std::time_t idleSince)
{
    struct stat status;
    {
        const Descriptor leftover(::openat(folder, name.constData(), kFolderFlags));
        if (leftover.get() < 0 || ::fstat(leftover.get(), &status) != 0 || !S_ISDIR(status.st_mode)
            || !FTPLeftovers::hold(leftover.get()) || status.st_mtime >= idleSince
            || writtenSince(leftover.get(), idleSince, 1))
            return;
        // Emptied under its lock, so that a second sweep leaves it to us.
        removeContents(leftover.get(), 1);
    }
    // Removed by its name in the folder: one exchanged meanwhile for a link
    // is not a folder, and stays.
    if (stillThere(folder, name, status))
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
}

} // namespace

namespace FTPLeftovers {

std::string newDownloadName()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kDownloadLetters] = {};
    std::size_t got = 0;
    while (got < sizeof(random)) {
        const ssize_t more = ::getrandom(random + got, sizeof(random) - got, 0);
        if (more <= 0)
            break;
        got += std::size_t(more);
    }
    std::string name(kDownloadPrefix);
    for (unsigned char byte : random)
        name += kLetters[byte % (sizeof(kLetters) - 1)];
    return name;
}

QString heldFolderTemplate()
{
    return QLatin1String(kHeldFolderPrefix) + QStringLiteral("XXXXXX");
}

bool isLeftoverName(const QString &name)
{
    return isDownloadName(name) || isHeldFolderName(name);
}

bool hold(int descriptor)
{
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

void sweep(const QString &folder)
{
    const Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return;
    QList<QByteArray> names;
    listFolder(folderFd.get(), &names);
    const std::time_t idleSince = std::time(nullptr) - std::time_t(kIdleTime.count());
    for (const QByteArray &name : std::as_const(names)) {
        // Every download looks through its folder: most names are passed
        // over on their first bytes.
        if (name.startsWith(kDownloadPrefix) && isDownloadName(QFile::decodeName(name)))
            sweepFile(folderFd.get(), name, idleSince);
        else if (name.startsWith(kHeldFolderPrefix) && isHeldFolderName(QFile::decodeName(name)))
            sweepFolder(folderFd.get(), name, idleSince);
    }
}

void removeFolder(const QString &folder, const QString &name)
{
    const Descriptor parent(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return;
    const QByteArray encoded = QFile::encodeName(name);
    {
        const Descriptor held(::openat(parent.get(), encoded.constData(), kFolderFlags));
        if (held.get() < 0)
            return;
        removeContents(held.get(), 1);
    }
    ::unlinkat(parent.get(), encoded.constData(), AT_REMOVEDIR);
}

} // namespace FTPLeftovers
