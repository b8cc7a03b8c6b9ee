#pragma once

#include <QString>
#include <QStringList>

// The fixed texts for the device's fault codes and the fault log's band
// index. Window1::CreateFaultArrays stores them in Globals::FaultCodes and
// Globals::FaultBands once at start-up; the readers below look them up
// there with a range check, because a current-fault reply carries two
// decimal digits and so can name a code the table does not have.
namespace FaultTables {

constexpr int FaultCodeCount = 16;  // codes 0 to 15
constexpr int BandIndexCount = 16;  // band indexes 0 to 15

// 32 texts: short name of code k at 2k, its description at 2k + 1 (codes 3,
// 5 and 10 are unassigned: both texts empty).
QStringList faultCodes();
// 16 texts of 4 characters: the band in metres, right-aligned ("  --" for
// indexes that name no band).
QStringList faultBands();

bool isFaultCode(int code);
// Short name of code from Globals::FaultCodes; for a code outside 0 to 15
// (or before the tables exist) the code itself as decimal text.
QString shortName(int code);
// Description of code from Globals::FaultCodes; empty outside 0 to 15.
QString description(int code);
// Band text of a fault-log band index from Globals::FaultBands; "  --"
// outside 0 to 15.
QString bandText(int index);

} // namespace FaultTables
