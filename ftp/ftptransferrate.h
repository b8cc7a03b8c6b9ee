#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <utility>

// How much data an operation has moved, and how fast over the last window
// of time: the FTP routines' waits go on past their total bound only while
// a transfer keeps a usable rate. Times are milliseconds on one clock the
// caller keeps.
class FTPTransferRate
{
public:
    FTPTransferRate(std::chrono::milliseconds window, qint64 usableBytesPerSecond);

    // A progress report: the transfer's count so far. A count that falls
    // belongs to a new transfer.
    void report(qint64 count);
    // Notes how far the data has come at time now; called often (every
    // few milliseconds), it keeps a note every 100 ms.
    void sample(qint64 now);
    // The data has moved at the usable rate or faster over the whole last
    // window: a transfer whose average over the window is at or above the
    // usable rate is never judged too slow, at whatever phase its bursts
    // land against the notes. False before a whole window has passed.
    bool usable(qint64 now) const;

private:
    qint64 mWindow;
    qint64 mUsable;
    qint64 mMoved = 0;
    qint64 mLastCount = 0;
    // (time, bytes moved by then); the first is the last note at or before
    // the window's start.
    std::deque<std::pair<qint64, qint64>> mSamples;
};
