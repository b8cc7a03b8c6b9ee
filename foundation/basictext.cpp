#include "foundation/basictext.h"

#include <QVector>

#include <cmath>

namespace BasicText {

namespace {

// Reads digits until one is not valid in the radix, as a double so long constants do not overflow:
// "FF" in radix 16 gives 255, "19" in radix 8 stops at "9" and gives 1.
double radixValue(const QString &text, int pos, int radix)
{
    double value = 0;
    bool any = false;
    for (; pos < text.size(); ++pos) {
        const int digit = QString(text.at(pos)).toInt(nullptr, 16);
        const QChar c = text.at(pos).toLower();
        const bool isDigit = c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!isDigit || digit >= radix)
            break;
        value = value * radix + digit;
        any = true;
    }
    if (!any)
        return 0;
    // Hexadecimal constants are 32-bit two's complement numbers: &hFFFFFFFF is -1.
    if (radix == 16 && value >= 2147483648.0 && value <= 4294967295.0)
        value -= 4294967296.0;
    return value;
}

} // namespace

double Val(const QString &text)
{
    int pos = 0;
    while (pos < text.size() && (text.at(pos) == QLatin1Char(' ') || text.at(pos) == QLatin1Char('\t')))
        ++pos;
    // The prefix needs a character after "&": a lone "&" reads as a decimal with no digit and
    // gives 0, and "&x5" gives 0 too.
    if (pos + 1 < text.size() && text.at(pos) == QLatin1Char('&')) {
        const QChar kind = text.at(pos + 1).toLower();
        if (kind == QLatin1Char('h'))
            return radixValue(text, pos + 2, 16);
        if (kind == QLatin1Char('o'))
            return radixValue(text, pos + 2, 8);
        if (kind == QLatin1Char('b'))
            return radixValue(text, pos + 2, 2);
        return 0;
    }
    // Longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    const int start = pos;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+')))
        ++pos;
    int digits = 0;
    while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text.at(pos) == QLatin1Char('.')) {
        ++pos;
        while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
            ++pos;
            ++digits;
        }
    }
    // A sign or point with no digit, such as "-", is not a number; ".5" has one digit and gives
    // 0.5.
    if (digits == 0)
        return 0;
    int end = pos;
    // The exponent counts only with a digit: "1e5x" gives 100000, while "1e" stops before the "e"
    // and gives 1.
    if (pos < text.size() && text.at(pos).toLower() == QLatin1Char('e')) {
        int e = pos + 1;
        if (e < text.size() && (text.at(e) == QLatin1Char('-') || text.at(e) == QLatin1Char('+')))
            ++e;
        int expDigits = 0;
        while (e < text.size() && text.at(e).isDigit() && text.at(e).unicode() < 128) {
            ++e;
            ++expDigits;
        }
        if (expDigits > 0)
            end = e;
    }
    return text.mid(start, end - start).toDouble();
}

double CDbl(const QString &text)
{
    return Val(text.trimmed());
}

QString Str(double value)
{
    // Whole numbers under 1e15 print through an integer, so 3.0 gives "3" and -0.0 gives "0";
    // others print with 15 significant digits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString Hex(qint64 value)
{
    quint64 bits = static_cast<quint64>(value);
    // Only negatives within 32 bits are masked, -1 giving "FFFFFFFF"; -2147483649 shows all 64
    // bits, "FFFFFFFF7FFFFFFF".
    if (value < 0 && value >= -2147483648LL)
        bits &= 0xFFFFFFFFULL;
    return QString::number(bits, 16).toUpper();
}

namespace {

struct Token
{
    enum Kind { Zero, Hash, Point, Literal } kind;
    QChar literal;
};

// The point index counts tokens, not pattern characters: "\.0.0" puts it at token 2. Later dots
// become literals.
QVector<Token> tokenize(const QString &pattern, int *pointIndex)
{
    QVector<Token> tokens;
    *pointIndex = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            tokens.push_back({Token::Literal, pattern.at(++i)});
        } else if (c == QLatin1Char('0')) {
            tokens.push_back({Token::Zero, c});
        } else if (c == QLatin1Char('#')) {
            tokens.push_back({Token::Hash, c});
        } else if (c == QLatin1Char('.') && *pointIndex < 0) {
            *pointIndex = tokens.size();
            tokens.push_back({Token::Point, c});
        } else {
            tokens.push_back({Token::Literal, c});
        }
    }
    return tokens;
}

} // namespace

