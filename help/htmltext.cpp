#include "help/htmltext.h"

#include "help/helplimits.h"
#include "help/shownhtml.h"

#include <QHash>
#include <QRegularExpression>

namespace HtmlText {

namespace {

const QLatin1String kBodyTag("<body");

struct Entity
{
    char16_t character;
    const char *name;
    bool anyCase; // the name is found in any letter case
};

// The named entities; each also has its decimal form "&#N;" for the same
// character, except that the apostrophe is known only as "&#039;" and the
// minus sign (and its decimal form) reads as a plain hyphen.
constexpr Entity kEntities[] = {
    {u'"', "quot", true}, {u'\u00AE', "reg", true}, {u'\u00A9', "copy", true},
    {u'\u2122', "trade", true}, {u'\u00A3', "pound", true}, {u'\u00A2', "cent", true},
    {u'\u20AC', "euro", true}, {u'\u00B0', "deg", true}, {u'\u2212', "minus", true},
    {u'\u00B1', "plusmn", true}, {u'\u2260', "ne", true}, {u'\u221E', "infin", true},
    {u'\u00B5', "micro", true}, {u'\'', "apos", true}, {u'\u00A5', "yen", true},
    {u'\u2014', "mdash", true},
    {u'\u00C0', "Agrave", false}, {u'\u00C1', "Aacute", false}, {u'\u00C2', "Acirc", false},
    {u'\u00C3', "Atilde", false}, {u'\u00C4', "Auml", false}, {u'\u00C5', "Aring", false},
    {u'\u00E0', "agrave", false}, {u'\u00E1', "aacute", false}, {u'\u00E2', "acirc", false},
    {u'\u00E3', "atilde", false}, {u'\u00E4', "auml", false}, {u'\u00E5', "aring", false},
    {u'\u00C7', "Ccedil", false}, {u'\u00E7', "ccedil", false},
    {u'\u00C8', "Egrave", false}, {u'\u00C9', "Eacute", false}, {u'\u00CA', "Ecirc", false},
    {u'\u00CB', "Euml", false}, {u'\u00E8', "egrave", false}, {u'\u00E9', "eacute", false},
    {u'\u00EA', "ecirc", false}, {u'\u00EB', "euml", false},
    {u'\u00CC', "Igrave", false}, {u'\u00CD', "Iacute", false}, {u'\u00CE', "Icirc", false},
    {u'\u00CF', "Iuml", false}, {u'\u00EC', "igrave", false}, {u'\u00ED', "iacute", false},
    {u'\u00EE', "icirc", false}, {u'\u00EF', "iuml", false},
    {u'\u00D1', "Ntilde", false}, {u'\u00F1', "ntilde", false},
    {u'\u00D2', "Ograve", false}, {u'\u00D3', "Oacute", false}, {u'\u00D4', "Ocirc", false},
    {u'\u00D5', "Otilde", false}, {u'\u00D6', "Ouml", false}, {u'\u00F2', "ograve", false},
    {u'\u00F3', "oacute", false}, {u'\u00F4', "ocirc", false}, {u'\u00F5', "otilde", false},
    {u'\u00F6', "ouml", false},
    {u'\u00D9', "Ugrave", false}, {u'\u00DA', "Uacute", false}, {u'\u00DB', "Ucirc", false},
    {u'\u00DC', "Uuml", false}, {u'\u00F9', "ugrave", false}, {u'\u00FA', "uacute", false},
    {u'\u00FB', "ucirc", false}, {u'\u00FC', "uuml", false},
    {u'\u00DD', "Yacute", false}, {u'\u0178', "Yuml", false}, {u'\u00FD', "yacute", false},
    {u'\u00FF', "yuml", false},
    {u'\u00DF', "szlig", true}, {u'\u00A1', "iexcl", true}, {u'\u00BF', "iquest", true},
    {u'\u0153', "oelig", false}, {u'\u0152', "OElig", false}, {u'\u00E6', "aelig", false},
    {u'\u00C6', "AElig", false},
};

// The longest text between "&" and ";" that can name an entity ("iquest").
constexpr int kLongestEntity = 6;

struct EntityTables
{
    QHash<QString, QChar> exact;  // numeric forms and the exactly-written names
    QHash<QString, QChar> folded; // the any-case names, in lower case

