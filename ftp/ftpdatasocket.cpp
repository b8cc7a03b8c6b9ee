#include "ftp/ftpdatasocket.h"

#include "ftp/ftpsessionclass.h"

FTPDataSocket::FTPDataSocket(FTPSessionClass *session)
    : QSslSocket(session)
    , mSession(session)
{
}

void FTPDataSocket::closeTransfer()
{
    abort();
}
