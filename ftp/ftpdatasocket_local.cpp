// The data socket's local side: the listing gathered in memory, the file a
// download writes (a temporary file renamed into place, or the partial file
// a resumed download appends to) and the file an upload reads.

#include "ftp/ftpdatasocket.h"

#include "ftp/ftpdirectory.h"
#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <aio.h>
#include <cerrno>
#include <fcntl.h>

namespace {

// A download hands what it has written to the disk every this many bytes.
constexpr qint64 kWriteBackStep = 8 * 1024 * 1024;

} // namespace

void FTPDataSocket::beginLocalSide(Transfer transfer, const QString &name)
{
    if (mSpent)
        resetConnection();
    closeLocalSide();
    mFailed = false;
    mTransfer = transfer;
    mFileName = name;
}

void FTPDataSocket::closeLocalSide()
{
    finishDurableSync();
    // A QSaveFile that is not committed removes its temporary file.
    if (mDownload)
        mDownload->cancelWriting();
    mDownload.reset();
    mAppend.reset();
    mUpload.reset();
    mUploadChunks.clear();
    mFileData.clear();
    mFileData.squeeze();
    mTransfer = Transfer::None;
    mLocalLength = 0;
    mUnflushed = 0;
    mBytesSent = 0;
    mByteCount = 0;
}

// A write or flush the disk takes only in part fails without a reason
// ("Unknown error"): the system gave none for the part it took. The next
// attempt on the rest brings the reason ("No space left on device").
bool FTPDataSocket::writeWhole(QFileDevice &file, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            // The write may have failed in the flush of what was buffered
            // before it: the attempt on the rest of that names the reason.
            flushWhole(file);
            return false;
        }
        done += written;
    }
    return true;
}

bool FTPDataSocket::flushWhole(QFileDevice &file)
{
    return file.flush() || file.flush();
}

void FTPDataSocket::SetFileList()
{
    beginLocalSide(Transfer::Listing, QString());
    startWhenReady();
}

bool FTPDataSocket::prepareDownload(const QString &name, const QString &localPath, QString *errorText)
{
    beginLocalSide(Transfer::Download, name);
    // Written beside the target and renamed over it only when the whole
    // file has arrived: until then an older copy stays as it was.
    auto file = std::make_unique<QSaveFile>(localPath);
    if (!file->open(QIODevice::WriteOnly)) {
        *errorText = QStringLiteral("Error writing local file: ") + shownName(name) + QStringLiteral(". ")
                     + file->errorString();
        mTransfer = Transfer::None;
        return false;
    }
    mDownload = std::move(file);
    startWhenReady();
    return true;
}

bool FTPDataSocket::prepareResumedDownload(const QString &name, const QString &localPath, qint64 *length,
                                           QString *errorText)
{
    beginLocalSide(Transfer::ResumedDownload, name);
    const QFileInfo info(localPath);
    auto file = std::make_unique<QFile>(localPath);
    // Only an existing plain file is resumed; the received bytes follow
    // what it holds.
    if (!info.exists() || info.isSymLink() || !info.isFile()
        || !file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        *errorText = QStringLiteral("Error writing local file: ") + shownName(name) + QStringLiteral(". ")
                     + (info.exists() ? file->errorString() : QStringLiteral("There is no partial file to resume."));
        mTransfer = Transfer::None;
        return false;
    }
    mLocalLength = file->size();
    *length = mLocalLength;
    mAppend = std::move(file);
    startWhenReady();
    return true;
}

bool FTPDataSocket::prepareUpload(const QString &name, const QString &localPath, qint64 offset, QString *errorText)
{
    beginLocalSide(Transfer::Upload, name);
    if (!QFileInfo::exists(localPath)) {
        *errorText = QStringLiteral("Cannot Find File: ") + shownName(name);
        mTransfer = Transfer::None;
        return false;
    }
    auto file = std::make_unique<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("Cannot open file: ") + shownName(name) + QStringLiteral(". ") + file->errorString();
        mTransfer = Transfer::None;
        return false;
    }
    mUpload = std::move(file);
    if (!SetRestartPosition(offset, errorText)) {
        closeLocalSide();
        return false;
    }
    startWhenReady();
    return true;
}

bool FTPDataSocket::SetRestartPosition(qint64 offset, QString *errorText)
{
    if (mTransfer != Transfer::Upload || !mUpload || mSending) {
        *errorText = QStringLiteral("Error while sending the file: No upload is waiting to start.");
        return false;
    }
    if (offset < 0) {
        *errorText = QStringLiteral("Error while sending the file: The restart position ") + QString::number(offset)
                     + QStringLiteral(" is not valid.");
        return false;
    }
    if (!mUpload->seek(qMin(offset, mUpload->size()))) {
        *errorText = QStringLiteral("Cannot open file: ") + shownName(mFileName) + QStringLiteral(". ")
                     + mUpload->errorString();
        return false;
    }
    return true;
}