    EntityTables()
    {
        for (const Entity &entity : kEntities) {
            const QString name = QString::fromLatin1(entity.name);
            QChar character(entity.character);
            if (entity.character == u'\u2212')
                character = QLatin1Char('-');
            if (entity.anyCase)
                folded.insert(name.toLower(), character);
            else
                exact.insert(name, character);
            const QString number = entity.character == u'\''
                ? QStringLiteral("#039")
                : QStringLiteral("#%1").arg(int(entity.character));
            exact.insert(number, character);
        }
        folded.insert(QStringLiteral("amp"), QLatin1Char('&'));
    }
};

const EntityTables &entityTables()
{
    static const EntityTables tables;
    return tables;
}

// The first position at or after a given one that holds one character, for
// positions asked in rising order: each character of the text is looked at
// once over all the questions.
class ForwardFind
{
public:
    ForwardFind(QStringView text, char16_t ch)
        : mText(text), mCh(ch)
    {
    }

    qsizetype from(qsizetype at)
    {
        if (mFound < at) {
            mFound = at;
            while (mFound < mText.size() && mText[mFound] != mCh)
                ++mFound;
        }
        return mFound;
    }

private:
    QStringView mText;
    char16_t mCh;
    qsizetype mFound = -1;
};

// Replaces every tag of text with one blank in one left-to-right pass.
//
// From a "<" at s the tag ends at the first ">" after a start point p with
// no "*" between p and that ">", where p is s + 1 or the position after any
// carriage return that follows s on the same line (no line feed between).
// The earliest p that has such a ">" decides. Every question the scan asks
// (the next ">", "*", line feed, and the next carriage return that such a
// ">" follows) is asked at rising positions, so each is answered by a
// cursor that only moves forward: linear time and no tables.
QString stripTags(QStringView text)
{
    const qsizetype n = text.size();
    ForwardFind gt(text, u'>');
    ForwardFind star(text, u'*');
    ForwardFind lineFeed(text, u'\n');
    ForwardFind carriageReturn(text, u'\r');
    // A second pair for the start points after carriage returns, which run
    // ahead of the "<" being looked at.
    ForwardFind gtAfterCr(text, u'>');
    ForwardFind starAfterCr(text, u'*');

    // The first carriage return at or after a point whose next ">" comes
    // before its next "*", and that ">"; n when there is none.
    qsizetype usableCr = -1;
    qsizetype usableCrEnd = n;
    auto firstUsableCr = [&](qsizetype at) {
        if (usableCr >= at)
            return usableCr;
        for (qsizetype r = at;; ++r) {
            r = carriageReturn.from(r);
            if (r >= n) {
                usableCr = n;
                break;
            }
            const qsizetype end = gtAfterCr.from(r + 1);
            if (end < n && end < starAfterCr.from(r + 1)) {
                usableCr = r;
                usableCrEnd = end;
                break;
            }
        }
        return usableCr;
    };

    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'<') {
            const qsizetype start = i;
            while (i < n && text[i] != u'<')
                ++i;
            out.append(text.mid(start, i - start));
            continue;
        }
        const qsizetype p = i + 1;
        qsizetype end = -1;
        const qsizetype nextGt = gt.from(p);
        if (nextGt < n && nextGt < star.from(p)) {
            end = nextGt;
        } else {
            const qsizetype r = firstUsableCr(p);
            if (r < n && r < lineFeed.from(p))
                end = usableCrEnd;
        }
        if (end < 0) {
            out.append(text[i++]);
            continue;
        }
        out.append(QLatin1Char(' '));
        i = end + 1;
    }
    return out;
}

QString pageSpan(const QString &escapedTerm)
{
    return QLatin1String("<span style=\"font-weight: bold;background: #FFFF66;\">") + escapedTerm
        + QLatin1String("</span>");
}

} // namespace

