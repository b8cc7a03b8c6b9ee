// The data socket's connection: passive connects, the active-mode listener
// and its one accepted connection, TLS, the flow of data in and out, and
// the end of a transfer.

#include "ftp/ftpdatasocket.h"

#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"

#include <QTcpServer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the socket holds between reads. Bounded, so that a fast server waits
// (TCP flow control) instead of filling the memory while a download is
// written or a listing is checked against its limit.
constexpr qint64 kReadBufferSize = 1024 * 1024;
// Over TLS the socket reads at most this much at a time: Qt copies each read
// through buffers of that size it allocates afresh, and buffers this small
// come from the memory the process already has, where larger ones are
// mapped from the system and returned each time, page by page (several
// times slower in all, the first transfer of a process worst).
constexpr qint64 kTlsReadBufferSize = 64 * 1024;
// Upload blocks are SendBufferSize bytes, kept within sane bounds: a block
// of 0 bytes would never finish, a huge one would sit whole in memory.
constexpr qint64 kLargestBlock = 16 * 1024 * 1024;
// An upload reads whole blocks up to this much at a time and keeps up to
// kUploadWindow bytes queued on the connection, refilling once less than
// half of it is left: block by block, with one small block in flight, the
// socket would wait for the event loop between every two blocks. Qt hands
// the kernel one queued chunk each time the socket can take more, so the
// chunk is as large as the file's worker reads at a time: with the reads
// on the worker, chunks of 64 KiB in a 256 KiB window uploaded to local
// servers 5-15 % slower than curl, these 4-13 % faster.
constexpr qint64 kUploadChunk = 256 * 1024;
constexpr qint64 kUploadWindow = 1024 * 1024;
// Over TLS Qt encrypts all that is queued at once and copies the result
// through a buffer of that size allocated afresh: a small window keeps it
// in the memory the process has (see kTlsReadBufferSize).
constexpr qint64 kTlsUploadChunk = 32 * 1024;
constexpr qint64 kTlsUploadWindow = 96 * 1024;

QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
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
    // uncommitted temporary file goes with its FTPDownloadFile, which does
    // not wait for the disk.
    mSession = nullptr;
    disconnect(this, nullptr, this, nullptr);
    // The base class's close would tell the server that an upload cut off
    // with its session is complete.
    resetIfCutOff();
    if (mResetOnClose)
        resetConnection();
    if (mLingering >= 0)
        ::close(mLingering);
}

// --- connection

