#include "ftp/ftptransferrate.h"

namespace {

constexpr qint64 kSampleIntervalMs = 100;

} // namespace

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
    if (mSamples.empty() || now - mSamples.back().first >= kSampleIntervalMs)
        mSamples.emplace_back(now, mMoved);
    while (mSamples.size() > 1 && mSamples[1].first <= now - mWindow)
        mSamples.pop_front();
}

bool FTPTransferRate::usable(qint64 now) const
{
    if (mSamples.empty() || now - mSamples.front().first < mWindow)
        return false;
    const qint64 span = now - mSamples.front().first;
    return (mMoved - mSamples.front().second) * 1000 >= mUsable * span;
}
