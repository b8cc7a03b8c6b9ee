#pragma once

#include <QPointer>
#include <QSslSocket>

class FTPSessionClass;

// The data connection of an FTP session (listings and file bodies). Made
// together with the control connection; the session asks it to drop
// whatever transfer it carries when an operation is aborted or the session
// closes.
class FTPDataSocket : public QSslSocket
{
    Q_OBJECT
public:
    explicit FTPDataSocket(FTPSessionClass *session);

    FTPSessionClass *Session() const { return mSession; }
    void detach() { mSession = nullptr; }

    // Drops the transfer in progress, if any: the connection is cut and
    // nothing more is read or written.
    virtual void closeTransfer();

private:
    QPointer<FTPSessionClass> mSession;
};