void FTPDataSocket::resetConnection()
{
    ++mGeneration;
    // Closing may emit signals at once; they belong to the old connection.
    mResetting = true;
    stopListening();
    if (mResetOnClose && socketDescriptor() != -1) {
        // A zero linger time makes the close a reset.
        const linger reset{1, 0};
        ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    }
    abort();
    if (mLingering >= 0) {
        ::close(mLingering);
        mLingering = -1;
    }
    mResetting = false;
    mAbandoned = false;
    mResetOnClose = false;
    mTls = false;
    mConnected = false;
    mAccepted = false;
    mTlsStarted = false;
    mSecured = false;
    mPeerClosed = false;
    mSending = false;
    mSendDone = false;
    mComplete = false;
    mServerConfirmed = false;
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
    setReadBufferSize(mTls ? kTlsReadBufferSize : kReadBufferSize);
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

void FTPDataSocket::stopListening()
{
    if (!mListener)
        return;
    mListener->close();
    mListener->deleteLater();
    mListener = nullptr;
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
    stopListening();
    if (!setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        const QString reason = errorString();
        inEngine([this, reason] { fail(reason); });
        return;
    }
    setReadBufferSize(mTls ? kTlsReadBufferSize : kReadBufferSize);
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

void FTPDataSocket::serverConfirmed()
{
    mServerConfirmed = true;
    // A download whose file waits only for this goes on now.
    if (mDownloadStored == Stored::Flushed && !mComplete && !mFailed)
        complete();
}

void FTPDataSocket::startWhenReady()
{
    if (!mSession || mTransfer == Transfer::None || !mConnected || mFailed || mComplete)
        return;
    if (mTls && !mSecured) {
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
        && (!mTls || mSecured) && !mFailed;
}

void FTPDataSocket::readIncoming()
{
    // One buffer serves every read: a fresh one each time would have the
    // memory allocator hand pages back and forth with the system.
    if (mReadBuffer.size() != kReadBufferSize)
        mReadBuffer.resize(kReadBufferSize);
    while (readable() && bytesAvailable() > 0) {
        // While the disk is behind, the rest waits in the socket, and TCP
        // holds the server back; the download's worker wakes us once it
        // has room.
        if (mDownload && !mDownload->hasRoom()) {
            waitForDisk();
            return;
        }
        const qint64 size = read(mReadBuffer.data(), mReadBuffer.size());
        if (size <= 0)
            return;
        const char *chunk = mReadBuffer.constData();
        mSpent = true;
        if (mTransfer == Transfer::Listing) {
            if (qint64(mFileData.size()) + size > MaxListingSize) {
                fail(QStringLiteral("The listing is larger than %1 MiB; it was not read.")
                         .arg(MaxListingSize / (1024 * 1024)),
                     Fault::Local);
                return;
            }
            mFileData.append(chunk, size);
            UpdateTransferStatus(mFileData.size());
            continue;
        }
        if (!writeDownload(chunk, size))
            return;
        mLocalLength += size;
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
    if (mTls && !mSecured) {
        fail(QStringLiteral("The server closed the data connection before it was secured."));
        return;
    }
    // What came before the close is read first: the end of the data and
    // the close often arrive together. While the disk is behind, the rest
    // is read, and the end taken, once the download's worker has room.
    readIncoming();
    if (mFailed || (readable() && bytesAvailable() > 0))
        return;
    closeAfterPeer();
    complete();
}

void FTPDataSocket::closeAfterPeer()
{
    // The server has sent everything. Over TLS its close_notify may come
    // with the TCP connection left open (Qt reports it as the remote
    // host's close and keeps the socket connected), and such a server
    // sends its closing reply only once we have closed our side: so our
    // side closes now, before the transfer is reported complete (which may
    // start the next one). This is a graceful close: a TLS close_notify
    // where none has been exchanged yet, then the TCP close. What the
    // close itself reports belongs to no transfer any more.
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    mResetting = true;
    disconnectFromHost();
    mResetting = false;
}

qint64 FTPDataSocket::uploadChunk() const
{
    return mTls ? kTlsUploadChunk : kUploadChunk;
}

qint64 FTPDataSocket::uploadWindow() const
{
    return mTls ? kTlsUploadWindow : kUploadWindow;
}

qint64 FTPDataSocket::queuedForSending() const
{
    return bytesToWrite() + encryptedBytesToWrite();
}

void FTPDataSocket::sendNextBlock()
{
    const qint64 blockSize = qBound(qint64(1), mSession ? mSession->SendBufferSize : 2048, kLargestBlock);
    const qint64 chunkSize = qMax(qint64(1), uploadChunk() / blockSize) * blockSize;
    while (queuedForSending() < uploadWindow()) {
        // The end of the data is the connection's close, once everything
        // queued has left.
        if (!mUpload || mUpload->atEnd()) {
            if (queuedForSending() == 0)
                finishUpload();
            return;
        }
        QByteArray &chunk = freeUploadChunk();
        chunk.resize(chunkSize);
        const qint64 size = mUpload->read(chunk.data(), chunkSize);
        chunk.resize(qMax(qint64(0), size));
        if (size < 0) {
            fail(QStringLiteral("Cannot read local file ") + shownName(mFileName) + QStringLiteral(". ")
                     + mUpload->errorString(),
                 Fault::Local);
            return;
        }
        if (size == 0) {
            // The file's worker has not read this far yet: its wake
            // brings us back. At the end, the loop's first test ends it.
            if (mUpload->atEnd())
                continue;
            waitForDisk();
            return;
        }
        mSpent = true;
        // Progress still comes block by block.
        for (qint64 done = 0; done < chunk.size(); done += blockSize) {
            mBytesSent += qMin(blockSize, chunk.size() - done);
            UpdateTransferStatus(mBytesSent);
        }
        write(chunk);
        if (mFailed || !mSession)
            return;
    }
}

QByteArray &FTPDataSocket::freeUploadChunk()
{
    // The socket keeps a chunk written to it (shared, not copied) until it
    // has left; one it has let go of is filled again, so that an upload
    // does not have the allocator fetch and return fresh pages all along.
    for (QByteArray &chunk : mUploadChunks) {
        if (chunk.isDetached())
            return chunk;
    }
    mUploadChunks.emplace_back();
    return mUploadChunks.back();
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
    if (mComplete || awaitDownloadFile())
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

void FTPDataSocket::fail(const QString &reason, Fault fault)
{
    failWith(errorPrefix() + reason, fault);
}

void FTPDataSocket::failWith(const QString &text, Fault fault)
{
    if (mFailed)
        return;
    QPointer<FTPSessionClass> session = mSession;
    closeTransfer();
    // Whatever the dropped connection still reports is ignored until the
    // next transfer begins.
    mFailed = true;
    if (session)
        session->dataTransferFailed(text, fault == Fault::Local);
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

void FTPDataSocket::resetIfCutOff()
{
    if (mTransfer == Transfer::Upload && !mSendDone)
        mResetOnClose = true;
}

void FTPDataSocket::closeTransfer()
{
    resetIfCutOff();
    resetConnection();
    closeLocalSide();
}

void FTPDataSocket::abandonTransfer(std::chrono::milliseconds grace)
{
    resetIfCutOff();
    // A server that has not connected yet has nothing to end.
    stopListening();
    closeLocalSide();
    mAbandoned = true;
    mFailed = true;
    mSpent = true;
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    const quint64 generation = mGeneration;
    QTimer::singleShot(grace, this, [this, generation] {
        if (mGeneration == generation && mAbandoned)
            resetConnection();
    });
}

// --- kinds of operation

QString FTPDataSocket::shownName(const QString &name)
{
    return FTPPaths::CheckName(name) ? name : FTPPaths::PrintableName(name);
}

bool FTPDataSocket::isDownloadOperation(FTPOperation operation)
{
    return operation == FTPOperation::GetFile || operation == FTPOperation::GetSingleFile
        || operation == FTPOperation::GetDir || operation == FTPOperation::GetDirImmediate;
}

bool FTPDataSocket::isUploadOperation(FTPOperation operation)
{
    return operation == FTPOperation::PutFile || operation == FTPOperation::PutSingleFile
        || operation == FTPOperation::RestartPutSingleFile || operation == FTPOperation::PutDir
        || operation == FTPOperation::PutDirImmediate;
}

bool FTPDataSocket::isListingOperation(FTPOperation operation)
{
    return operation == FTPOperation::GetDirList || operation == FTPOperation::GetDirListImmediate
        || operation == FTPOperation::DeleteDir || operation == FTPOperation::DeleteDirImmediate;
}
