#pragma once

#include <QPointer>
#include <QTimer>

class FTPSessionClass;

// The inactivity timer of an FTP session: single-shot, re-armed by every
// step and every move of data while an operation runs, so it fires after
// the session's Timeout in which the operation did not move on. Reply lines
// do not re-arm it: a reply must be complete within the time-out.
class FTPConnectionTimer : public QTimer
{
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass *session);

    FTPSessionClass *Session() const { return mSession; }

private:
    void Action();

    QPointer<FTPSessionClass> mSession;
};
