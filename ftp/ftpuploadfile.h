#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// The local file of an upload, read without the event loop ever waiting
// for the disk: a worker thread of the file's own (FTPFileWorker) reads
// ahead into a few blocks, and the event loop takes what is there. A slow
// USB stick or a stalled network folder holds up the worker's read, never
// the window; the upload then waits for the data and goes on when it
// comes. Dropping the file (destroying it) returns at once, even while the
// worker waits in a read.
//
// For the event loop's thread only.
class FTPUploadFile
{
public:
    // The file at path, opened for reading. Null with *errorText (the
    // system's reason) when it cannot be opened.
    static std::unique_ptr<FTPUploadFile> open(const QString &path, QString *errorText);
    ~FTPUploadFile();

    FTPUploadFile(const FTPUploadFile &) = delete;
    FTPUploadFile &operator=(const FTPUploadFile &) = delete;

    // The file's length when it was opened.
    qint64 size() const { return mSize; }
    // Where the reading starts: offset, or the end when offset is past it.
    // Only before the first read; false otherwise.
    bool setStart(qint64 offset);

    // Called from the event loop when data has come after read() found
    // none, or the file has failed. It may destroy this file.
    void setWake(std::function<void()> wake) { mWake = std::move(wake); }

    // Takes up to most bytes that the worker has read into data and
    // returns their count: 0 when none has come yet (the wake follows when
    // some does) and at the end of the file; -1 with errorString() when the
    // file could not be read. The first call starts the reading.
    qint64 read(char *data, qint64 most);
    // Everything has been read and taken.
    bool atEnd() const;

    QString errorString() const { return mError; }

private:
    struct Shared;

    FTPUploadFile(std::shared_ptr<Shared> shared, qint64 size);
    void rung();

    std::shared_ptr<Shared> mShared;
    std::unique_ptr<QSocketNotifier> mBell;
    bool mWorkerStarted = false;
    qint64 mSize = 0;
    std::function<void()> mWake;
    QString mError;
};
