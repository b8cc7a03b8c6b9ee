#include "ftp/ftpdatasocket.h"

#include "ftp/ftpdirectory.h"
#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpServer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the socket holds between reads. Bounded, so that a fast server waits
// (TCP flow control) instead of filling the memory while a download is
// written or a listing is checked against its limit.
constexpr qint64 kReadBufferSize = 256 * 1024;
// Upload blocks are SendBufferSize bytes, kept within sane bounds: a block
// of 0 bytes would never finish, a huge one would sit whole in memory.
constexpr qint64 kLargestBlock = 16 * 1024 * 1024;

QString shownName(const QString &name)
{
    return FTPPaths::CheckName(name) ? name : FTPPaths::PrintableName(name);
}

QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

bool isDownloadOperation(FTPOperation operation)
{
    return operation == FTPOperation::GetFile || operation == FTPOperation::GetSingleFile
        || operation == FTPOperation::GetDir || operation == FTPOperation::GetDirImmediate;
}

bool isUploadOperation(FTPOperation operation)
{
    return operation == FTPOperation::PutFile || operation == FTPOperation::PutSingleFile
        || operation == FTPOperation::RestartPutSingleFile || operation == FTPOperation::PutDir
        || operation == FTPOperation::PutDirImmediate;
}

bool isListingOperation(FTPOperation operation)
{
    return operation == FTPOperation::GetDirList || operation == FTPOperation::GetDirListImmediate
        || operation == FTPOperation::DeleteDir || operation == FTPOperation::DeleteDirImmediate;
}

} // namespace

// The active-mode listener: hands each incoming connection to the socket
// before Qt makes a socket of its own for it.
class FTPDataSocket::Listener : public QTcpServer
{
public:
    explicit Listener(FTPDataSocket *owner)
        : QTcpServer(owner)
        , mOwner(owner)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { mOwner->incomingConnection(descriptor); }

private:
    FTPDataSocket *mOwner;
};

FTPDataSocket::FTPDataSocket(FTPSessionClass *session)
    : QSslSocket(session)
    , mSession(session)
{
    setReadBufferSize(kReadBufferSize);
    connect(this, &QAbstractSocket::connected, this, &FTPDataSocket::Event_Connected);
    connect(this, &QIODevice::readyRead, this, &FTPDataSocket::Event_DataAvailable);
    connect(this, &QIODevice::bytesWritten, this, &FTPDataSocket::Event_SendComplete);
    connect(this, &QSslSocket::encryptedBytesWritten, this, &FTPDataSocket::Event_SendComplete);
    connect(this, &QAbstractSocket::errorOccurred, this, &FTPDataSocket::Event_Error);
    connect(this, &QAbstractSocket::disconnected, this, &FTPDataSocket::Event_Disconnected);
    connect(this, &QSslSocket::encrypted, this, &FTPDataSocket::Event_Encrypted);
    connect(this, &QSslSocket::sslErrors, this, &FTPDataSocket::Event_SslErrors);
}

FTPDataSocket::~FTPDataSocket()
{
    // The base class closes the connection after this destructor has run;
    // what it emits then must not reach this half-destroyed object. An
    // uncommitted temporary file goes with its QSaveFile.
    mSession = nullptr;
    disconnect(this, nullptr, this, nullptr);
    if (mLingering >= 0)
        ::close(mLingering);
}

// --- local side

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
    // A QSaveFile that is not committed removes its temporary file.
    if (mDownload)
        mDownload->cancelWriting();
    mDownload.reset();
    mAppend.reset();
    mUpload.reset();
    mFileData.clear();
    mFileData.squeeze();
    mTransfer = Transfer::None;
    mLocalLength = 0;
    mBytesSent = 0;
    mByteCount = 0;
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

// --- connection

void FTPDataSocket::resetConnection()
{
    ++mGeneration;
    // Closing may emit signals at once; they belong to the old connection.
    mResetting = true;
    if (mListener) {
        mListener->close();
        mListener->deleteLater();
        mListener = nullptr;
    }
    abort();
    if (mLingering >= 0) {
        ::close(mLingering);
        mLingering = -1;
    }
    mResetting = false;
    mTls = false;
    mConnected = false;
    mAccepted = false;
    mTlsStarted = false;
    mPeerClosed = false;
    mSending = false;
    mSendDone = false;
    mComplete = false;
    mSpent = false;
    mExpectedPeer.clear();
}

void FTPDataSocket::connectPassive(const QHostAddress &server, quint16 port)
{
    if (mSpent)
        closeLocalSide();
    resetConnection();
    mFailed = false;
    mTls = mSession && mSession->dataProtection();
    connectToHost(server, port);
}

