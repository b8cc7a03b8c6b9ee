#pragma once

#include "ftp/ftpsessionclass.h"

#include "recordingftplog.h"

#include <QSignalSpy>

#include <functional>
#include <memory>

// A session with a recording log and a spy on its outcomes, for tests that
// run operations one after another and look at how each ended.
class FtpSessionRig
{
public:
    // Makes the session (a subclass, say) for the rig's log; a plain
    // session when not given.
    using Factory = std::function<std::unique_ptr<FTPSessionClass>(FTPLogSink *)>;
    explicit FtpSessionRig(const Factory &make = {});

    FTPSessionClass &session() { return *mSession; }
    FTPSessionClass *get() { return mSession.get(); }
    // Hands the session over (for tests that delete it their own way).
    FTPSessionClass *release() { return mSession.release(); }

    // Waits until the session has signalled its outcome count times in
    // all; false when it has not within a bound only a hung session
    // reaches.
    bool waitForEnd(int count = -1);
    // Starts an operation (the entry returned true) and waits for its end.
    bool run(bool started);
    bool lastSuccess() const;
    QString lastText() const;
    int endings() const { return int(mSpy.count()); }
    QList<QPair<bool, QString>> allEndings() const;

    RecordingFtpLog log;

private:
    std::unique_ptr<FTPSessionClass> mSession;
    QSignalSpy mSpy;
};
