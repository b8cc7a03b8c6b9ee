#include "device/statusdecoder.h"

#include "device/devicecommands.h"
#include "foundation/basictext.h"

namespace {

// True when the reply holds count decimal digits from 1-based position pos.
bool digitsAt(const QByteArray &reply, int pos, int count)
{
    if (reply.size() < pos - 1 + count)
        return false;
    for (int i = pos - 1; i < pos - 1 + count; ++i) {
        if (reply.at(i) < '0' || reply.at(i) > '9')
            return false;
    }
    return true;
}

// The number in count characters from 1-based position pos.
double field(const QByteArray &reply, int pos, int count)
{
    return BasicText::CDbl(QString::fromLatin1(reply.constData() + pos - 1, count));
}

bool keyIs(const QByteArray &reply, char first, char second)
{
    // Keys are compared without regard to letter case ("^vi" is "^VI").
    return reply.at(0) == '^' && (reply.at(1) & ~0x20) == first && (reply.at(2) & ~0x20) == second;
}

} // namespace

bool StatusDecoder::Reading::operator==(const Reading &other) const
{
    return kind == other.kind && text == other.text && secondText == other.secondText && mode == other.mode
        && number == other.number;
}

QVector<StatusDecoder::Reading> StatusDecoder::take(QByteArray &buffer, const QStringList &faultCodes)
{
    QVector<Reading> readings;
    int start = 0;
    for (;;) {
        const int end = buffer.indexOf(';', start);
        if (end < 0)
            break;
        if (auto reading = decode(QByteArray::fromRawData(buffer.constData() + start, end - start), faultCodes))
            readings.append(*reading);
        start = end + 1;
    }
    if (start > 0)
        buffer.remove(0, start);
    if (buffer.size() > kMaxPendingBytes)
        buffer.clear();
    return readings;
}

std::optional<StatusDecoder::Reading> StatusDecoder::decode(const QByteArray &reply, const QStringList &faultCodes)
{
    Reading r;
    // The boot loader names itself in exactly this letter case.
    if (reply.startsWith(DeviceCommands::BootLoaderIdentity)) {
        r.kind = Kind::BootLoaderIdentity;
        return r;
    }
    if (reply.size() < 3)
        return std::nullopt;

    if (keyIs(reply, 'V', 'I')) {
        // Voltage and current in tenths; the seventh character only separates them.
        if (reply.size() != 10 || !digitsAt(reply, 4, 3) || !digitsAt(reply, 8, 3))
            return std::nullopt;
        r.kind = Kind::VoltageCurrent;
        r.text = BasicText::Format(field(reply, 4, 3) / 10, QStringLiteral("00.0")) + QStringLiteral(" V");
        r.secondText = BasicText::Format(field(reply, 8, 3) / 10, QStringLiteral("#0.0")) + QStringLiteral(" A");
        return r;
    }
    if (keyIs(reply, 'T', 'M')) {
        if (reply.size() != 6 || !digitsAt(reply, 4, 3))
            return std::nullopt;
        r.kind = Kind::Temperature;
        r.text = BasicText::Format(field(reply, 4, 3), QStringLiteral("##0")) + QStringLiteral(" C");
        return r;
    }
    if (keyIs(reply, 'W', 'S')) {
        // Watts, then the SWR in tenths, shown without a unit.
        if (reply.size() != 10 || !digitsAt(reply, 4, 3) || !digitsAt(reply, 8, 3))
            return std::nullopt;
        r.kind = Kind::PowerSwr;
        r.text = BasicText::Format(field(reply, 4, 3), QStringLiteral("##0")) + QStringLiteral(" W");
        r.secondText = BasicText::Format(field(reply, 8, 3) / 10, QStringLiteral("#0.0"));
        return r;
    }
    if (keyIs(reply, 'F', 'L')) {
        // A fault reply without its two digits says nothing about the
        // fault; reading it as code 0 would show "PWR ON".
        if (reply.size() != 5 || !digitsAt(reply, 4, 2))
            return std::nullopt;
        r.kind = Kind::Fault;
        r.number = int(field(reply, 4, 2));
        if (r.number == 0)
            r.text.clear();
        else if (r.number <= 15)
            r.text = faultCodes.value(r.number * 2);
        else
            r.text = QString::fromLatin1(reply.mid(3, 2)); // no name in the table: show the code
        return r;
    }
    if (keyIs(reply, 'O', 'S')) {
        r.kind = Kind::Mode;
        const char mode = reply.size() >= 4 ? reply.at(3) : '\0';
        r.mode = mode == '0' ? Mode::Standby : mode == '1' ? Mode::Operate : Mode::Neither;
        return r;
    }
    if (keyIs(reply, 'B', 'N')) {
        // The boot loader answers "^BN;" without a band number (at most one
        // character after the key); the main firmware always sends two digits.
        if (reply.size() <= 4) {
            r.kind = Kind::BootLoaderBand;
            return r;
        }
        if (reply.size() != 5 || !digitsAt(reply, 4, 2))
            return std::nullopt;
        r.kind = Kind::Band;
        const int band = int(field(reply, 4, 2));
        r.number = band <= 10 ? band : -1;
        return r;
    }
    return std::nullopt;
}