FTPDataSocket::ListenResult FTPDataSocket::listenActive(const QHostAddress &local, quint16 port,
                                                        const QHostAddress &server, QString *errorText)
{
    if (mSpent)
        closeLocalSide();
    resetConnection();
    mFailed = false;
    mTls = mSession && mSession->dataProtection();
    auto *listener = new Listener(this);
    listener->setMaxPendingConnections(1);
    if (!listener->listen(local, port)) {
        const bool taken = listener->serverError() == QAbstractSocket::AddressInUseError;
        *errorText = listener->errorString();
        delete listener;
        return taken ? ListenResult::PortTaken : ListenResult::Failed;
    }
    mListener = listener;
    mExpectedPeer = server;
    return ListenResult::Listening;
}

bool FTPDataSocket::isListening() const
{
    return mListener && mListener->isListening();
}

void FTPDataSocket::incomingConnection(qintptr descriptor)
{
    const QHostAddress peer = peerOf(descriptor);
    if (!mListener || !mSession || mConnected
        || !peer.isEqual(mExpectedPeer, QHostAddress::TolerantConversion)) {
        // Only the server may bring the data: anyone else who reaches the
        // port first is turned away, and the listener waits on.
        ::close(int(descriptor));
        const QString text = QStringLiteral("Refused a data connection from ") + peer.toString()
                             + QStringLiteral(": it does not come from the server.");
        inEngine([this, text] {
            if (std::shared_ptr<FTPStatusClass> status = mSession->FTPStatusInstance)
                status->Status_FTP(text);
        });
        return;
    }
    // One connection is all a transfer takes.
    mListener->close();
    mListener->deleteLater();
    mListener = nullptr;
    if (!setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        const QString reason = errorString();
        inEngine([this, reason] { fail(reason); });
        return;
    }
    setReadBufferSize(kReadBufferSize);
    inEngine([this] {
        mConnected = true;
        touch();
        startWhenReady();
    });
}

void FTPDataSocket::serverAccepted()
{
    mAccepted = true;
    startWhenReady();
}

void FTPDataSocket::startWhenReady()
{
    if (!mSession || mTransfer == Transfer::None || !mConnected || mFailed || mComplete)
        return;
    if (mTls && !isEncrypted()) {
        // The handshake waits for the server's acceptance of the command:
        // a server sets up its side of the connection only then.
        if (!mAccepted || mTlsStarted)
            return;
        mTlsStarted = true;
        setSslConfiguration(mSession->tlsConfiguration());
        setPeerVerifyName(mSession->ServerAddress);
        startClientEncryption();
        return;
    }
    if (mTransfer == Transfer::Upload) {
        // Nothing is sent before the server has accepted STOR: a server
        // may drop what arrives earlier, and a refused STOR must not find
        // the file already on its way.
        if (mAccepted && !mSending) {
            mSending = true;
            sendNextBlock();
        }
        return;
    }
    readIncoming();
    if (mPeerClosed)
        peerClosed();
}

bool FTPDataSocket::readable() const
{
    return (mTransfer == Transfer::Listing || mTransfer == Transfer::Download
            || mTransfer == Transfer::ResumedDownload)
        && (!mTls || isEncrypted()) && !mFailed;
}

void FTPDataSocket::readIncoming()
{
    while (readable() && bytesAvailable() > 0) {
        const QByteArray chunk = read(kReadBufferSize);
        if (chunk.isEmpty())
            return;
        mSpent = true;
        if (mTransfer == Transfer::Listing) {
            if (qint64(mFileData.size()) + chunk.size() > MaxListingSize) {
                fail(QStringLiteral("The listing is larger than %1 MiB; it was not read.")
                         .arg(MaxListingSize / (1024 * 1024)));
                return;
            }
            mFileData += chunk;
            UpdateTransferStatus(mFileData.size());
            continue;
        }
        QFileDevice *file = mDownload ? static_cast<QFileDevice *>(mDownload.get()) : mAppend.get();
        if (!file || file->write(chunk) != chunk.size()) {
            fail(QStringLiteral("Error writing local file: ") + shownName(mFileName) + QStringLiteral(". ")
                 + (file ? file->errorString() : QString()));
            return;
        }
        mLocalLength += chunk.size();
        UpdateTransferStatus(mLocalLength);
    }
}

void FTPDataSocket::peerClosed()
{
    mPeerClosed = true;
    if (mTransfer == Transfer::None || mComplete || mFailed)
        return;
    mSpent = true;
    if (mTransfer == Transfer::Upload) {
        if (mSendDone)
            complete();
        else
            fail(QStringLiteral("The server closed the data connection before the whole file was sent."));
        return;
    }
    if (mTls && !isEncrypted()) {
        fail(QStringLiteral("The server closed the data connection before it was secured."));
        return;
    }
    // What came before the close is read first: the end of the data and
    // the close often arrive together.
    readIncoming();
    if (mFailed)
        return;
    complete();
}

void FTPDataSocket::sendNextBlock()
{
    const qint64 blockSize = qBound(qint64(1), mSession ? mSession->SendBufferSize : 2048, kLargestBlock);
    if (!mUpload || mUpload->atEnd()) {
        finishUpload();
        return;
    }
    const QByteArray block = mUpload->read(blockSize);
    if (block.isEmpty()) {
        if (mUpload->error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot read local file ") + shownName(mFileName) + QStringLiteral(". ")
                 + mUpload->errorString());
        else
            finishUpload();
        return;
    }
    mSpent = true;
    mBytesSent += block.size();
    UpdateTransferStatus(mBytesSent);
    write(block);
}

