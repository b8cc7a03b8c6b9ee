#include "ftp/ftpdownloadfile.h"

#include "ftp/ftpfilesystem.h"
#include "ftp/ftpfileworker.h"
#include "ftp/ftpleftovers.h"
#include "ftp/ftppaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The worker writes blocks of up to this size; data handed to it in
// smaller pieces is gathered while it is busy.
constexpr qint64 kBlockSize = 1024 * 1024;
// What the worker may hold unwritten before the caller stops reading: a
// few blocks, so that it always has the next one while the network is
// paused, and the memory stays small.
constexpr qint64 kMostUnwritten = 4 * kBlockSize;
// What the worker has written is flushed in the background every this
// many bytes.
constexpr qint64 kBackgroundFlushStep = 8 * 1024 * 1024;
constexpr int kNamingAttempts = 100;
// The failure of a commit whose hidden file another program removed: a
// sweep of another computer that does not see our lock, or a user's
// clean-up. Not an error number of the system, whose text would only say
// that the file is not there.
constexpr int kHiddenFileRemoved = -1;

// Unnamed files are given their name through /proc; without it (a chroot,
// say) a file could be written and never named.
bool unnamedFilesCanBeNamed()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// spaceHeld: what the leftovers that the sweep kept hold
// (FTPLeftovers::spaceHeldText).
QString failureText(int failure, const QString &spaceHeld)
{
    if (failure == kHiddenFileRemoved)
        return QStringLiteral("Another program removed the hidden file of the download before it could be put in "
                              "place");
    // The folder looks as if it had room: the user learns what holds it
    // and when it is given back.
    if (failure == ENOSPC && !spaceHeld.isEmpty())
        return FTPPaths::SystemError(failure) + QStringLiteral(". ") + spaceHeld;
    return FTPPaths::SystemError(failure);
}

// Writes all of size bytes; 0, or the error number of the attempt that
// failed.
int writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        // A write taken in part is tried again on the rest: a full disk
        // takes what fits and names the reason only on the next attempt.
        done += written;
    }
    return 0;
}

} // namespace

struct FTPDownloadFile::Shared : FTPFileWorker
{
    enum class Ending { None, Commit, Drop };

    Shared(int folderFd, int fd, bool isUnnamed, const std::string &temporary, const std::string &target,
           bool flushInBackground)
        : folder(folderFd)
        , descriptor(fd)
        , unnamed(isUnnamed)
        , temporaryName(temporary)
        , targetName(target)
        , backgroundFlush(flushInBackground)
    {
    }

    // Under the lock: the data handed over and not yet written, oldest
    // first (the worker takes a block off the front to write it, so the
    // event loop only ever adds to a block still queued), the blocks
    // written, to be filled again, and their bytes.
    std::deque<Block> queue;
    std::vector<Block> spare;
    qint64 unwritten = 0;
    // The requests and what became of them.
    bool roomWanted = false;
    bool finishWanted = false;
    bool flushed = false;
    Ending ending = Ending::None;
    bool committed = false;
    bool backgroundFlushWanted = false;
    bool flusherStop = false;
    std::condition_variable flusherWake;

    // The folder of a new file (-1 for a resumed one) and the file; the
    // worker closes both.
    const int folder;
    const int descriptor;
    const bool unnamed;
    // The hidden name of a new file that has one; empty otherwise.
    const std::string temporaryName;
    const std::string targetName;
    const bool backgroundFlush;
    // The file's descriptor is closed: by the worker, or by the event loop
    // where no worker was started.
    bool fileClosed = false;

    static void run(const std::shared_ptr<Shared> &shared);
    void failLocked(int failure);
    void flushInBackground(std::thread &flusher);
    void stopFlusher(std::unique_lock<std::mutex> &lock, std::thread &flusher);
    int commitFile();
    // 0, or the error number that the file's close reported; a file
    // already closed is not closed again.
    int closeFile();
    void closeFiles();
    void removeHiddenName();
};

void FTPDownloadFile::Shared::failLocked(int failure)
{
    record(failure);
    // What is still queued will never be written.
    for (Block &block : queue) {
        block.size = 0;
        spare.push_back(std::move(block));
    }
    queue.clear();
    unwritten = 0;
    ring();
}

