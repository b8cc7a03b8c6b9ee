#pragma once

#include <QString>

// The text and number conventions the program's routines are written in:
// character positions count from 1, fields from 1, and numbers are read
// from the start of a text the forgiving way the device's replies and the
// stored settings need.
namespace BasicText {

// The number at the start of text (leading blanks skipped), 0 when the text
// does not start with one; "&h" introduces hexadecimal, "&o" octal, "&b"
// binary. "12.9xyz" gives 12.9.
double Val(const QString &text);
// A field of device text as a number: Val of the trimmed text; empty is 0.
double CDbl(const QString &text);
// Decimal text of a number: no leading blank, "-" for negatives, whole
// numbers without a decimal point.
QString Str(double value);
// Upper-case hexadecimal without leading zeros; negatives as 32-bit two's
// complement.
QString Hex(qint64 value);
// Formats a number with a pattern: "0" a digit always shown, "#" a digit
// shown only when significant, the first "." the decimal point, "\x" the
// literal x, anything else itself. Rounds half away from zero. Examples:
// (5.3, "00.0") -> "05.3", (0.4, "#0.0") -> "0.4", (45, "##0") -> "45",
// (134, "00\.00") -> "01.34", (7, "00000") -> "00007".
QString Format(double value, const QString &pattern);

// Characters from 1-based position start, len of them (all when len < 0).
QString Mid(const QString &text, int start, int len = -1);
// 1-based position of find in text from 1-based start, case-insensitive; 0 when absent.
int InStr(int start, const QString &text, const QString &find);
// The n-th (1-based) field of text split at separator; empty beyond the last.
QString NthField(const QString &text, const QString &separator, int n);
// Number of fields (separators + 1; 0 for the empty text).
int CountFields(const QString &text, const QString &separator);

} // namespace BasicText
