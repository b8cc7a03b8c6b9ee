#include "ftp/ftpleftovers.h"

#include "ftp/ftpfilesystem.h"
#include "ftp/ftpstatusclass.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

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
// Where the lock does not decide (see Rule), a leftover that nobody holds is
// removed only once nothing of it has been written for this long. On a
// network file system whose locks the other computers do not see (sshfs
// and other user-space ones), another computer's live download looks
// unlocked, and only its age tells it from a leftover. A transfer whose
// data stands still ends after the session's inactivity time-out (60 s in
// the program's FTP routines), and a server ends an idle session after
// minutes (vsftpd after 300 s by default): ten minutes is well past both.
constexpr std::chrono::seconds kIdleTime = std::chrono::minutes(10);
// How deep a leftover folder is followed: the fetch's holds one file.
// Anything deeper is left, and the folder with it.
constexpr int kDeepest = 16;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// What a sweep goes by, decided once for its folder.
struct Rule
{
    // A leftover the idle rule holds for stays if anything of it was
    // written at this time or later.
    std::time_t idleSince;
    // The folder is on a local file system, where no lock goes unseen.
    bool local;

    // Whether a leftover nobody holds must also be long unwritten to go.
    // Only where locks may go unseen; and, on a local file system too, for
    // an empty one: its maker makes it and then locks it, two calls, and a
    // sweep between them must not take it. An empty one holds no space, so
    // keeping it costs nothing.
    bool waitsForAge(bool empty) const { return !local || empty; }
};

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

// True when the folder open at fd holds nothing, or cannot be read whole,
// which leaves it to the idle rule, as writtenSince does.
bool emptyOrUnreadable(int fd)
{
    QList<QByteArray> names;
    return !listFolder(fd, &names) || names.isEmpty();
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

// A download's file nobody holds, unless the rule keeps it for its age
// (added to kept).
void sweepFile(int folder, const QByteArray &name, const Rule &rule, QList<FTPLeftovers::Kept> *kept)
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
            || !FTPLeftovers::hold(leftover.get()))
            return;
        if (rule.waitsForAge(status.st_size == 0) && status.st_mtime >= rule.idleSince) {
            kept->append({QFile::decodeName(name), qint64(status.st_size), status.st_mtime});
            return;
        }
        // Closed before the name goes: a FUSE file system keeps a file that
        // is still open under another hidden name.
    }
    // Only the very file looked at goes.
    if (stillThere(folder, name, status))
        ::unlinkat(folder, name.constData(), 0);
}

// A fetch's folder nobody holds, unless the rule keeps it for its age.
void sweepFolder(int folder, const QByteArray &name, const Rule &rule)
{
    struct stat status;
    {
        const Descriptor leftover(::openat(folder, name.constData(), kFolderFlags));
        if (leftover.get() < 0 || ::fstat(leftover.get(), &status) != 0 || !S_ISDIR(status.st_mode)
            || !FTPLeftovers::hold(leftover.get()))
            return;
        // Its listing is read for its emptiness only on a local file system,
        // the one place where that matters.
        const bool waits = rule.waitsForAge(rule.local && emptyOrUnreadable(leftover.get()));
        if (waits
            && (status.st_mtime >= rule.idleSince || writtenSince(leftover.get(), rule.idleSince, 1)))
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

QList<Kept> sweep(const QString &folder)
{
    QList<Kept> kept;
    const Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return kept;
    QList<QByteArray> names;
    listFolder(folderFd.get(), &names);
    std::optional<Rule> rule;
    for (const QByteArray &name : std::as_const(names)) {
        // Every download looks through its folder: most names are passed
        // over on their first bytes.
        const bool file = name.startsWith(kDownloadPrefix) && isDownloadName(QFile::decodeName(name));
        if (!file && !(name.startsWith(kHeldFolderPrefix) && isHeldFolderName(QFile::decodeName(name))))
            continue;
        // Asked of the folder, whose file system its leftovers share, and
        // only once one is found: a network file system asks its server.
        if (!rule)
            rule = Rule{std::time(nullptr) - std::time_t(kIdleTime.count()), FTPFileSystem::isLocal(folderFd.get())};
        if (file)
            sweepFile(folderFd.get(), name, *rule, &kept);
        else
            sweepFolder(folderFd.get(), name, *rule);
    }
    return kept;
}

QString spaceHeldText(const QList<Kept> &kept)
{
    QList<Kept> holding;
    for (const Kept &leftover : kept) {
        if (leftover.bytes > 0)
            holding.append(leftover);
    }
    if (holding.isEmpty())
        return QString();
    const auto bigger = [](const Kept &a, const Kept &b) { return a.bytes < b.bytes; };
    const Kept &biggest = *std::max_element(holding.cbegin(), holding.cend(), bigger);
    qint64 bytes = 0;
    std::time_t lastWritten = 0;
    for (const Kept &leftover : std::as_const(holding)) {
        bytes += leftover.bytes;
        lastWritten = std::max(lastWritten, leftover.lastWritten);
    }
    // The first minute by whose start the last of them is long enough
    // unwritten, so that a download started after it surely removes it.
    const qint64 idleSeconds = kIdleTime.count();
    const qint64 removable = (qint64(lastWritten) + idleSeconds + 59) / 60 * 60;
    const QString after = QDateTime::fromSecsSinceEpoch(removable).toString(QStringLiteral("HH:mm"));
    const qint64 minutes = idleSeconds / 60;
    if (holding.size() == 1)
        return QStringLiteral("A hidden file of an earlier download, %1, holds %2; it is removed by the first "
                              "download after %3, %4 minutes after it was last written.")
            .arg(biggest.name, FTPStatusClass::FormatBytes(bytes), after)
            .arg(minutes);
    return QStringLiteral("Hidden files of %1 earlier downloads hold %2, the biggest of them %3 with %4; each is "
                          "removed by the first download %5 minutes after it was last written, all of them after "
                          "%6.")
        .arg(holding.size())
        .arg(FTPStatusClass::FormatBytes(bytes), biggest.name, FTPStatusClass::FormatBytes(biggest.bytes))
        .arg(minutes)
        .arg(after);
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