QString Format(double value, const QString &pattern)
{
    int point = -1;
    const QVector<Token> tokens = tokenize(pattern, &point);
    const int intEnd = point < 0 ? tokens.size() : point;

    int intZeros = 0;
    int fracPlaces = 0;
    int fracZeros = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const bool digit = tokens[i].kind == Token::Zero || tokens[i].kind == Token::Hash;
        if (!digit)
            continue;
        if (i < intEnd) {
            if (tokens[i].kind == Token::Zero)
                ++intZeros;
        } else {
            ++fracPlaces;
            if (tokens[i].kind == Token::Zero)
                fracZeros = fracPlaces; // a "0" forces every place up to it
        }
    }

    // Round half away from zero at the pattern's last decimal place.
    const double scale = std::pow(10.0, fracPlaces);
    const double scaled = std::round(std::fabs(value) * scale);
    // The sign shows only if something nonzero survives rounding: (-0.004, "0.00") gives "0.00".
    const bool negative = value < 0 && scaled != 0;
    const QString allDigits = QString::number(scaled, 'f', 0);
    QString intDigits = allDigits.size() > fracPlaces ? allDigits.left(allDigits.size() - fracPlaces) : QString();
    QString fracDigits = allDigits.right(qMin(fracPlaces, int(allDigits.size())));
    // Zeros pad the fraction in front: (0.05, "0.00") scales to 5 and gives "0.05".
    fracDigits = QString(fracPlaces - fracDigits.size(), QLatin1Char('0')) + fracDigits;
    // A zero integer part is dropped for "#" and padded back by "0": (0.2, "#") gives "", (0.2,
    // "0") gives "0".
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    if (intDigits.size() < intZeros)
        intDigits = QString(intZeros - intDigits.size(), QLatin1Char('0')) + intDigits;
    // (5.1, "0.0#") keeps "1" and gives "5.1"; the point stays even when every place goes, (5,
    // "0.#") giving "5.".
    while (fracDigits.size() > fracZeros && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    // Integer part: fill the placeholders from the right; digits beyond the
    // leftmost placeholder go in front of it.
    int firstPlaceholder = -1;
    for (int i = 0; i < intEnd; ++i) {
        if (tokens[i].kind != Token::Literal) {
            firstPlaceholder = i;
            break;
        }
    }
    // The leftmost placeholder takes every digit still left: (12345, "#,##0") gives "12,345".
    QString integerPart;
    int remaining = intDigits.size();
    for (int i = intEnd - 1; i >= 0; --i) {
        if (tokens[i].kind == Token::Literal) {
            integerPart.prepend(tokens[i].literal);
            continue;
        }
        if (i == firstPlaceholder) {
            integerPart.prepend(intDigits.left(remaining));
            remaining = 0;
        } else if (remaining > 0) {
            integerPart.prepend(intDigits.at(--remaining));
        }
    }
    // With no integer placeholder the digits go in front: (3.5, ".0") gives "3.5".
    if (firstPlaceholder < 0)
        integerPart.prepend(intDigits);

    QString fractionPart;
    int used = 0;
    // Placeholders past the kept digits print nothing; literals always print.
    for (int i = intEnd + 1; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Literal)
            fractionPart.append(tokens[i].literal);
        else if (used < fracDigits.size())
            fractionPart.append(fracDigits.at(used++));
    }

    QString result = integerPart;
    if (point >= 0)
        result += QLatin1Char('.') + fractionPart;
    return negative ? QLatin1Char('-') + result : result;
}

QString Mid(const QString &text, int start, int len)
{
    if (start < 1)
        start = 1;
    return text.mid(start - 1, len < 0 ? -1 : len);
}

int InStr(int start, const QString &text, const QString &find)
{
    if (start < 1)
        start = 1;
    if (find.isEmpty())
        return start <= text.size() + 1 ? start : 0;
    // An absent find gives -1 + 1 = 0; InStr(1, "Hello", "L") gives 3.
    return text.indexOf(find, start - 1, Qt::CaseInsensitive) + 1;
}

QString NthField(const QString &text, const QString &separator, int n)
{
    if (n < 1 || separator.isEmpty())
        return QString();
    const QStringList fields = text.split(separator);
    return n <= fields.size() ? fields.at(n - 1) : QString();
}

int CountFields(const QString &text, const QString &separator)
{
    // Adjacent separators count empty fields: "a,,b" at "," has 3.
    if (text.isEmpty())
        return 0;
    if (separator.isEmpty())
        return 1;
    return text.count(separator) + 1;
}

} // namespace BasicText
