#include "ftp/ftpdownloadfile.h"

#include "ftp/ftppaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// What a download has written is flushed in the background every this
// many bytes.
constexpr qint64 kBackgroundFlushStep = 8 * 1024 * 1024;

constexpr int kNamingAttempts = 100;

// The error number of a call that failed; EINTR is tried again.
template<typename Call>
int retried(Call call)
{
    for (;;) {
        if (call() == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

// What the event loop and the worker share. The worker holds the lock only
// to look at the requests, never across a call to the disk, so the event
// loop never waits for it.
struct FTPDownloadFile::Shared
{
    ~Shared()
    {
        if (doneSignal >= 0)
            ::close(doneSignal);
    }

    std::mutex mutex;
    std::condition_variable wake;
    // Requests, under the lock.
    bool flushWanted = false;
    bool finishWanted = false;
    bool dropWanted = false;
    // The first failure of a flush or the close: an error number. Linux
    // reports a failed write-back once per open file, so the first report
    // is the one that counts.
    std::atomic<int> error{0};
    // The file, closed by the worker once it has been asked to finish or
    // drop the file.
    const int descriptor;
    // Set (an eventfd) before finishWanted; written once the file is
    // closed after its last flush. Closed with the last owner, so the
    // worker never writes to a descriptor that has gone.
    int doneSignal = -1;

    explicit Shared(int fd)
        : descriptor(fd)
    {
    }

    void record(int failure)
    {
        int none = 0;
        if (failure != 0)
            error.compare_exchange_strong(none, failure);
    }

    static void work(const std::shared_ptr<Shared> &shared);
};

void FTPDownloadFile::Shared::work(const std::shared_ptr<Shared> &shared)
{
    const int fd = shared->descriptor;
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->flushWanted || shared->finishWanted || shared->dropWanted; });
        // A dropped file is not worth a flush, but a last flush that has
        // been asked for ends as asked.
        if (shared->dropWanted && !shared->finishWanted)
            break;
        const bool last = shared->finishWanted;
        shared->flushWanted = false;
        lock.unlock();
        shared->record(retried([fd] { return ::fdatasync(fd); }));
        if (last) {
            // A close can report a write the file system could not make
            // (a network file system does); EINTR closes all the same.
            if (::close(fd) != 0 && errno != EINTR)
                shared->record(errno);
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(shared->doneSignal, &one, sizeof(one));
            return;
        }
        lock.lock();
    }
    lock.unlock();
    ::close(fd);
}

FTPDownloadFile::FTPDownloadFile(int descriptor, const QString &temporaryPath, const QString &target)
    : mShared(std::make_shared<Shared>(descriptor))
    , mTemporaryPath(temporaryPath)
    , mTarget(target)
{
    struct stat status;
    if (::fstat(descriptor, &status) == 0)
        mInitialSize = status.st_size;
    mBackgroundFlush = backgroundFlushSuits(descriptor);
}

std::unique_ptr<FTPDownloadFile> FTPDownloadFile::create(const QString &target, QString *errorText)
{
    const QByteArray encodedTarget = QFile::encodeName(target);
    struct stat older;
    const bool replacing = ::stat(encodedTarget.constData(), &older) == 0;
    // A hidden name that no one takes for a finished file. Until the
    // permissions of an older copy are taken over, only we may read it.
    const QString folder = QFileInfo(target).absolutePath();
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < kNamingAttempts && error == EEXIST; ++attempt) {
        QString name = QStringLiteral("/.ftpdownload-");
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
        const QString path = folder + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              replacing ? 0600 : 0666);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (replacing)
            ::fchmod(fd, older.st_mode & 07777);
        return std::unique_ptr<FTPDownloadFile>(new FTPDownloadFile(fd, path, target));
    }
    *errorText = FTPPaths::SystemError(error);
    return nullptr;
}

std::unique_ptr<FTPDownloadFile> FTPDownloadFile::append(const QString &path, QString *errorText)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *errorText = FTPPaths::SystemError(errno);
        return nullptr;
    }
    return std::unique_ptr<FTPDownloadFile>(new FTPDownloadFile(fd, QString(), path));
}