void FTPDownloadFile::Shared::flushInBackground(std::thread &flusher)
{
    backgroundFlushWanted = true;
    if (flusher.joinable()) {
        flusherWake.notify_one();
        return;
    }
    try {
        flusher = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                flusherWake.wait(lock, [this] { return backgroundFlushWanted || flusherStop; });
                if (flusherStop)
                    return;
                backgroundFlushWanted = false;
                lock.unlock();
                const int failure = retried([this] { return ::fdatasync(descriptor); });
                lock.lock();
                if (failure != 0)
                    failLocked(failure);
            }
        });
    } catch (const std::system_error &) {
        // No thread to be had: the last flush does it all.
        backgroundFlushWanted = false;
    }
}

void FTPDownloadFile::Shared::stopFlusher(std::unique_lock<std::mutex> &lock, std::thread &flusher)
{
    if (!flusher.joinable())
        return;
    flusherStop = true;
    flusherWake.notify_one();
    lock.unlock();
    flusher.join();
    lock.lock();
}

int FTPDownloadFile::Shared::commitFile()
{
    if (folder < 0)
        return 0;
    std::string named = temporaryName;
    if (unnamed) {
        char self[64];
        std::snprintf(self, sizeof(self), "/proc/self/fd/%d", descriptor);
        int failure = EEXIST;
        for (int attempt = 0; attempt < kNamingAttempts && failure == EEXIST; ++attempt) {
            named = FTPLeftovers::newDownloadName();
            failure = ::linkat(AT_FDCWD, self, folder, named.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (failure != 0)
            return failure;
    }
    // The file is closed before it takes the older copy's place: a close
    // can report a write the file system could not make (a network or FUSE
    // file system does), and a file that lost data must not replace a
    // whole one. A second descriptor holds the file's lock until the
    // rename, so that no sweep takes the named file for a leftover; its
    // own close has nothing left to report, nothing having been written
    // since the first.
    const int holder = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    int failure = holder < 0 ? errno : closeFile();
    if (failure == 0 && ::renameat(folder, named.c_str(), folder, targetName.c_str()) != 0)
        failure = errno;
    if (failure == ENOENT && !unnamed) {
        failure = kHiddenFileRemoved;
    } else if (failure != 0) {
        // A file that cannot be put in place is not left under its hidden
        // name either.
        ::unlinkat(folder, named.c_str(), 0);
    }
    if (holder >= 0)
        ::close(holder);
    if (failure != 0)
        return failure;
    // The new name reaches the disk too. A folder that cannot be flushed
    // (EINVAL: the file system has no such flush) has nothing to wait for.
    failure = retried([this] { return ::fsync(folder); });
    return failure == EINVAL ? 0 : failure;
}

int FTPDownloadFile::Shared::closeFile()
{
    if (fileClosed)
        return 0;
    fileClosed = true;
    // A close can report a write the file system could not make (a
    // network file system does); EINTR closes all the same.
    return ::close(descriptor) != 0 && errno != EINTR ? errno : 0;
}

void FTPDownloadFile::Shared::closeFiles()
{
    if (const int failure = closeFile()) {
        const std::lock_guard<std::mutex> lock(mutex);
        record(failure);
    }
    if (folder >= 0)
        ::close(folder);
}

void FTPDownloadFile::Shared::removeHiddenName()
{
    // Through the folder's descriptor: the name is ours, wherever the
    // folder has been moved meanwhile. The file itself stays locked until
    // it is closed, after this, so that no sweep takes it for a leftover.
    if (!temporaryName.empty())
        ::unlinkat(folder, temporaryName.c_str(), 0);
}

void FTPDownloadFile::Shared::run(const std::shared_ptr<Shared> &shared)
{
    Shared &s = *shared;
    std::thread flusher;
    qint64 sinceFlush = 0;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] {
            return !s.queue.empty() || (s.finishWanted && !s.flushed) || s.ending != Ending::None;
        });
        if (s.ending == Ending::Drop)
            break;
        if (!s.queue.empty()) {
            Block block = std::move(s.queue.front());
            s.queue.pop_front();
            lock.unlock();
            const int failure = writeAll(s.descriptor, block.data.get(), block.size);
            lock.lock();
            const qint64 written = block.size;
            block.size = 0;
            s.spare.push_back(std::move(block));
            if (failure != 0) {
                s.failLocked(failure);
                continue;
            }
            s.unwritten -= written;
            // The event loop reads on once half the room is free again.
            if (s.roomWanted && s.unwritten <= kMostUnwritten / 2) {
                s.roomWanted = false;
                s.ring();
            }
            sinceFlush += written;
            if (s.backgroundFlush && sinceFlush >= kBackgroundFlushStep && s.error == 0) {
                sinceFlush = 0;
                s.flushInBackground(flusher);
            }
            continue;
        }
        if (s.finishWanted && !s.flushed) {
            s.stopFlusher(lock, flusher);
            if (s.error == 0) {
                lock.unlock();
                const int failure = retried([&s] { return ::fdatasync(s.descriptor); });
                lock.lock();
                s.record(failure);
            }
            s.flushed = true;
            s.ring();
            continue;
        }
        // Asked only of a file flushed without a failure.
        lock.unlock();
        const int failure = s.commitFile();
        s.closeFiles();
        lock.lock();
        s.record(failure);
        s.committed = true;
        s.ring();
        return;
    }
    s.stopFlusher(lock, flusher);
    lock.unlock();
    // Dropped: the name goes once no write of ours runs on the file, so the
    // removal never waits behind one.
    s.removeHiddenName();
    s.closeFiles();
}

