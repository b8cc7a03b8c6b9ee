#pragma once

#include "ftp/ftpreplyreader.h"
#include "ftp/ftpstalereplies.h"

#include <QList>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>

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

private:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
    void Event_Encrypted();
    void Event_SslErrors(const QList<QSslError> &errors);

    QPointer<FTPSessionClass> mSession;
    FTPReplyReader mReader;
    FTPStaleReplies mStaleReplies;
};
