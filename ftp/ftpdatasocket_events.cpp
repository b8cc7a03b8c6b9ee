// The data socket's events: each runs inside the session's step engine,
// and only for the connection it came from.

#include "ftp/ftpdatasocket.h"

#include "ftp/ftpsessionclass.h"

#include <QPointer>

#include <sys/socket.h>

// --- events

void FTPDataSocket::inEngine(std::function<void()> work)
{
    if (!mSession || mResetting || mAbandoned)
        return;
    QPointer<FTPDataSocket> self(this);
    const quint64 generation = mGeneration;
    mSession->runInEngine([self, generation, work] {
        if (!self || !self->mSession || self->mSession->dataSocket() != self || self->mGeneration != generation
            || self->mAbandoned)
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
    // Over TLS Qt reports every few KiB it decrypts: the read waits until
    // Qt is through with what arrived and then takes it all at once.
    if (mode() != QSslSocket::UnencryptedMode) {
        if (!mReadQueued) {
            mReadQueued = true;
            QMetaObject::invokeMethod(this, &FTPDataSocket::readQueued, Qt::QueuedConnection);
        }
        return;
    }
    inEngine([this] {
        touch();
        readIncoming();
    });
}

void FTPDataSocket::readQueued()
{
    mReadQueued = false;
    inEngine([this] {
        touch();
        readIncoming();
    });
}

void FTPDataSocket::Event_SendComplete()
{
    // Over TLS Qt reports this from inside its own sending, which goes on
    // with the TLS state once the signal returns: the refill waits until Qt
    // is through, since a local file that fails then ends the connection
    // and frees that state (a crash).
    if (mode() != QSslSocket::UnencryptedMode) {
        if (!mSendQueued) {
            mSendQueued = true;
            QMetaObject::invokeMethod(this, &FTPDataSocket::sendQueued, Qt::QueuedConnection);
        }
        return;
    }
    inEngine([this] { refillUpload(); });
}

void FTPDataSocket::sendQueued()
{
    mSendQueued = false;
    inEngine([this] { refillUpload(); });
}

void FTPDataSocket::refillUpload()
{
    stopWaitingForDisk();
    touch();
    // Refilled before the queue runs dry, also through TLS; an upload holds
    // at most the window and one chunk in memory.
    if (mTransfer == Transfer::Upload && mSending && !mSendDone && !mFailed && queuedForSending() < uploadWindow() / 2)
        sendNextBlock();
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
    // Noted at once, not when the engine gets to it: by then the server
    // may have sent everything and gone, and the socket no longer says it
    // was encrypted.
    if (!mResetting && !mAbandoned)
        mSecured = true;
    // The transfer starts once Qt is through with the handshake: its first
    // block, or a failure of the local file that ends the connection, must
    // not run inside Qt's own TLS work.
    QMetaObject::invokeMethod(
        this,
        [this] {
            inEngine([this] {
                touch();
                startWhenReady();
            });
        },
        Qt::QueuedConnection);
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
