#pragma once

#include <QPointer>
#include <QTimer>

class FTPSessionClass;

// The inactivity timer of an FTP session: single-shot, re-armed by every
// step, every reply line and every move of data while an operation runs,
// so it fires only after the session's Timeout in which nothing happened.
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
