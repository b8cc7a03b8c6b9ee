// The session's socket and timer events: the control connection's replies,
// errors and TLS handshake, the inactivity timer, and closing and retiring
// the sockets.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpconnectiontimer.h"
#include "ftp/ftpdatasocket.h"

// --- sockets

void FTPSessionClass::closeConnection()
{
    if (mCommandSocket)
        mCommandSocket->abort();
    if (mDataSocket)
        mDataSocket->closeTransfer();
}

void FTPSessionClass::dropSockets()
{
    if (mCommandSocket) {
        mCommandSocket->detach();
        mCommandSocket->abort();
        retire(mCommandSocket);
        mCommandSocket = nullptr;
    }
    if (mDataSocket) {
        mDataSocket->detach();
        mDataSocket->closeTransfer();
        retire(mDataSocket);
        mDataSocket = nullptr;
    }
}

void FTPSessionClass::retire(QObject *socket)
{
    mRetired.append(socket);
}

void FTPSessionClass::commandDataAvailable(FTPCommandSocket *socket)
{
    QPointer<FTPCommandSocket> guard(socket);
    runInEngine([this, guard] {
        if (!guard || guard != mCommandSocket)
            return;
        guard->readIntoReader();
        parseAvailableLines();
        // Replies that arrived while the lines were handled (the log lets
        // events run) bring no readyRead of their own. They are read on the
        // next turn of the event loop, not here: a server that never stops
        // talking must not keep the inactivity timer from its turn.
        if (guard && guard == mCommandSocket && guard->bytesAvailable() > 0)
            QMetaObject::invokeMethod(
                this, [this, guard] { commandDataAvailable(guard); }, Qt::QueuedConnection);
    });
}

void FTPSessionClass::parseAvailableLines()
{
    QPointer<FTPCommandSocket> socket = mCommandSocket;
    while (socket && socket == mCommandSocket) {
        FTPReplyReader &reader = socket->reader();
        if (reader.overflowed() || reader.replyOverflowed()) {
            const QString reason = reader.overflowed()
                                       ? QStringLiteral("The server sent a reply line longer than 64 KiB.")
                                       : QStringLiteral("The server sent a reply longer than 1 MiB.");
            const QString text = QStringLiteral("Error: ") + reason + QStringLiteral(" Ending session.");
            // Said once: nothing more is read from this connection.
            reader.clear();
            if (outliveControlConnection(reason))
                return;
            closeConnection();
            if (mOperationRunning) {
                EndFTPSession(text);
            } else if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance) {
                status->Error_FTP(text);
            }
            return;
        }
        if (!reader.hasLine())
            return;
        ParseCommandBuffer();
    }
}

void FTPSessionClass::commandSocketError(FTPCommandSocket *socket, QAbstractSocket::SocketError error)
{
    QPointer<FTPCommandSocket> guard(socket);
    runInEngine([this, guard, error] {
        if (!guard || guard != mCommandSocket)
            return;
        // Replies that came before the close are read first: a "221" and
        // the close often arrive together.
        guard->readIntoReader();
        parseAvailableLines();
        if (!guard || guard != mCommandSocket)
            return;
        const QString reason = guard->errorString();
        if (!mOperationRunning) {
            if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance)
                status->Status_FTP(reason);
            return;
        }
        if (atStep("QUIT") && !mQuitSuccessText.isEmpty() && error == QAbstractSocket::RemoteHostClosedError) {
            EndFTPSession(mQuitSuccessText);
            return;
        }
        if (outliveControlConnection(reason))
            return;
        EndFTPSession(QStringLiteral("Error: ") + reason);
    });
}

void FTPSessionClass::commandSocketEncrypted(FTPCommandSocket *socket)
{
    QPointer<FTPCommandSocket> guard(socket);
    runInEngine([this, guard] {
        if (!guard || guard != mCommandSocket || !mOperationRunning || !atStep("AUTH"))
            return;
        NextFTPStep(QStringLiteral("PBSZ"), QStringLiteral("PBSZ 0"), QStringLiteral("Sending PBSZ"));
    });
}

void FTPSessionClass::commandSocketSslErrors(FTPCommandSocket *socket, const QList<QSslError> &errors)
{
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons.append(error.errorString());
    QPointer<FTPCommandSocket> guard(socket);
    runInEngine([this, guard, reasons] {
        if (!guard || guard != mCommandSocket || !mOperationRunning)
            return;
        // The errors are never ignored: the socket drops the handshake, and
        // the log-on ends naming what was wrong with the certificate.
        closeConnection();
        EndFTPSession(QStringLiteral("Error: The server's certificate was not accepted: ")
                      + reasons.join(QStringLiteral("; ")));
    });
}

void FTPSessionClass::connectionTimerFired()
{
    runInEngine([this] {
        // A time-out that waited while the session was busy is stale when
        // the timer has been re-armed or the operation has ended since.
        if (!mOperationRunning || (mConnectionTimer && mConnectionTimer->isActive()))
            return;
        // The server still owes a reply; kept open, the connection would
        // hand it to the next command as that command's answer.
        closeConnection();
        EndFTPSession(QStringLiteral("Error: The connection timed out. Ending session."));
    });
}
