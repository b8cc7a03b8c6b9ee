/*
 * Turns the single-shot timeout into the session's connectionTimerFired call, dropped once the
 * session is gone.
 */
#include "ftp/ftpconnectiontimer.h"

#include "ftp/ftpsessionclass.h"

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass *session)
    : QTimer(session)
    , mSession(session)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &FTPConnectionTimer::Action);
}

void FTPConnectionTimer::Action()
{
    if (mSession)
        mSession->connectionTimerFired();
}