FTPDownloadFile::FTPDownloadFile(std::shared_ptr<Shared> shared)
    : mShared(std::move(shared))
{
    struct stat status;
    if (::fstat(mShared->descriptor, &status) == 0)
        mInitialSize = status.st_size;
    mBell = FTPFileWorker::listen(mShared, [this] { rung(); });
}

std::unique_ptr<FTPDownloadFile> FTPDownloadFile::make(int folder, int descriptor, bool unnamed,
                                                       const std::string &hiddenName, const QByteArray &targetName,
                                                       QString *errorText)
{
    auto shared = std::make_shared<Shared>(folder, descriptor, unnamed, hiddenName, targetName.toStdString(),
                                           FTPFileSystem::flushesBesideWrites(descriptor));
    if (!shared->usable()) {
        const int error = errno;
        shared->removeHiddenName();
        shared->closeFiles();
        *errorText = FTPPaths::SystemError(error);
        return nullptr;
    }
    return std::unique_ptr<FTPDownloadFile>(new FTPDownloadFile(std::move(shared)));
}

std::unique_ptr<FTPDownloadFile> FTPDownloadFile::create(const QString &target, QString *errorText)
{
    const QFileInfo info(target);
    const QByteArray folderPath = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        *errorText = FTPPaths::SystemError(errno);
        return nullptr;
    }
    QString spaceHeld;
    const auto refuse = [folder, errorText, &spaceHeld](int error) {
        ::close(folder);
        *errorText = failureText(error, spaceHeld);
        return nullptr;
    };
    struct stat older;
    const bool replacing = ::fstatat(folder, name.constData(), &older, AT_SYMLINK_NOFOLLOW) == 0;
    // A file the user may not write is not replaced, as a copy by hand
    // would refuse it, whatever the folder allows.
    if (replacing && ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0)
        return refuse(errno);
    spaceHeld = FTPLeftovers::spaceHeldText(FTPLeftovers::sweep(info.absolutePath()));

    // Until the permissions of an older copy are taken over, only we may
    // read the new one.
    const mode_t mode = replacing ? 0600 : 0666;
    int fd = -1;
    if (unnamedFilesCanBeNamed()) {
        fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // These say the file system has no unnamed files; anything else is
        // the reason the file cannot be made at all.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return refuse(errno);
    }
    const bool unnamed = fd >= 0;
    std::string hidden;
    if (!unnamed) {
        int error = EEXIST;
        for (int attempt = 0; attempt < kNamingAttempts && error == EEXIST; ++attempt) {
            hidden = FTPLeftovers::newDownloadName();
            fd = ::openat(folder, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            error = fd < 0 ? errno : 0;
        }
        if (fd < 0)
            return refuse(error);
    }
    FTPLeftovers::hold(fd);
    // The read, write and execute bits only: never the set-id or sticky
    // bits, which would carry over to bytes from the network.
    if (replacing)
        ::fchmod(fd, older.st_mode & 0777);
    std::unique_ptr<FTPDownloadFile> file = make(folder, fd, unnamed, hidden, name, errorText);
    if (file)
        file->mSpaceHeld = spaceHeld;
    return file;
}

