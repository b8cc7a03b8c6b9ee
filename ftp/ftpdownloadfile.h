#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// The local file of a download, on its way to the disk without the event
// loop ever waiting for the disk.
//
// A new file is written to a hidden temporary file beside its target and
// renamed over the target (commit) only once all of it has reached the
// disk, so an older copy stays as it was until the new one is whole and
// durable. A resumed download appends to the file that is there and keeps
// what arrived, whatever happens.
//
// The calls that can wait for the disk run on a worker thread of the
// file's own, which owns only the file's descriptor and touches no Qt
// object: every flush, and the close (the last close of a file waits for
// the pages still being written, the close of a file whose name is gone
// most of all). The event loop only opens, writes, renames and removes
// names. A file dropped before its commit (destroyed) returns at once: its
// temporary file is removed then and there, and the worker closes the
// descriptor whenever the disk lets it.
//
// While the download goes on, what it has written is flushed in the
// background every few megabytes, so that the last flush is left with the
// tail; a failure of any flush fails the file with the system's reason.
// Where the file system is one on which a flush can stall (a network or
// FUSE file system, see backgroundFlushSuits), nothing is flushed before
// the end: such a flush holds up the writes that follow it.
//
// For the event loop's thread only.
class FTPDownloadFile
{
public:
    // A new file for target, written beside it. Null with *errorText (the
    // system's reason) when it cannot be made.
    static std::unique_ptr<FTPDownloadFile> create(const QString &target, QString *errorText);
    // The existing file at path, appended to; path must not be a link.
    static std::unique_ptr<FTPDownloadFile> append(const QString &path, QString *errorText);
    ~FTPDownloadFile();

    FTPDownloadFile(const FTPDownloadFile &) = delete;
    FTPDownloadFile &operator=(const FTPDownloadFile &) = delete;

    // The file's length when it was opened.
    qint64 initialSize() const { return mInitialSize; }

    // Writes all of data. A write the disk takes only in part is tried
    // again on the rest: the attempt that fails names the reason ("No space
    // left on device"). False with errorString() when the data could not be
    // written or a flush in the background has failed.
    bool write(const char *data, qint64 size);

    // Flushes everything written and closes the file, on the worker, and
    // then calls done from the event loop with the outcome (false with
    // errorString()). Nothing is written after this. False with
    // errorString() when the flush could not be started; done is then not
    // called.
    bool finish(std::function<void(bool ok)> done);
    // Renames a new file whose finish succeeded over its target (a resumed
    // one is in place already). False with errorString().
    bool commit();

    QString errorString() const { return mError; }

private:
    struct Shared;
    enum class State { Open, Finishing, Closed };

    FTPDownloadFile(int descriptor, const QString &temporaryPath, const QString &target);
    static bool backgroundFlushSuits(int descriptor);
    bool fail(int error);
    void askWorker(bool Shared::*request);
    bool startWorker();

    std::shared_ptr<Shared> mShared;
    bool mWorkerStarted = false;
    State mState = State::Open;
    // The temporary file of a new file until its commit; empty for a
    // resumed one.
    QString mTemporaryPath;
    QString mTarget;
    qint64 mInitialSize = 0;
    bool mBackgroundFlush = false;
    qint64 mUnflushed = 0;
    std::unique_ptr<QSocketNotifier> mFinished;
    QString mError;
};
