#include "ftp/ftptransferrate.h"

#include <algorithm>

FTPTransferRate::FTPTransferRate(std::chrono::milliseconds window, qint64 usableBytesPerSecond)
    : mWindow(window.count())
    , mUsable(usableBytesPerSecond)
{
}

void FTPTransferRate::report(qint64 count)
{
    mMoved += count >= mLastCount ? count - mLastCount : count;
    mLastCount = count;
}

void FTPTransferRate::sample(qint64 now)
{
    if (mStart < 0)
        mStart = now;
    // Times when nothing moved need no note: the count stood still since
    // the last one. A note per call that found data moved keeps the time
    // each byte moved as exact as the calls are frequent, so that the
    // window's edge cuts between bytes as the clock does.
    if (mSamples.empty() || mMoved != mSamples.back().second) {
        if (!mSamples.empty() && mSamples.back().first == now)
            mSamples.back().second = mMoved;
        else
            mSamples.emplace_back(now, mMoved);
    }
    while (mSamples.size() > 1 && mSamples[1].first <= now - mWindow)
        mSamples.pop_front();
}

bool FTPTransferRate::usable(qint64 now) const
{
    if (mStart < 0 || now - mStart < mWindow)
        return false;
    // The count as it stood at the window's start: that of the last note
    // at or before it. The first note, made at the first call of sample,
    // lies before the window, and sample keeps the last one that does.
    const auto inWindow = std::upper_bound(mSamples.begin(), mSamples.end(), now - mWindow,
                                           [](qint64 start, const std::pair<qint64, qint64> &note) {
                                               return start < note.first;
                                           });
    const qint64 before = inWindow == mSamples.begin() ? mSamples.front().second : std::prev(inWindow)->second;
    return (mMoved - before) * 1000 >= mUsable * mWindow;
}
