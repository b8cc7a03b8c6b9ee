/*
 * Reads an upload's local file on a worker thread so that the event loop never waits on the disk.
 * open() builds the shared state, setStart may set the offset, and the first read() starts
 * Shared::run, which seeks there and reads blocks while fewer than kReadAhead bytes wait. read()
 * copies from ready under the mutex and hands emptied blocks back as spare. When read() finds
 * nothing, it sets dataWanted, and the worker rings the bell whose callback is rung(). The
 * destructor only sets stop; the worker holds its own reference to Shared and closes the
 * descriptor itself.
 */
#include "ftp/ftpuploadfile.h"

#include "ftp/ftpfileworker.h"
#include "ftp/ftppaths.h"

#include <QFile>
#include <QSocketNotifier>

#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The worker reads blocks of this size and keeps up to kReadAhead bytes
// ready: more than the most an upload keeps queued on its connection, so
// that a refill finds its data.
constexpr qint64 kBlockSize = 256 * 1024;
constexpr qint64 kReadAhead = 4 * kBlockSize;

} // namespace

struct FTPUploadFile::Shared : FTPFileWorker
{
    explicit Shared(int fd)
        : descriptor(fd)
    {
    }

    // Under the lock: the blocks read and not yet taken, oldest first, and
    // how much of the first has been taken; the blocks taken, to be filled
    // again; their bytes.
    std::deque<Block> ready;
    qint64 takenOfFront = 0;
    std::vector<Block> spare;
    qint64 readyBytes = 0;
    qint64 start = 0;
    bool endReached = false;
    bool dataWanted = false;
    bool stop = false;
    // The worker closes it.
    const int descriptor;

    static void run(const std::shared_ptr<Shared> &shared);
};

void FTPUploadFile::Shared::run(const std::shared_ptr<Shared> &shared)
{
    Shared &s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (::lseek(s.descriptor, s.start, SEEK_SET) < 0)
        s.record(errno);
    while (s.error == 0 && !s.endReached) {
        // Sleeps while kReadAhead or more bytes wait untaken; read() notifies after it takes data,
        // and the destructor notifies after it sets stop.
        s.wake.wait(lock, [&s] { return s.stop || s.readyBytes < kReadAhead; });
        if (s.stop)
            break;
        Block block;
        if (!s.spare.empty()) {
            block = std::move(s.spare.back());
            s.spare.pop_back();
        } else {
            block.data.reset(new char[kBlockSize]);
        }
        // The lock is released around the disk read, so read(), atEnd() and the destructor never
        // wait for the disk; meanwhile the block belongs to this thread alone.
        lock.unlock();
        ssize_t got = 0;
        const int failure = retried([&] {
            got = ::read(s.descriptor, block.data.get(), size_t(kBlockSize));
            return got < 0 ? -1 : 0;
        });
        lock.lock();
        if (failure != 0)
            s.record(failure);
        else if (got == 0)
            s.endReached = true;
        // A failed read leaves got negative, so its block is not queued and is freed when it goes
        // out of scope.
        if (got > 0) {
            block.size = got;
            s.readyBytes += got;
            s.ready.push_back(std::move(block));
        }
        // A failure is news whether or not the event loop waits for data.
        if (s.dataWanted || failure != 0) {
            s.dataWanted = false;
            s.ring();
        }
    }
    lock.unlock();
    ::close(s.descriptor);
}

FTPUploadFile::FTPUploadFile(std::shared_ptr<Shared> shared, qint64 size)
    : mShared(std::move(shared))
    , mSize(size)
{
    // The callback captures this; the destructor drops the bell before doing anything else.
    mBell = FTPFileWorker::listen(mShared, [this] { rung(); });
}

std::unique_ptr<FTPUploadFile> FTPUploadFile::open(const QString &path, QString *errorText)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *errorText = FTPPaths::SystemError(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto shared = std::make_shared<Shared>(fd);
    if (!shared->usable()) {
        *errorText = FTPPaths::SystemError(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FTPUploadFile>(new FTPUploadFile(std::move(shared), status.st_size));
}

FTPUploadFile::~FTPUploadFile()
{
    FTPFileWorker::drop(mBell);
    // With no worker started, nothing else uses the descriptor, so it is closed here.
    if (!mWorkerStarted) {
        ::close(mShared->descriptor);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->stop = true;
    }
    mShared->wake.notify_one();
}

bool FTPUploadFile::setStart(qint64 offset)
{
    if (mWorkerStarted || offset < 0)
        return false;
    // Clamped to the size at open: for a 100-byte file, an offset of 150 starts at 100, and the
    // first read finds the end of the file.
    mShared->start = qMin(offset, mSize);
    return true;
}

qint64 FTPUploadFile::read(char *data, qint64 most)
{
    if (!mWorkerStarted) {
        if (const int failure = FTPFileWorker::startThread([shared = mShared] { Shared::run(shared); })) {
            mError = FTPPaths::SystemError(failure);
            return -1;
        }
        mWorkerStarted = true;
    }
    qint64 taken = 0;
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        if (mShared->error != 0) {
            mError = FTPPaths::SystemError(mShared->error);
            return -1;
        }
        std::deque<FTPFileWorker::Block> &ready = mShared->ready;
        // The copy spans blocks: with most 300 and two 256-byte blocks ready, 256 bytes come from
        // the first block, which goes back to spare, and 44 from the second, which leaves
        // takenOfFront at 44.
        while (taken < most && !ready.empty()) {
            FTPFileWorker::Block &front = ready.front();
            const qint64 part = qMin(most - taken, front.size - mShared->takenOfFront);
            std::memcpy(data + taken, front.data.get() + mShared->takenOfFront, size_t(part));
            taken += part;
            mShared->takenOfFront += part;
            if (mShared->takenOfFront == front.size) {
                mShared->takenOfFront = 0;
                front.size = 0;
                mShared->spare.push_back(std::move(front));
                ready.pop_front();
            }
        }
        mShared->readyBytes -= taken;
        // Only an empty take before the end asks the worker to ring when a block arrives; that
        // ring becomes the wake described by setWake.
        if (taken == 0 && !mShared->endReached)
            mShared->dataWanted = true;
    }
    // Taking data may bring readyBytes below kReadAhead, which is the condition the worker waits
    // for.
    if (taken > 0)
        mShared->wake.notify_one();
    return taken;
}

bool FTPUploadFile::atEnd() const
{
    const std::lock_guard<std::mutex> lock(mShared->mutex);
    // A recorded error makes this false even after the worker reached the end, so the caller
    // learns of the failure through read().
    return mShared->endReached && mShared->readyBytes == 0 && mShared->error == 0;
}

void FTPUploadFile::rung()
{
    if (mWake) {
        // Copied before the call, because the callback may destroy this file and mWake with it.
        const std::function<void()> wake = mWake;
        wake();
    }
}