void FTPDataSocket::finishUpload()
{
    UpdateTransferStatus(mBytesSent);
    mUpload.reset();
    mSendDone = true;
    mSpent = true;
    // The close tells the server the file is complete; what is still
    // buffered goes out first. The socket closes its descriptor then, and a
    // close while the server still sends (TLS session tickets come when the
    // server gets round to them) turns into a reset, which makes the server
    // drop the end of the file unread. So a second descriptor keeps the
    // connection until the transfer ends, and the end of the data is a
    // half-close once everything has left (Event_Disconnected).
    if (socketDescriptor() != -1)
        mLingering = ::dup(int(socketDescriptor()));
    disconnectFromHost();
}

void FTPDataSocket::complete()
{
    if (mComplete)
        return;
    mComplete = true;
    mSpent = true;
    if (mSession)
        mSession->dataTransferFinished();
}

QString FTPDataSocket::errorPrefix() const
{
    Transfer transfer = mTransfer;
    if (transfer == Transfer::None && mSession) {
        const FTPOperation operation = mSession->operation();
        transfer = isListingOperation(operation) ? Transfer::Listing
                   : isUploadOperation(operation) ? Transfer::Upload
                                                  : Transfer::Download;
    }
    switch (transfer) {
    case Transfer::Listing:
        return QStringLiteral("Error while receiving the directory list: ");
    case Transfer::Upload:
        return QStringLiteral("Error while sending the file: ");
    default:
        return QStringLiteral("Error while receiving the file: ");
    }
}

void FTPDataSocket::fail(const QString &reason)
{
    if (mFailed)
        return;
    const QString text = errorPrefix() + reason;
    QPointer<FTPSessionClass> session = mSession;
    closeTransfer();
    // Whatever the dropped connection still reports is ignored until the
    // next transfer begins.
    mFailed = true;
    if (session)
        session->dataTransferFailed(text);
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    mByteCount = count;
    if (mSession)
        mSession->reportProgress(count);
}

void FTPDataSocket::touch()
{
    if (mSession)
        mSession->ResetConnectionTimer();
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
    if (mDownload) {
        ok = mDownload->commit();
        reason = mDownload->errorString();
        mDownload.reset();
    } else if (mAppend) {
        ok = mAppend->flush();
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

void FTPDataSocket::closeTransfer()
{
    resetConnection();
    closeLocalSide();
}

// --- events

void FTPDataSocket::inEngine(std::function<void()> work)
{
    if (!mSession || mResetting)
        return;
    QPointer<FTPDataSocket> self(this);
    const quint64 generation = mGeneration;
    mSession->runInEngine([self, generation, work] {
        if (!self || !self->mSession || self->mSession->dataSocket() != self || self->mGeneration != generation)
            return;
        work();
    });
}

void FTPDataSocket::Event_Connected()
{
    inEngine([this] {
        mConnected = true;
        touch();
        startWhenReady();
    });
}

void FTPDataSocket::Event_DataAvailable()
{
    inEngine([this] {
        touch();
        readIncoming();
    });
}

void FTPDataSocket::Event_SendComplete()
{
    inEngine([this] {
        touch();
        // The next block is read only when the last one has left, also
        // through TLS, so an upload holds one block in memory.
        if (mTransfer == Transfer::Upload && mSending && !mSendDone && !mFailed && bytesToWrite() == 0
            && encryptedBytesToWrite() == 0)
            sendNextBlock();
    });
}

void FTPDataSocket::Event_Error(QAbstractSocket::SocketError error)
{
    const QString reason = errorString();
    inEngine([this, error, reason] {
        touch();
        if (error == QAbstractSocket::RemoteHostClosedError)
            peerClosed();
        else if (!(mTransfer == Transfer::Upload && mComplete))
            fail(reason);
    });
}

void FTPDataSocket::Event_Disconnected()
{
    // Everything written, TLS's close_notify included, has left by now.
    if (mLingering >= 0)
        ::shutdown(mLingering, SHUT_WR);
    inEngine([this] {
        if (mTransfer == Transfer::Upload && mSendDone)
            complete();
        else if (mConnected)
            peerClosed();
    });
}

void FTPDataSocket::Event_Encrypted()
{
    inEngine([this] {
        touch();
        startWhenReady();
    });
}

void FTPDataSocket::Event_SslErrors(const QList<QSslError> &errors)
{
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons.append(error.errorString());
    // Never ignored: the handshake fails, and the operation ends naming
    // what was wrong with the certificate.
    inEngine([this, reasons] {
        fail(QStringLiteral("The server's certificate was not accepted on the data connection: ")
             + reasons.join(QStringLiteral("; ")));
    });
}
