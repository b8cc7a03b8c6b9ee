#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

// The local file of a download, on its way to the disk without the event
// loop ever waiting for the disk.
//
// A new file has no name in its folder until all of it is on the disk: it
// is an unnamed file (O_TMPFILE) in the target's folder, given a name and
// renamed over the target (commit) only once its last flush has succeeded,
// so that an older copy stays as it was until the new one is whole and
// durable, and a process killed half-way leaves nothing behind. Where the
// file system has no unnamed files, it is a hidden file beside the target
// (FTPLeftovers names it), locked while it is written, so that one left by
// a download that died is removed by a later download into that folder
// and never taken for a file; one the sweep keeps for its age is named
// when the download runs out of room. An older copy that the user may not
// write is not replaced (as a copy by hand would refuse it); the new copy
// takes the older copy's read, write and execute bits, never its set-id or
// sticky bits. A resumed download appends to the file that is there and
// keeps what arrived, whatever happens.
//
// Every call on the file that can wait for the disk runs on a worker thread
// of the file's own (FTPFileWorker): the writes, the flushes, the naming,
// the flush of the folder after the rename, the removal of a dropped
// file's hidden name, and the close. The event loop
// only hands the worker the data; what the worker has not yet written is
// bounded (hasRoom), and the caller stops reading from the network while it
// is full, so that TCP slows the server down to the disk's pace. A file
// dropped before its commit (destroyed) returns at once, even while the
// worker sits in a call that waits for the disk; the worker then removes
// the hidden name, if the file has one, and lets the file go whenever the
// disk lets it. A worker that never returns leaves the name locked, and a
// sweep after the program has ended removes it.
//
// While the download goes on, what the worker has written is flushed in the
// background every few megabytes (on a second thread, so that the writes go
// on meanwhile), so that the last flush is left with the tail. A failure of
// any write or flush fails the file with the system's reason. Where the
// file system is one on which a flush holds up the writes or can stall (see
// FTPFileSystem::flushesBesideWrites), nothing is flushed before the end.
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

    // Called from the event loop when the worker has room again after
    // hasRoom() said no, and when the file has failed (errorString()) while
    // it is written. It may destroy this file.
    void setWake(std::function<void()> wake) { mWake = std::move(wake); }

    // Hands data to the worker, which writes all of it (a write the disk
    // takes only in part is tried again on the rest, so that the attempt
    // that fails names the reason). False with errorString() once a write
    // or a flush has failed.
    bool write(const char *data, qint64 size);
    // False while the worker holds as much unwritten data as it takes: the
    // caller stops handing it data until the wake comes.
    bool hasRoom();
    // True once a write or a flush has failed (errorString()).
    bool failed();

    // Has the worker write everything handed to it and flush it, and then
    // calls done from the event loop with the outcome (false with
    // errorString()). Nothing is written after this. False with
    // errorString() when the worker could not be started; done is then not
    // called. done may destroy this file.
    bool finish(std::function<void(bool ok)> done);
    // After a finish that succeeded: gives a new file its name, closes it
    // and renames it over its target, flushes the folder so that the new
    // name is on the disk too (a resumed one is only closed), on the
    // worker; then calls done from the event loop. A close that fails
    // leaves the older copy in place and removes the new file; a failure
    // of the folder's flush is reported, with the new file in place. A
    // file destroyed after commit has been asked is still committed. A
    // hidden file that another program removed meanwhile fails with a text
    // that says so. False with errorString() when the file was not
    // finished; done is then not called.
    bool commit(std::function<void(bool ok)> done);

    QString errorString() const { return mError; }

private:
    struct Shared;
    enum class State { Open, Finishing, Finished, Committing, Closed };

    explicit FTPDownloadFile(std::shared_ptr<Shared> shared);
    static std::unique_ptr<FTPDownloadFile> make(int folder, int descriptor, bool unnamed,
                                                 const std::string &hiddenName, const QByteArray &targetName,
                                                 QString *errorText);
    bool fail(int error);
    bool startWorker();
    void rung();
    bool awaitWorker(State state, std::function<void(bool ok)> done);

    std::shared_ptr<Shared> mShared;
    std::unique_ptr<QSocketNotifier> mBell;
    bool mWorkerStarted = false;
    State mState = State::Open;
    qint64 mInitialSize = 0;
    std::function<void()> mWake;
    std::function<void(bool ok)> mDone;
    QString mError;
    // What leftovers of the folder, kept by its sweep for their age, hold:
    // said with a failure for lack of room.
    QString mSpaceHeld;
};