std::unique_ptr<FTPDownloadFile> FTPDownloadFile::append(const QString &path, QString *errorText)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *errorText = FTPPaths::SystemError(errno);
        return nullptr;
    }
    return make(-1, fd, false, std::string(), QByteArray(), errorText);
}

FTPDownloadFile::~FTPDownloadFile()
{
    FTPFileWorker::drop(mBell);
    bool dropped = false;
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        if (mShared->ending == Shared::Ending::None) {
            mShared->ending = Shared::Ending::Drop;
            dropped = true;
        }
    }
    mShared->wake.notify_one();
    // The worker removes a hidden name and closes the file once its write
    // under way, if any, has returned: a removal of the name would wait
    // for that write. A file whose worker was never started gets one for
    // this, as a removal can wait for the disk too; only when no thread
    // can be had is it done here.
    if (mWorkerStarted)
        return;
    if (dropped && FTPFileWorker::startThread([shared = mShared] { Shared::run(shared); }) == 0)
        return;
    mShared->removeHiddenName();
    mShared->closeFiles();
}

bool FTPDownloadFile::fail(int error)
{
    mError = failureText(error, mSpaceHeld);
    return false;
}

bool FTPDownloadFile::write(const char *data, qint64 size)
{
    if (mState != State::Open)
        return fail(EBADF);
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        if (mShared->error != 0)
            return fail(mShared->error);
        std::deque<FTPFileWorker::Block> &queue = mShared->queue;
        while (size > 0) {
            if (queue.empty() || queue.back().size == kBlockSize) {
                FTPFileWorker::Block block;
                if (!mShared->spare.empty()) {
                    block = std::move(mShared->spare.back());
                    mShared->spare.pop_back();
                } else {
                    block.data.reset(new char[kBlockSize]);
                }
                queue.push_back(std::move(block));
            }
            FTPFileWorker::Block &back = queue.back();
            const qint64 taken = qMin(size, kBlockSize - back.size);
            std::memcpy(back.data.get() + back.size, data, size_t(taken));
            back.size += taken;
            mShared->unwritten += taken;
            data += taken;
            size -= taken;
        }
    }
    mShared->wake.notify_one();
    if (!startWorker())
        return false;
    return true;
}

bool FTPDownloadFile::hasRoom()
{
    const std::lock_guard<std::mutex> lock(mShared->mutex);
    if (mShared->unwritten < kMostUnwritten || mShared->error != 0)
        return true;
    mShared->roomWanted = true;
    return false;
}

bool FTPDownloadFile::failed()
{
    const std::lock_guard<std::mutex> lock(mShared->mutex);
    if (mShared->error == 0)
        return false;
    fail(mShared->error);
    return true;
}

bool FTPDownloadFile::awaitWorker(State state, std::function<void(bool ok)> done)
{
    mDone = std::move(done);
    mState = state;
    mShared->wake.notify_one();
    if (!startWorker()) {
        mDone = nullptr;
        return false;
    }
    return true;
}

bool FTPDownloadFile::finish(std::function<void(bool ok)> done)
{
    if (mState != State::Open)
        return fail(EBADF);
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->finishWanted = true;
    }
    return awaitWorker(State::Finishing, std::move(done));
}

bool FTPDownloadFile::commit(std::function<void(bool ok)> done)
{
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        if (mState != State::Finished || mShared->error != 0)
            return fail(mShared->error != 0 ? mShared->error : EBADF);
        mShared->ending = Shared::Ending::Commit;
    }
    return awaitWorker(State::Committing, std::move(done));
}

void FTPDownloadFile::rung()
{
    int error = 0;
    bool reached = false;
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        error = mShared->error;
        reached = (mState == State::Finishing && mShared->flushed)
               || (mState == State::Committing && mShared->committed);
    }
    if (error != 0)
        mError = failureText(error, mSpaceHeld);
    if (reached) {
        mState = mState == State::Finishing ? State::Finished : State::Closed;
        // done may destroy this file: nothing of it is touched after.
        const std::function<void(bool ok)> done = std::move(mDone);
        mDone = nullptr;
        done(error == 0);
        return;
    }
    if (mState == State::Open && mWake) {
        const std::function<void()> wake = mWake;
        wake();
    }
}

bool FTPDownloadFile::startWorker()
{
    if (mWorkerStarted)
        return true;
    if (const int failure = FTPFileWorker::startThread([shared = mShared] { Shared::run(shared); }))
        return fail(failure);
    mWorkerStarted = true;
    return true;
}
