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
    // The front note lies up to a sample interval before the window's
    // start: what moved since then is at least what moved in the window,
    // and is judged against the window itself. Spread over the longer span
    // from that note, a sender whose window held just the usable rate (one
    // 4 KiB burst in a 4 s window at 1024 bytes a second) would be cut
    // whenever a note fell a little before the window's start.
    return (mMoved - mSamples.front().second) * 1000 >= mUsable * mWindow;
}
