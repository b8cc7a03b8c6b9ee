#pragma once

#include <QtGlobal>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

// What a transfer's local file (FTPDownloadFile, FTPUploadFile) shares with
// the worker thread that makes every call on it that can wait for the disk:
// the lock, the wake-up of the worker, the first failure, and the bell the
// worker rings when the event loop has something to look at.
//
// The worker owns only the file's descriptors and plain byte buffers and
// touches no Qt object; it holds the lock only to look at requests and to
// move buffers, never across a call to the disk, so the event loop never
// waits for it. The event loop learns of the worker's news through the bell
// (an eventfd) and a QSocketNotifier, never by waiting.
struct FTPFileWorker
{
    // A block of bytes on its way between the event loop and the disk.
    struct Block
    {
        std::unique_ptr<char[]> data;
        qint64 size = 0;
    };

    FTPFileWorker();
    virtual ~FTPFileWorker();
    FTPFileWorker(const FTPFileWorker &) = delete;
    FTPFileWorker &operator=(const FTPFileWorker &) = delete;

    // False when the bell could not be made: the file cannot be used.
    bool usable() const { return bell >= 0; }

    // Worker side: rings the bell; never blocks.
    void ring();
    // Keeps the first failure; the caller holds the lock. Linux reports a
    // failed write-back once per open file, so the first report is the one
    // that counts.
    void record(int failure)
    {
        if (error == 0 && failure != 0)
            error = failure;
    }

    // Event loop side: a notifier that runs onRing on the event loop each
    // time the bell rings, with the bell cleared. It holds worker alive. A
    // notifier in use is let go of with drop, never deleted: onRing may
    // destroy the file that owns it.
    static std::unique_ptr<QSocketNotifier> listen(const std::shared_ptr<FTPFileWorker> &worker,
                                                   std::function<void()> onRing);
    static void drop(std::unique_ptr<QSocketNotifier> &notifier);

    // Runs work on a thread of its own that nobody waits for. 0, or the
    // error number when no thread could be had.
    static int startThread(std::function<void()> work);

    // The error number of a call that failed (0 when it did not); a call
    // interrupted by a signal is tried again.
    template<typename Call>
    static int retried(Call call)
    {
        for (;;) {
            if (call() == 0)
                return 0;
            if (errno != EINTR)
                return errno;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    // The first failure of a call to the disk, an error number; under the
    // lock.
    int error = 0;

private:
    int bell = -1;
};
