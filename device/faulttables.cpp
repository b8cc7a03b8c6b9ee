/*
 * Builds the fixed fault-code and fault-band texts and looks them up by number. The lookups read
 * the stored copies in Globals::FaultCodes and Globals::FaultBands, not these builders. Each
 * lookup checks both the 0 to 15 range and the stored list's size, so a lookup made before the
 * lists are stored falls back instead of reading past the end.
 */
#include "device/faulttables.h"

#include "foundation/globals.h"

namespace FaultTables {

QStringList faultCodes()
{
    return {
        QStringLiteral("PWR ON"),   QStringLiteral("Power was turned on"),
        QStringLiteral("PWR OFF"),  QStringLiteral("Power lost without controlled shutdown"),
        QStringLiteral("HI CURR"),  QStringLiteral("Excessive power amplifier current"),
        QString(),                  QString(),
        QStringLiteral("HI TEMP"),  QStringLiteral("Power amplifier temperature over limit"),
        QString(),                  QString(),
        QStringLiteral("PWRIN HI"), QStringLiteral("Excessive driving power"),
        QStringLiteral("CNTR ERR"), QStringLiteral("Frequency counter failure"),
        QStringLiteral("60V HIGH"), QStringLiteral("60V supply over limit"),
        QStringLiteral("REFL HI"),  QStringLiteral("Excessive reflected power (High SWR)"),
        QString(),                  QString(),
        QStringLiteral("PA DISS"),  QStringLiteral("Power amplifiers are dissipating excessive power"),
        QStringLiteral("POUT HI"),  QStringLiteral("Excessive power output"),
        QStringLiteral("60V FAIL"), QStringLiteral("60V supply failure"),
        QStringLiteral("270V ERR"), QStringLiteral("270V supply failure"),
        QStringLiteral("GAIN ERR"), QStringLiteral("Excessive gain"),
    };
}

QStringList faultBands()
{
    // The fault log numbers its bands its own way: 60 m first, then 160 m.
    return {
        QStringLiteral("  --"), QStringLiteral("  60"), QStringLiteral(" 160"), QStringLiteral("  80"),
        QStringLiteral("  40"), QStringLiteral("  30"), QStringLiteral("  20"), QStringLiteral("  17"),
        QStringLiteral("  15"), QStringLiteral("  12"), QStringLiteral("  10"), QStringLiteral("   6"),
        QStringLiteral("  --"), QStringLiteral("  --"), QStringLiteral("  --"), QStringLiteral("  --"),
    };
}

bool isFaultCode(int code)
{
    return code >= 0 && code < FaultCodeCount;
}

QString shortName(int code)
{
    // Code k is read at entry 2k: code 4 gives entry 8, "HI TEMP". An unassigned code such as 3
    // passes both checks and returns the empty entry 6, not "3"; only codes out of range, such as
    // 20, fall back to the number.
    if (isFaultCode(code) && 2 * code < Globals::FaultCodes.size())
        return Globals::FaultCodes.at(2 * code);
    return QString::number(code);
}

QString description(int code)
{
    // Code 9 reads entry 19, the reflected-power description.
    if (isFaultCode(code) && 2 * code + 1 < Globals::FaultCodes.size())
        return Globals::FaultCodes.at(2 * code + 1);
    return QString();
}

QString bandText(int index)
{
    // Index 2 gives " 160". Indexes 12 to 15 also hold "  --", so the result cannot tell an index
    // that names no band from one out of range.
    if (index >= 0 && index < BandIndexCount && index < Globals::FaultBands.size())
        return Globals::FaultBands.at(index);
    return QStringLiteral("  --");
}

} // namespace FaultTables
