#pragma once

#include "device/statusdecoder.h"

// Watches the answers to the status poll. The poll itself never waits for
// an answer, so this is what notices a device that has stopped talking
// (the read-outs would otherwise keep showing old values as if they were
// live) and whether a power switch really took the device into the state
// the program switched to.
class LinkWatch
{
public:
    // Poll ticks without a byte from the device before it counts as silent.
    static constexpr int kSilentTicks = 3;
    // Poll ticks after a power switch within which the device must confirm
    // its new state.
    static constexpr int kConfirmTicks = 3;

    enum class Expect { Nothing, MainFirmware, BootLoader };

    struct TickResult
    {
        bool wentSilent = false;     // this tick began a silence
        bool confirmMissing = false; // the expected state was not confirmed in time
    };

    // A poll has been sent.
    TickResult tick();
    // Bytes arrived from the device; true when that ends a silence.
    bool heard();
    // A decoded reply; it may confirm the expected state.
    void saw(StatusDecoder::Kind kind);

    // After a power switch: the state the device must now report.
    void expect(Expect state);
    Expect expected() const { return mExpect; }
    bool silent() const { return mSilent; }

    // Forgets the silence and any expectation (a new device state).
    void reset();

private:
    int mSilentTicks = 0;
    bool mSilent = false;
    Expect mExpect = Expect::Nothing;
    int mExpectTicks = 0;
};