FTPDownloadFile::~FTPDownloadFile()
{
    mFinished.reset();
    // The name goes now; the file itself lives on in the worker's
    // descriptor until the disk is done with it.
    if (!mTemporaryPath.isEmpty())
        ::unlink(QFile::encodeName(mTemporaryPath).constData());
    if (mState != State::Open)
        return;
    askWorker(&Shared::dropWanted);
    // Without a worker, the one place left to close the file is here.
    if (!mWorkerStarted)
        ::close(mShared->descriptor);
}

bool FTPDownloadFile::backgroundFlushSuits(int descriptor)
{
    // ext2/3/4 and XFS flush a file without holding the lock its writes
    // take, so the download writes on while the flush runs. Others hold it
    // across the flush (btrfs waits for the data there), or can stall a
    // flush without end (network and FUSE file systems), and the next
    // write would wait behind it: there the file is flushed at the end
    // only, when nothing is written any more.
    struct statfs status;
    if (::fstatfs(descriptor, &status) != 0)
        return false;
    return status.f_type == EXT4_SUPER_MAGIC || status.f_type == XFS_SUPER_MAGIC;
}

bool FTPDownloadFile::fail(int error)
{
    mError = FTPPaths::SystemError(error);
    return false;
}

bool FTPDownloadFile::write(const char *data, qint64 size)
{
    if (mState != State::Open)
        return fail(EBADF);
    if (const int failed = mShared->error.load())
        return fail(failed);
    const int fd = mShared->descriptor;
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (written == 0)
            return fail(EIO);
        // A write taken in part is tried again on the rest: a full disk
        // takes what fits and names the reason only on the next attempt.
        done += written;
    }
    mUnflushed += size;
    if (mBackgroundFlush && mUnflushed >= kBackgroundFlushStep) {
        mUnflushed = 0;
        askWorker(&Shared::flushWanted);
    }
    return true;
}

bool FTPDownloadFile::finish(std::function<void(bool ok)> done)
{
    if (mState != State::Open)
        return fail(EBADF);
    const int signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signal < 0)
        return fail(errno);
    mShared->doneSignal = signal;
    mFinished = std::make_unique<QSocketNotifier>(signal, QSocketNotifier::Read);
    // The notifier goes before done runs, which may destroy this file; the
    // shared part stays with it until then, so its signal is not closed
    // under it.
    QObject::connect(mFinished.get(), &QSocketNotifier::activated, mFinished.get(),
                     [this, shared = mShared, done = std::move(done)] {
                         QSocketNotifier *notifier = mFinished.release();
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         mState = State::Closed;
                         const int failed = shared->error.load();
                         if (failed != 0)
                             mError = FTPPaths::SystemError(failed);
                         done(failed == 0);
                     });
    askWorker(&Shared::finishWanted);
    if (!mWorkerStarted) {
        mFinished.reset();
        return false;
    }
    mState = State::Finishing;
    return true;
}

bool FTPDownloadFile::commit()
{
    if (mState != State::Closed || mShared->error.load() != 0)
        return fail(mShared->error.load() ? mShared->error.load() : EBADF);
    if (mTemporaryPath.isEmpty())
        return true;
    if (::rename(QFile::encodeName(mTemporaryPath).constData(), QFile::encodeName(mTarget).constData()) != 0)
        return fail(errno);
    mTemporaryPath.clear();
    return true;
}

void FTPDownloadFile::askWorker(bool Shared::*request)
{
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        (*mShared).*request = true;
    }
    mShared->wake.notify_one();
    startWorker();
}

bool FTPDownloadFile::startWorker()
{
    if (mWorkerStarted)
        return true;
    try {
        std::thread(&Shared::work, mShared).detach();
    } catch (const std::system_error &failure) {
        // No thread to be had: a flush in the background is left out, and
        // the last one fails the file.
        mError = FTPPaths::SystemError(failure.code().value());
        return false;
    }
    mWorkerStarted = true;
    return true;
}
