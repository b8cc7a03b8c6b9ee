// The data socket's local side: the listing gathered in memory, the file a
// download writes (a new file put in place once complete, or the partial
// file a resumed download appends to; see FTPDownloadFile) and the file an
// upload reads (FTPUploadFile). Both files wait for the disk on workers of
// their own; their news comes back here.

#include "ftp/ftpdatasocket.h"

#include "ftp/ftpdirectory.h"
#include "ftp/ftpdownloadfile.h"
#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"

#include <QFileInfo>
#include <QTimer>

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
    // A download's file that is not committed leaves nothing behind, and
    // neither file waits for the disk to let it go.
    mDownload.reset();
    mDownloadStored = Stored::Writing;
    mServerConfirmed = false;
    stopWaitingForDisk();
    mUpload.reset();
    mUploadChunks.clear();
    mFileData.clear();
    mFileData.squeeze();
    mTransfer = Transfer::None;
    mLocalLength = 0;
    mBytesSent = 0;
    mByteCount = 0;
}

QString FTPDataSocket::localWriteError(const QString &reason) const
{
    return QStringLiteral("Error writing local file: ") + shownName(mFileName) + QStringLiteral(". ") + reason;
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
    // file has arrived and reached the disk: until then an older copy
    // stays as it was.
    QString reason;
    mDownload = FTPDownloadFile::create(localPath, &reason);
    if (!mDownload) {
        *errorText = localWriteError(reason);
        mTransfer = Transfer::None;
        return false;
    }
    listenToLocalFile();
    startWhenReady();
    return true;
}

bool FTPDataSocket::prepareResumedDownload(const QString &name, const QString &localPath, qint64 *length,
                                           QString *errorText)
{
    beginLocalSide(Transfer::ResumedDownload, name);
    const QFileInfo info(localPath);
    // Only an existing plain file is resumed; the received bytes follow
    // what it holds.
    QString reason = QStringLiteral("There is no partial file to resume.");
    if (info.exists() && !info.isSymLink() && info.isFile())
        mDownload = FTPDownloadFile::append(localPath, &reason);
    else if (info.exists())
        reason = QStringLiteral("It is not a plain file.");
    if (!mDownload) {
        *errorText = localWriteError(reason);
        mTransfer = Transfer::None;
        return false;
    }
    mLocalLength = mDownload->initialSize();
    *length = mLocalLength;
    listenToLocalFile();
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
    QString reason;
    mUpload = FTPUploadFile::open(localPath, &reason);
    if (!mUpload) {
        *errorText = QStringLiteral("Cannot open file: ") + shownName(name) + QStringLiteral(". ") + reason;
        mTransfer = Transfer::None;
        return false;
    }
    if (!SetRestartPosition(offset, errorText)) {
        closeLocalSide();
        return false;
    }
    listenToLocalFile();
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
    // Nothing has been read yet: the reading starts there.
    mUpload->setStart(offset);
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
    if (other.mSpent || other.mTransfer == Transfer::None)
        return;
    mTransfer = other.mTransfer;
    mFileName = other.mFileName;
    mFileData = std::move(other.mFileData);
    mDownload = std::move(other.mDownload);
    mUpload = std::move(other.mUpload);
    mLocalLength = other.mLocalLength;
    mBytesSent = other.mBytesSent;
    mByteCount = other.mByteCount;
    other.mTransfer = Transfer::None;
    other.closeLocalSide();
    listenToLocalFile();
}

void FTPDataSocket::listenToLocalFile()
{
    // Each event is run in the engine, as every event of this connection
    // is; the file goes with this socket, so it never calls a socket that
    // has gone.
    if (mDownload)
        mDownload->setWake([this] { inEngine([this] { downloadWoken(); }); });
    if (mUpload)
        mUpload->setWake([this] { inEngine([this] { refillUpload(); }); });
}

// --- the download's way to the disk

bool FTPDataSocket::writeDownload(const char *data, qint64 size)
{
    if (!mDownload || !mDownload->write(data, size)) {
        failWith(localWriteError(mDownload ? mDownload->errorString() : QString()), Fault::Local);
        return false;
    }
    return true;
}

void FTPDataSocket::downloadWoken()
{
    if (!mDownload || mDownloadStored != Stored::Writing || mFailed)
        return;
    stopWaitingForDisk();
    // A write that failed is reported at once, not when the data ends.
    if (mDownload->failed()) {
        failWith(localWriteError(mDownload->errorString()), Fault::Local);
        return;
    }
    readIncoming();
    if (mPeerClosed && !mFailed)
        peerClosed();
}

void FTPDataSocket::waitForDisk()
{
    // Made once: an upload that outruns its file's worker waits here many
    // times a transfer.
    if (!mDiskWait) {
        mDiskWait = std::make_unique<QTimer>();
        connect(mDiskWait.get(), &QTimer::timeout, this, [this] { touch(); });
    }
    if (mDiskWait->isActive())
        return;
    mDiskWait->start(int(qBound(qint64(10), mSession ? mSession->Timeout / 2 : 1000, qint64(1000))));
    touch();
}

void FTPDataSocket::stopWaitingForDisk()
{
    if (mDiskWait)
        mDiskWait->stop();
}

bool FTPDataSocket::awaitDownloadFile()
{
    if (!mDownload)
        return false;
    // Either step ends in an event of the file's, run in the engine as
    // every event of this connection is.
    const auto stored = [this](bool ok) { inEngine([this, ok] { downloadStored(ok); }); };
    bool started = false;
    switch (mDownloadStored) {
    case Stored::Writing:
        started = mDownload->finish(stored);
        mDownloadStored = Stored::Flushing;
        break;
    case Stored::Flushed:
        // An older copy is replaced only once the server has said that it
        // sent the whole file.
        if (!mServerConfirmed)
            return true;
        started = mDownload->commit(stored);
        mDownloadStored = Stored::Committing;
        break;
    case Stored::Committed:
        return false;
    default:
        return true;
    }
    if (started)
        waitForDisk();
    else
        failWith(localWriteError(mDownload->errorString()), Fault::Local);
    return true;
}

void FTPDataSocket::downloadStored(bool ok)
{
    if (!mDownload || (mDownloadStored != Stored::Flushing && mDownloadStored != Stored::Committing))
        return;
    stopWaitingForDisk();
    if (!ok) {
        failWith(localWriteError(mDownload->errorString()), Fault::Local);
        return;
    }
    mDownloadStored = mDownloadStored == Stored::Flushing ? Stored::Flushed : Stored::Committed;
    complete();
}
