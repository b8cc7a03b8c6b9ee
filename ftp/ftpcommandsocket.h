#pragma once

#include "ftp/ftpreplyreader.h"
#include "ftp/ftpstalereplies.h"

#include <QList>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <chrono>

class FTPSessionClass;

// The control connection of an FTP session: a TCP socket that can switch to
// TLS after "AUTH TLS", with the line splitter that turns what it receives
// into reply lines. It hands every event to its session; once the session
// lets go of it (Session() is null) it only waits to be deleted.
class FTPCommandSocket : public QSslSocket
{
    Q_OBJECT
public:
    explicit FTPCommandSocket(FTPSessionClass *session);

    FTPSessionClass *Session() const { return mSession; }
    // Cuts the tie to the session: later events are ignored.
    void detach() { mSession = nullptr; }

    FTPReplyReader &reader() { return mReader; }
    // What the server still owes on this connection for transfers given up.
    FTPStaleReplies &staleReplies() { return mStaleReplies; }
    // Moves everything received into the reader.
    void readIntoReader();

    // Sends a command line (with its line end), or holds it while a hold
    // is on.
    void send(const QByteArray &line);
    // After ABOR, what is sent next is held until the server answers
    // anything but a preliminary reply, or for at most limit. A server
    // still busy with the transfer may read ABOR and the next command in
    // one piece and keep only ABOR; once it has answered, it reads
    // commands one by one again.
    void holdAfterAbort(std::chrono::milliseconds limit);
    // A reply with code was read: a completion or refusal ends the hold.
    void replyRead(int code);

private:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
    void Event_Encrypted();
    void Event_SslErrors(const QList<QSslError> &errors);
    void releaseHeld();

    QPointer<FTPSessionClass> mSession;
    FTPReplyReader mReader;
    FTPStaleReplies mStaleReplies;
    // Runs while a hold is on.
    QTimer mHoldLimit;
    QByteArray mHeld;
};
