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
    // Notes how far the data has come at time now: what was reported since
    // the last call is taken to have moved at now. Called often (every few
    // milliseconds), so that a time is never far from when its data moved.
    void sample(qint64 now);
    // The data moved within the last window, (now - window, now], comes to
    // the usable rate or more over the window: a transfer whose average
    // over the window is at or above the usable rate is never judged too
    // slow, at whatever phase its bursts land, and what moved before the
    // window never counts. False before a whole window has passed since
    // the first call of sample.
    bool usable(qint64 now) const;

private:
    qint64 mWindow;
    qint64 mUsable;
    qint64 mMoved = 0;
    qint64 mLastCount = 0;
    qint64 mStart = -1;
    // (time, bytes moved by then), one for each call of sample that found
    // data moved, and the last one at or before the window's start: what
    // moved in the window is the count now less that one's.
    std::deque<std::pair<qint64, qint64>> mSamples;
};
