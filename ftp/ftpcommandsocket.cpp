/*
 * Forwards each event of the control connection to its session through a guarded pointer, so
 * events after detach or the session's deletion are dropped. Commands go through send, which
 * queues them in one buffer while the post-ABOR hold timer runs; replyRead or the timer's expiry
 * writes that buffer out in one piece, in the order sent.
 */
#include "ftp/ftpcommandsocket.h"

#include "ftp/ftpsessionclass.h"

#include <utility>

FTPCommandSocket::FTPCommandSocket(FTPSessionClass *session)
    : QSslSocket(session)
    , mSession(session)
{
    // A server that sends faster than its lines are handled waits (TCP flow
    // control) instead of filling the memory.
    setReadBufferSize(4 * FTPReplyReader::MaxLineLength);
    connect(this, &QIODevice::readyRead, this, &FTPCommandSocket::Event_DataAvailable);
    connect(this, &QAbstractSocket::errorOccurred, this, &FTPCommandSocket::Event_Error);
    connect(this, &QSslSocket::encrypted, this, &FTPCommandSocket::Event_Encrypted);
    connect(this, &QSslSocket::sslErrors, this, &FTPCommandSocket::Event_SslErrors);
    mHoldLimit.setSingleShot(true);
    connect(&mHoldLimit, &QTimer::timeout, this, &FTPCommandSocket::releaseHeld);
}

void FTPCommandSocket::send(const QByteArray &line)
{
    // An active timer is the hold itself: only holdAfterAbort starts it, and releaseHeld stops it.
    if (mHoldLimit.isActive())
        mHeld.append(line);
    else
        write(line);
}

void FTPCommandSocket::holdAfterAbort(std::chrono::milliseconds limit)
{
    mHoldLimit.start(limit);
}

void FTPCommandSocket::replyRead(int code)
{
    // Codes below 200 are preliminary and keep the hold: a 150 keeps it, while a 226 or 426 ends
    // it.
    if (mHoldLimit.isActive() && code >= 200)
        releaseHeld();
}

void FTPCommandSocket::releaseHeld()
{
    mHoldLimit.stop();
    if (mHeld.isEmpty())
        return;
    // The buffer is emptied before writing, so a second release finds nothing; on a socket no
    // longer connected, the held commands are dropped.
    const QByteArray held = std::exchange(mHeld, QByteArray());
    if (state() == QAbstractSocket::ConnectedState)
        write(held);
}

void FTPCommandSocket::readIntoReader()
{
    // A socket closed meanwhile (a refused certificate closes it) has
    // nothing more to give.
    if (!isReadable())
        return;
    const QByteArray data = readAll();
    if (!data.isEmpty())
        mReader.append(data);
}

void FTPCommandSocket::Event_DataAvailable()
{
    if (mSession)
        mSession->commandDataAvailable(this);
}

void FTPCommandSocket::Event_Error(QAbstractSocket::SocketError error)
{
    if (mSession)
        mSession->commandSocketError(this, error);
}

void FTPCommandSocket::Event_Encrypted()
{
    if (mSession)
        mSession->commandSocketEncrypted(this);
}

void FTPCommandSocket::Event_SslErrors(const QList<QSslError> &errors)
{
    if (mSession)
        mSession->commandSocketSslErrors(this, errors);
}