bool FTPDataSocket::PutFileName(const QString &name)
{
    FTPSessionClass *session = mSession;
    if (!session)
        return false;
    const FTPOperation operation = session->operation();
    const QString folder = session->GetLocalDirectoryPathName();
    QString error;
    bool ok = true;
    if (isDownloadOperation(operation) || operation == FTPOperation::RestartGetSingleFile) {
        const QString path = FTPPaths::LocalPathForName(folder, name, FTPPaths::Access::Write, &error);
        if (path.isEmpty()) {
            error = QStringLiteral("Error writing local file: ") + shownName(name) + QStringLiteral(". ") + error;
            ok = false;
        } else if (operation == FTPOperation::RestartGetSingleFile) {
            qint64 length = 0;
            ok = prepareResumedDownload(name, path, &length, &error);
            if (ok)
                session->RestartByteCount = length;
        } else {
            ok = prepareDownload(name, path, &error);
        }
    } else if (isUploadOperation(operation) && operation != FTPOperation::PutDir
               && operation != FTPOperation::PutDirImmediate) {
        const QString path = FTPPaths::LocalPathForName(folder, name, FTPPaths::Access::Read, &error);
        ok = !path.isEmpty() && prepareUpload(name, path, 0, &error);
        if (path.isEmpty() && !QFileInfo::exists(FTPPaths::JoinPath(folder, name)))
            error = QStringLiteral("Cannot Find File: ") + shownName(name);
    } else {
        mFileName = name;
    }
    if (!ok)
        session->EndFTPSession(error);
    return ok;
}

bool FTPDataSocket::commitDownload(QString *errorText)
{
    if (!mComplete || (mTransfer != Transfer::Download && mTransfer != Transfer::ResumedDownload)) {
        *errorText = QStringLiteral("Error writing local file: ") + shownName(mFileName)
                     + QStringLiteral(". The download has not completed.");
        return false;
    }
    bool ok = true;
    QString reason;
    finishDurableSync();
    if (mDownload) {
        ok = flushWhole(*mDownload) && mDownload->commit();
        reason = mDownload->errorString();
        mDownload.reset();
    } else if (mAppend) {
        ok = flushWhole(*mAppend);
        reason = mAppend->errorString();
        mAppend->close();
        ok = ok && mAppend->error() == QFileDevice::NoError;
        mAppend.reset();
    }
    if (!ok)
        *errorText = QStringLiteral("Error writing local file: ") + shownName(mFileName) + QStringLiteral(". ") + reason;
    return ok;
}

bool FTPDataSocket::ParseDirectoryList(QString *errorText)
{
    FTPSessionClass *session = mSession;
    if (!session || !mComplete || mTransfer != Transfer::Listing) {
        *errorText = QStringLiteral("Error while receiving the directory list: The listing has not completed.");
        return false;
    }
    return FTPDirectoryClass::ParseDirectoryList(session->DirList, session->CurrentDirectoryIndex,
                                                 session->CurrentWorkingDirectory, session->decode(mFileData),
                                                 errorText);
}

void FTPDataSocket::adoptLocalSide(FTPDataSocket &other)
{
    closeLocalSide();
    other.finishDurableSync();
    if (other.mSpent || other.mTransfer == Transfer::None)
        return;
    mTransfer = other.mTransfer;
    mFileName = other.mFileName;
    mFileData = std::move(other.mFileData);
    mDownload = std::move(other.mDownload);
    mAppend = std::move(other.mAppend);
    mUpload = std::move(other.mUpload);
    mLocalLength = other.mLocalLength;
    mBytesSent = other.mBytesSent;
    mByteCount = other.mByteCount;
    other.mTransfer = Transfer::None;
    other.closeLocalSide();
}

// --- the download's way to the disk

void FTPDataSocket::startWriteBack(QFileDevice *file, qint64 written)
{
    // A finished download is flushed to the disk before it replaces the
    // older copy. Handing the written part to the disk as the transfer goes
    // on (without waiting for it) leaves little for that last flush.
    mUnflushed += written;
    if (mUnflushed < kWriteBackStep || !file->flush())
        return;
    mUnflushed = 0;
    ::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    // The write-back reaches the disk's own cache only; the disk empties
    // that only when asked, and a disk that is a file of a virtual
    // machine's host takes its time. So the data written so far is made
    // durable in the background, one request at a time, while the
    // transfer goes on; the last flush is then left with the tail.
    if (file == mDownload.get() && !durableSyncPending()) {
        mDurableSync = std::make_unique<aiocb>();
        mDurableSync->aio_fildes = file->handle();
        if (::aio_fsync(O_DSYNC, mDurableSync.get()) != 0)
            mDurableSync.reset();
    }
}

bool FTPDataSocket::durableSyncPending()
{
    if (!mDurableSync)
        return false;
    if (::aio_error(mDurableSync.get()) == EINPROGRESS)
        return true;
    ::aio_return(mDurableSync.get());
    mDurableSync.reset();
    return false;
}

void FTPDataSocket::finishDurableSync()
{
    // The request works on the file's descriptor: it must be done before
    // the file is committed, removed or closed.
    while (durableSyncPending()) {
        const aiocb *const requests[] = {mDurableSync.get()};
        ::aio_suspend(requests, 1, nullptr);
    }
}
