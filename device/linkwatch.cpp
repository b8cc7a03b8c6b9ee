/*
 * Counts poll ticks since the device last sent bytes and since a power switch set an expectation.
 * tick() reports each lapse only once; heard() ends a silence, and saw() or reset() drop the
 * expectation.
 */
#include "device/linkwatch.h"

LinkWatch::TickResult LinkWatch::tick()
{
    TickResult result;
    // Once silent, the count stops and no further wentSilent is raised. With kSilentTicks at 3,
    // the third tick without heard() reports the silence, and later ticks report nothing until
    // heard() ends it.
    if (!mSilent && ++mSilentTicks >= kSilentTicks) {
        mSilent = true;
        result.wentSilent = true;
    }
    if (mExpect != Expect::Nothing && ++mExpectTicks >= kConfirmTicks) {
        mExpect = Expect::Nothing;
        result.confirmMissing = true;
    }
    return result;
}

bool LinkWatch::heard()
{
    mSilentTicks = 0;
    const bool ended = mSilent;
    mSilent = false;
    return ended;
}

void LinkWatch::saw(StatusDecoder::Kind kind)
{
    using Kind = StatusDecoder::Kind;
    switch (mExpect) {
    case Expect::Nothing:
        return;
    case Expect::BootLoader:
        if (kind == Kind::BootLoaderIdentity || kind == Kind::BootLoaderBand)
            mExpect = Expect::Nothing;
        return;
    case Expect::MainFirmware:
        // Any status reply with a value comes from the main firmware.
        if (kind != Kind::BootLoaderIdentity && kind != Kind::BootLoaderBand)
            mExpect = Expect::Nothing;
        return;
    }
}

void LinkWatch::expect(Expect state)
{
    mExpect = state;
    mExpectTicks = 0;
}

void LinkWatch::reset()
{
    mSilentTicks = 0;
    mSilent = false;
    mExpect = Expect::Nothing;
    mExpectTicks = 0;
}