QString decodeEntities(const QString &text)
{
    const EntityTables &tables = entityTables();
    const int n = int(text.size());
    QString out;
    out.reserve(n);
    int i = 0;
    while (i < n) {
        const int amp = int(text.indexOf(QLatin1Char('&'), i));
        if (amp < 0) {
            out.append(QStringView(text).mid(i));
            break;
        }
        out.append(QStringView(text).mid(i, amp - i));
        // The name runs to the next ";", with no "&" on the way.
        int semicolon = -1;
        for (int j = amp + 1; j < std::min(n, amp + 2 + kLongestEntity); ++j) {
            if (text.at(j) == QLatin1Char(';'))
                semicolon = j;
            if (text.at(j) == QLatin1Char(';') || text.at(j) == QLatin1Char('&'))
                break;
        }
        QChar decoded;
        if (semicolon > amp + 1) {
            const QString name = text.mid(amp + 1, semicolon - amp - 1);
            decoded = tables.exact.value(name);
            if (decoded.isNull())
                decoded = tables.folded.value(name.toLower());
        }
        if (decoded.isNull()) {
            out.append(QLatin1Char('&'));
            i = amp + 1;
        } else {
            out.append(decoded);
            i = semicolon + 1;
        }
    }
    return out;
}

QString StripHTML(const QString &html)
{
    const qsizetype body = html.indexOf(kBodyTag, 0, Qt::CaseInsensitive);
    return decodeEntities(stripTags(QStringView(html).mid(body > 0 ? body : 0)));
}

QString ConvertSafeText(const QString &text)
{
    static const QString special = QStringLiteral(".\\|$^*+?[(){");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        if (special.contains(ch))
            out.append(QLatin1Char('\\'));
        out.append(ch);
    }
    return out;
}

QString highlightSpan(const QString &term)
{
    return pageSpan(term.toUpper().toHtmlEscaped());
}

QString highlightHtml(const QString &term, const QString &html)
{
    if (term.isEmpty())
        return html;
    // The engine finds the term, so letter case is matched by its rules;
    // it looks in the text the view shows, so a hit is never part of a tag,
    // an attribute or an entity, and a term matches what an entity shows.
    const QRegularExpression hit(ConvertSafeText(term), QRegularExpression::CaseInsensitiveOption
                                                            | QRegularExpression::InvertedGreedinessOption);
    if (!hit.isValid())
        return QString();
    const qsizetype body = html.indexOf(kBodyTag, 0, Qt::CaseInsensitive);
    const qsizetype start = body < 0 ? 0 : body;
    const ShownHtml::Text shown = ShownHtml::shownText(html, start);
    // The engine finds nothing in text that is not valid UTF-16; checked
    // once here, so that no search below checks the rest of the text again.
    if (!QStringView(shown.text).isValidUtf16())
        return html;
    const QRegularExpression::MatchOptions checked = QRegularExpression::DontCheckSubjectStringMatchOption;

    const QString escapedTerm = term.toUpper().toHtmlEscaped();
    const QString span = pageSpan(escapedTerm);
    QString out = html.left(start);
    out.reserve(html.size());
    qsizetype copied = start;
    QRegularExpressionMatchIterator matches =
        hit.globalMatch(shown.text, 0, QRegularExpression::NormalMatch, checked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype from = match.capturedStart();
        const qsizetype to = match.capturedEnd();
        // Only a term holding the break character itself can run from one
        // stretch of text into the next; it is looked for again one
        // character on.
        qsizetype k = from;
        while (k < to && !shown.isBreak(k))
            ++k;
        if (k < to) {
            const bool pair = shown.text[from].isHighSurrogate() && from + 1 < to;
            matches = hit.globalMatch(shown.text, from + (pair ? 2 : 1), QRegularExpression::NormalMatch, checked);
            continue;
        }
        if (shown.isLoneBlankBefore(from - 1)) {
            // Left alone between the block and the mark, the view would
            // drop the blank and join the words; inside the mark it stays.
            const qsizetype blank = shown.start(from - 1);
            out += QStringView(html).mid(copied, blank - copied);
            out += pageSpan(html.mid(blank, shown.start(from) - blank) + escapedTerm);
        } else {
            out += QStringView(html).mid(copied, shown.start(from) - copied);
            out += span;
        }
        copied = shown.start(to);
    }
    out += QStringView(html).mid(copied);
    return out;
}

bool readPage(const QString &pageFile, QString *text)
{
    QByteArray bytes;
    if (pageFile.isEmpty() || !HelpLimits::readFile(pageFile, HelpLimits::kPageBytes, &bytes))
        return false;
    *text = QString::fromUtf8(bytes);
    return true;
}

QString SearchHighlight(const QString &term, const QString &pageFile)
{
    QString html;
    if (!readPage(pageFile, &html))
        return QString();
    return highlightHtml(term, html);
}

} // namespace HtmlText
