#include "ftp/ftpleftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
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
// How long a new, empty leftover is given to take its lock.
constexpr time_t kBirthSeconds = 10;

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
    static const QRegularExpression pattern(QStringLiteral("^\\.ftpdownload-[a-z0-9]{%1}$").arg(kDownloadLetters));
    return pattern.match(name).hasMatch();
}

bool isHeldFolderName(const QString &name)
{
    // mkdtemp fills its six places with letters and digits of either case.
    static const QRegularExpression pattern(QStringLiteral("^\\.zevftp-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Nobody holds the file or folder open at fd, and it is not one being made
// this moment.
bool abandoned(int fd, const struct stat &status, bool empty)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return !(empty && std::time(nullptr) - status.st_ctime < kBirthSeconds);
}

bool emptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
    const QByteArray encodedFolder = QFile::encodeName(folder);
    const Descriptor folderFd(::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(::dup(folderFd.get())));
    if (!dir)
        return;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        // Every download looks through its folder: most names are passed
        // over on their first bytes.
        const QByteArray name(entry->d_name);
        if ((name.startsWith(kDownloadPrefix) || name.startsWith(kHeldFolderPrefix))
            && isLeftoverName(QFile::decodeName(name)))
            names.append(name);
    }
    dir.reset();

    for (const QByteArray &name : std::as_const(names)) {
        const bool file = isDownloadName(QFile::decodeName(name));
        // A lock over a network file system may need a descriptor open
        // for writing.
        int fd = -1;
        if (file)
            fd = ::openat(folderFd.get(), name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(folderFd.get(), name.constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (file ? 0 : O_DIRECTORY));
        const Descriptor leftover(fd);
        struct stat status;
        if (leftover.get() < 0 || ::fstat(leftover.get(), &status) != 0)
            continue;
        if (file ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
            continue;
        const QString path = QDir(folder).filePath(QFile::decodeName(name));
        if (!abandoned(leftover.get(), status, file ? status.st_size == 0 : emptyFolder(path)))
            continue;
        // Only the very file or folder looked at goes.
        struct stat now;
        if (::fstatat(folderFd.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != status.st_ino
            || now.st_dev != status.st_dev)
            continue;
        if (file)
            ::unlinkat(folderFd.get(), name.constData(), 0);
        else
            QDir(path).removeRecursively();
    }
}

} // namespace FTPLeftovers
