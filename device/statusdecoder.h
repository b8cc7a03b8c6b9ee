#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Turns the device's status replies into the texts the "Operate" page
// shows. Replies arrive as one stream ended by ';' each; a read may hold
// several replies or part of one, so the caller keeps the unterminated end
// in its receive buffer and take() continues from it on the next read.
class StatusDecoder
{
public:
    // A status reply is at most ten characters; an unterminated end longer
    // than this is line noise, not the start of a reply, and is dropped so
    // that text without ';' cannot grow the buffer without limit.
    static constexpr int kMaxPendingBytes = 128;

    enum class Kind {
        VoltageCurrent, // "^VI": text = voltage, secondText = current
        Temperature,    // "^TM": text = temperature
        PowerSwr,       // "^WS": text = power, secondText = SWR
        Fault,          // "^FL": text = short name of the fault, number = code
        Mode,           // "^OS": mode
        Band,           // "^BN" + two digits: number = band 0..10, -1 out of range
        BootLoaderBand, // "^BN" without a band number: the boot loader answered
        BootLoaderIdentity, // the boot loader's answer to "I;" ("ZEV900...")
    };
    enum class Mode { Standby, Operate, Neither };

    struct Reading
    {
        Kind kind = Kind::Mode;
        QString text;
        QString secondText;
        Mode mode = Mode::Neither;
        int number = -1;

        bool operator==(const Reading &other) const;
        bool operator!=(const Reading &other) const { return !(*this == other); }
    };

    // Decodes every complete reply in buffer, in arrival order, and leaves
    // only the unterminated end there (nothing when that end is longer than
    // kMaxPendingBytes). faultCodes is the fault table: short name of code k
    // at 2k. Replies with other keys, and malformed ones, give no reading.
    static QVector<Reading> take(QByteArray &buffer, const QStringList &faultCodes);

    // One reply, the text before its ';'.
    static std::optional<Reading> decode(const QByteArray &reply, const QStringList &faultCodes);
};
