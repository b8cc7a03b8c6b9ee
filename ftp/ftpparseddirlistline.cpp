#include "ftp/ftpparseddirlistline.h"

#include <QList>
#include <QStringView>

#include <limits>

namespace {

using Record = FTPParsedDirListLineClass;
using ListingLayout = FTPParsedDirListLineClass::ListingLayout;

// A field of the line: the characters between blanks, as a range of the
// line itself, so that the name can be taken from the line as received.
struct Field
{
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
};

// Only the blank separates fields; a tab belongs to the field it stands in.
QList<Field> splitFields(QStringView line)
{
    QList<Field> fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        if (i == n)
            break;
        Field field;
        field.start = i;
        while (i < n && line[i] != QLatin1Char(' '))
            ++i;
        field.end = i;
        fields.append(field);
    }
    return fields;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text, qsizetype minimum, qsizetype maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return false;
    for (const QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// The leading decimal number of a field; digits past the range of qint64
// leave it at the largest value rather than wrapping into a negative size.
// Commas are thousands separators in some Microsoft listings.
qint64 leadingNumber(QStringView text, bool skipCommas)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        if (skipCommas && c == QLatin1Char(','))
            continue;
        if (!isDigit(c))
            break;
        const int digit = c.unicode() - '0';
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

bool isMonth(QStringView text)
{
    static const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return false;
    for (const char *month : kMonths) {
        if (text.compare(QLatin1String(month), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isDay(QStringView text)
{
    if (!allDigits(text, 1, 2))
        return false;
    const int day = text.toInt();
    return day >= 1 && day <= 31;
}

// "12:00" or, optionally, "12:00:59".
bool isClock(QStringView text, bool allowSeconds)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1 || !allDigits(text.left(colon), 1, 2))
        return false;
    const QStringView rest = text.mid(colon + 1);
    if (allDigits(rest, 2, 2))
        return true;
    return allowSeconds && rest.size() == 5 && rest[2] == QLatin1Char(':') && allDigits(rest.left(2), 2, 2)
        && allDigits(rest.mid(3), 2, 2);
}

bool isTimeOrYear(QStringView text)
{
    return isClock(text, false) || allDigits(text, 4, 4);
}

bool isAmPm(QStringView text)
{
    return text.compare(QLatin1String("am"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("pm"), Qt::CaseInsensitive) == 0;
}

// The type letter and nine permission letters of a Unix listing, with the
// mark some systems add for extended attributes or access lists.
bool isUnixModeField(QStringView text)
{
    qsizetype size = text.size();
    if (size == 11 && (text[10] == QLatin1Char('.') || text[10] == QLatin1Char('+') || text[10] == QLatin1Char('@')))
        size = 10;
    if (size != 10)
        return false;
    const QChar type = text[0];
    if (!(type == QLatin1Char('-') || (type.isLetter() && type.unicode() < 128)))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        switch (text[i].toLower().unicode()) {
        case '-':
        case 'r':
        case 'w':
        case 'x':
        case 's':
        case 't':
        case 'l':
            break;
        default:
            return false;
        }
    }
    return true;
}

// 01-05-21, 1/5/2021 or 2021-01-05.
bool isMicrosoftDate(QStringView text)
{
    QList<QStringView> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('-') || text[i] == QLatin1Char('/')) {
            parts.append(text.mid(from, i - from));
            from = i + 1;
        }
    }
    if (parts.size() != 3)
        return false;
    if (allDigits(parts[0], 4, 4))
        return allDigits(parts[1], 1, 2) && allDigits(parts[2], 1, 2);
    return allDigits(parts[0], 1, 2) && allDigits(parts[1], 1, 2)
        && (allDigits(parts[2], 2, 2) || allDigits(parts[2], 4, 4));
}

bool isMicrosoftTime(QStringView text, bool *hasAmPm)
{
    *hasAmPm = text.size() > 2 && isAmPm(text.right(2));
    return isClock(*hasAmPm ? text.chopped(2) : text, true);
}

Record unreadable()
{
    Record record;
    record.Layout = ListingLayout::Unreadable;
    return record;
}

QStringView fieldText(QStringView line, const Field &field)
{
    return line.mid(field.start, field.end - field.start);
}

// date  time[AM|PM]  <DIR>|size  name
Record readMicrosoft(QStringView line, const QList<Field> &fields)
{
    bool hasAmPm = false;
    if (fields.size() < 2 || !isMicrosoftDate(fieldText(line, fields[0]))
        || !isMicrosoftTime(fieldText(line, fields[1]), &hasAmPm))
        return Record();

    qsizetype typeIndex = 2;
    if (!hasAmPm && fields.size() > 2 && isAmPm(fieldText(line, fields[2])))
        typeIndex = 3;
    if (fields.size() <= typeIndex + 1)
        return unreadable();

    Record record;
    const QStringView type = fieldText(line, fields[typeIndex]);
    if (type.compare(QLatin1String("<dir>"), Qt::CaseInsensitive) == 0) {
        record.IsDir = true;
    } else if (type.compare(QLatin1String("<symlink>"), Qt::CaseInsensitive) == 0
               || type.compare(QLatin1String("<symlinkd>"), Qt::CaseInsensitive) == 0
               || type.compare(QLatin1String("<junction>"), Qt::CaseInsensitive) == 0) {
        record.IsLink = true;
    } else if (!type.isEmpty() && isDigit(type[0])) {
        for (const QChar c : type) {
            if (!isDigit(c) && c != QLatin1Char(','))
                return unreadable();
        }
        record.IsFile = true;
        record.Size = leadingNumber(type, true);
    } else {
        return unreadable();
    }

    record.Layout = ListingLayout::Microsoft;
    record.ModDate = fieldText(line, fields[0]).toString();
    record.ModTime = line.mid(fields[1].start, fields[typeIndex - 1].end - fields[1].start).toString();
    // The columns are padded, so the name starts at its first character;
    // whatever follows, trailing blanks included, is the name.
    record.Name = line.mid(fields[typeIndex + 1].start).toString();
    if (record.IsLink) {
        // A link is listed as "name [target]".
        const qsizetype target = record.Name.lastIndexOf(QLatin1String(" ["));
        if (target >= 0 && record.Name.endsWith(QLatin1Char(']')))
            record.Name.truncate(target);
    }
    return record;
}

// mode  links  owner  group  size  month day time|year  name
Record readUnix(QStringView line, const QList<Field> &fields)
{
    if (fields.isEmpty() || !isUnixModeField(fieldText(line, fields[0])))
        return Record();

    // The date is found by its shape, a size before it, so that an owner or
    // group that is named like a month ("may") is not taken for the date.
    // The search goes left to right: a name may itself hold a date. The size
    // is at least the fourth field, after the mode and an owner or a count.
    qsizetype month = -1;
    for (qsizetype m = 3; m + 2 < fields.size(); ++m) {
        if (isMonth(fieldText(line, fields[m])) && isDay(fieldText(line, fields[m + 1]))
            && isTimeOrYear(fieldText(line, fields[m + 2])) && isDigit(line[fields[m - 1].start])) {
            month = m;
            break;
        }
    }
    if (month < 0)
        return unreadable();

    Record record;
    record.Layout = ListingLayout::Unix;
    switch (line[0].toLower().unicode()) {
    case 'd':
        record.IsDir = true;
        break;
    case '-':
        record.IsFile = true;
        break;
    case 'l':
        record.IsLink = true;
        break;
    case 'c':
    case 'b':
    case 'p':
    case 's':
        record.IsSpecial = true;
        break;
    default:
        // A blank or an unknown letter: the line's kind cannot be told.
        break;
    }
    if (line[0] != QLatin1Char(' '))
        record.Permissions = fieldText(line, fields[0]).mid(1, 9).toString();
    record.Size = leadingNumber(fieldText(line, fields[month - 1]), false);
    record.ModDate = fieldText(line, fields[month]).toString() + QLatin1Char(' ')
        + fieldText(line, fields[month + 1]).toString();
    record.ModTime = fieldText(line, fields[month + 2]).toString();

    // One blank separates the time or year from the name; everything after
    // it is the name as the server has it.
    const qsizetype nameStart = fields[month + 2].end + 1;
    if (nameStart <= line.size())
        record.Name = line.mid(nameStart).toString();
    if (record.IsLink) {
        const qsizetype arrow = record.Name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            record.Name.truncate(arrow);
    }
    return record;
}

} // namespace

FTPParsedDirListLineClass FTPParsedDirListLineClass::ParseDirListLine(const QString &line)
{
    const QStringView view(line);
    const QList<Field> fields = splitFields(view);
    if (fields.isEmpty())
        return Record();
    // A Microsoft line begins with a date, a Unix line with its mode field;
    // no line can look like both.
    const Record microsoft = readMicrosoft(view, fields);
    if (microsoft.Layout != ListingLayout::None)
        return microsoft;
    return readUnix(view, fields);
}

bool FTPParsedDirListLineClass::operator==(const FTPParsedDirListLineClass &other) const
{
    return Name == other.Name && IsDir == other.IsDir && IsFile == other.IsFile && IsLink == other.IsLink
        && IsSpecial == other.IsSpecial && Size == other.Size && ModTime == other.ModTime
        && ModDate == other.ModDate && Permissions == other.Permissions && Layout == other.Layout;
}
