#include "help/shownhtml.h"

#include <QPair>

#include <algorithm>
#include <numeric>

namespace ShownHtml {

namespace {

struct NamedEntity
{
    const char *name;
    char16_t character;
};

// The entity names the view knows, in byte order of their names, with the
// character each shows as. The three fixed-width spaces show as a plain
// blank; "and" and "or" show as the view has them.
constexpr NamedEntity kNamed[] = {
    {"AElig", 0x00C6}, {"AMP", 0x0026}, {"Aacute", 0x00C1}, {"Acirc", 0x00C2}, {"Agrave", 0x00C0},
    {"Alpha", 0x0391}, {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"Auml", 0x00C4}, {"Beta", 0x0392},
    {"Ccedil", 0x00C7}, {"Chi", 0x03A7}, {"Dagger", 0x2021}, {"Delta", 0x0394}, {"ETH", 0x00D0}, {"Eacute", 0x00C9},
    {"Ecirc", 0x00CA}, {"Egrave", 0x00C8}, {"Epsilon", 0x0395}, {"Eta", 0x0397}, {"Euml", 0x00CB}, {"GT", 0x003E},
    {"Gamma", 0x0393}, {"Iacute", 0x00CD}, {"Icirc", 0x00CE}, {"Igrave", 0x00CC}, {"Iota", 0x0399},
    {"Iuml", 0x00CF}, {"Kappa", 0x039A}, {"LT", 0x003C}, {"Lambda", 0x039B}, {"Mu", 0x039C}, {"Ntilde", 0x00D1},
    {"Nu", 0x039D}, {"OElig", 0x0152}, {"Oacute", 0x00D3}, {"Ocirc", 0x00D4}, {"Ograve", 0x00D2}, {"Omega", 0x03A9},
    {"Omicron", 0x039F}, {"Oslash", 0x00D8}, {"Otilde", 0x00D5}, {"Ouml", 0x00D6}, {"Phi", 0x03A6}, {"Pi", 0x03A0},
    {"Prime", 0x2033}, {"Psi", 0x03A8}, {"QUOT", 0x0022}, {"Rho", 0x03A1}, {"Scaron", 0x0160}, {"Sigma", 0x03A3},
    {"THORN", 0x00DE}, {"Tau", 0x03A4}, {"Theta", 0x0398}, {"Uacute", 0x00DA}, {"Ucirc", 0x00DB},
    {"Ugrave", 0x00D9}, {"Upsilon", 0x03A5}, {"Uuml", 0x00DC}, {"Xi", 0x039E}, {"Yacute", 0x00DD}, {"Yuml", 0x0178},
    {"Zeta", 0x0396}, {"aacute", 0x00E1}, {"acirc", 0x00E2}, {"acute", 0x00B4}, {"aelig", 0x00E6},
    {"agrave", 0x00E0}, {"alefsym", 0x2135}, {"alpha", 0x03B1}, {"amp", 0x0026}, {"and", 0x22A5}, {"ang", 0x2220},
    {"apos", 0x0027}, {"aring", 0x00E5}, {"asymp", 0x2248}, {"atilde", 0x00E3}, {"auml", 0x00E4}, {"bdquo", 0x201E},
    {"beta", 0x03B2}, {"brvbar", 0x00A6}, {"bull", 0x2022}, {"cap", 0x2229}, {"ccedil", 0x00E7}, {"cedil", 0x00B8},
    {"cent", 0x00A2}, {"chi", 0x03C7}, {"circ", 0x02C6}, {"clubs", 0x2663}, {"cong", 0x2245}, {"copy", 0x00A9},
    {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0x00A4}, {"dArr", 0x21D3}, {"dagger", 0x2020}, {"darr", 0x2193},
    {"deg", 0x00B0}, {"delta", 0x03B4}, {"diams", 0x2666}, {"divide", 0x00F7}, {"eacute", 0x00E9},
    {"ecirc", 0x00EA}, {"egrave", 0x00E8}, {"empty", 0x2205}, {"emsp", 0x0020}, {"ensp", 0x0020},
    {"epsilon", 0x03B5}, {"equiv", 0x2261}, {"eta", 0x03B7}, {"eth", 0x00F0}, {"euml", 0x00EB}, {"euro", 0x20AC},
    {"exist", 0x2203}, {"fnof", 0x0192}, {"forall", 0x2200}, {"frac12", 0x00BD}, {"frac14", 0x00BC},
    {"frac34", 0x00BE}, {"frasl", 0x2044}, {"gamma", 0x03B3}, {"ge", 0x2265}, {"gt", 0x003E}, {"hArr", 0x21D4},
    {"harr", 0x2194}, {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0x00ED}, {"icirc", 0x00EE},
    {"iexcl", 0x00A1}, {"igrave", 0x00EC}, {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x03B9},
    {"iquest", 0x00BF}, {"isin", 0x2208}, {"iuml", 0x00EF}, {"kappa", 0x03BA}, {"lArr", 0x21D0}, {"lambda", 0x03BB},
    {"lang", 0x2329}, {"laquo", 0x00AB}, {"larr", 0x2190}, {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264},
    {"lfloor", 0x230A}, {"lowast", 0x2217}, {"loz", 0x25CA}, {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018},
    {"lt", 0x003C}, {"macr", 0x00AF}, {"mdash", 0x2014}, {"micro", 0x00B5}, {"middot", 0x00B7}, {"minus", 0x2212},
    {"mu", 0x03BC}, {"nabla", 0x2207}, {"nbsp", 0x00A0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B},
    {"not", 0x00AC}, {"notin", 0x2209}, {"nsub", 0x2284}, {"ntilde", 0x00F1}, {"nu", 0x03BD}, {"oacute", 0x00F3},
    {"ocirc", 0x00F4}, {"oelig", 0x0153}, {"ograve", 0x00F2}, {"oline", 0x203E}, {"omega", 0x03C9},
    {"omicron", 0x03BF}, {"oplus", 0x2295}, {"or", 0x22A6}, {"ordf", 0x00AA}, {"ordm", 0x00BA}, {"oslash", 0x00F8},
    {"otilde", 0x00F5}, {"otimes", 0x2297}, {"ouml", 0x00F6}, {"para", 0x00B6}, {"part", 0x2202},
    {"percnt", 0x0025}, {"permil", 0x2030}, {"perp", 0x22A5}, {"phi", 0x03C6}, {"pi", 0x03C0}, {"piv", 0x03D6},
    {"plusmn", 0x00B1}, {"pound", 0x00A3}, {"prime", 0x2032}, {"prod", 0x220F}, {"prop", 0x221D}, {"psi", 0x03C8},
    {"quot", 0x0022}, {"rArr", 0x21D2}, {"radic", 0x221A}, {"rang", 0x232A}, {"raquo", 0x00BB}, {"rarr", 0x2192},
    {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C}, {"reg", 0x00AE}, {"rfloor", 0x230B}, {"rho", 0x03C1},
    {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"scaron", 0x0161}, {"sdot", 0x22C5},
    {"sect", 0x00A7}, {"shy", 0x00AD}, {"sigma", 0x03C3}, {"sigmaf", 0x03C2}, {"sim", 0x223C}, {"spades", 0x2660},
    {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211}, {"sup", 0x2283}, {"sup1", 0x00B9}, {"sup2", 0x00B2},
    {"sup3", 0x00B3}, {"supe", 0x2287}, {"szlig", 0x00DF}, {"tau", 0x03C4}, {"there4", 0x2234}, {"theta", 0x03B8},
    {"thetasym", 0x03D1}, {"thinsp", 0x0020}, {"thorn", 0x00FE}, {"tilde", 0x02DC}, {"times", 0x00D7},
    {"trade", 0x2122}, {"uArr", 0x21D1}, {"uacute", 0x00FA}, {"uarr", 0x2191}, {"ucirc", 0x00FB},
    {"ugrave", 0x00F9}, {"uml", 0x00A8}, {"upsih", 0x03D2}, {"upsilon", 0x03C5}, {"uuml", 0x00FC},
    {"weierp", 0x2118}, {"xi", 0x03BE}, {"yacute", 0x00FD}, {"yen", 0x00A5}, {"yuml", 0x00FF}, {"zeta", 0x03B6},
    {"zwj", 0x200D}, {"zwnj", 0x200C},
};

// Numbers 128 to 159 name the characters that Windows code page 1252 puts
// there, as the view reads them.
constexpr char16_t kCodePage1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The longest run after "&" the view looks through for the closing ";".
constexpr qsizetype kEntityReach = 9;

// The view's blank: any space character but the paragraph separator.
bool isBlank(QChar ch)
{
    return ch.isSpace() && ch != QChar::ParagraphSeparator;
}

// Markup as the view reads it from a "<": where it ends, and what it opens
// or closes.
struct Markup
{
    qsizetype end = 0;   // just past its ">", or the end of the text
    QString name;        // the element's name in lower case
    bool closing = false;
    bool selfClosed = false; // a "/" between the attributes and the ">"
};

class Scanner
{
public:
    explicit Scanner(QStringView html)
        : mHtml(html), mN(html.size())
    {
    }

    Markup markupAt(qsizetype lt)
    {
        Markup markup;
        mPos = lt + 1;
        skipBlanks();
        if (at(mPos) == u'!') {
            ++mPos;
            if (at(mPos) == u'-' && at(mPos + 1) == u'-') {
                const qsizetype close = mHtml.indexOf(u"-->", mPos + 2);
                markup.end = close < 0 ? mN : close + 3;
            } else {
                markup.end = pastNext(u'>');
            }
            return markup;
        }
        if (at(mPos) == u'/') {
            ++mPos;
            markup.closing = true;
            markup.name = word().toString().toLower().trimmed();
            markup.end = pastNext(u'>');
            return markup;
        }
        markup.name = word().toString().toLower();
        // Attributes need a blank after the name.
        if (mPos < mN && mHtml[mPos].isSpace())
            attributes();
        while (mPos < mN && mHtml[mPos] != u'>') {
            if (mHtml[mPos] == u'/')
                markup.selfClosed = true;
            ++mPos;
        }
        markup.end = std::min(mPos + 1, mN);
        return markup;
    }

private:
    QChar at(qsizetype i) const { return i < mN ? mHtml[i] : QChar(); }

    void skipBlanks()
    {
        while (mPos < mN && isBlank(mHtml[mPos]))
            ++mPos;
    }

    qsizetype pastNext(char16_t ch)
    {
        const qsizetype found = mHtml.indexOf(QChar(ch), mPos);
        mPos = found < 0 ? mN : found + 1;
        return mPos;
    }

    // One word: quoted (a single quote after a backslash does not end a
    // single-quoted one), or up to a blank, "<", "=", ">" or "/>".
    QStringView word()
    {
        const qsizetype start = mPos;
        const QChar first = at(mPos);
        if (first == u'"' || first == u'\'') {
            // The closing quote, when there is one, is not part of the word.
            ++mPos;
            while (mPos < mN) {
                const QChar ch = mHtml[mPos++];
                if (ch == first && (first == u'"' || mHtml[mPos - 2] != u'\\'))
                    return mHtml.mid(start + 1, mPos - start - 2);
            }
            return mHtml.mid(start + 1);
        }
        while (mPos < mN) {
            const QChar ch = mHtml[mPos];
            if (ch == u'>' || ch == u'<' || ch == u'=' || ch.isSpace() || (ch == u'/' && at(mPos + 1) == u'>'))
                break;
            ++mPos;
        }
        return mHtml.mid(start, mPos - start);
    }

    void attributes()
    {
        while (mPos < mN) {
            skipBlanks();
            if (at(mPos) == u'>' || at(mPos) == u'/')
                return;
            if (word().isEmpty())
                return;
            skipBlanks();
            if (at(mPos) == u'=') {
                ++mPos;
                skipBlanks();
                word();
            }
        }
    }

    QStringView mHtml;
    qsizetype mN;
    qsizetype mPos = 0;
};

// The elements the view does not lay out inline: blocks, tables and the
// elements it does not show.
bool endsInline(const QString &name)
{
    static const QStringList names{
        QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("caption"), QStringLiteral("center"),
        QStringLiteral("dd"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("head"), QStringLiteral("hr"), QStringLiteral("li"), QStringLiteral("link"), QStringLiteral("meta"),
        QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("qt"), QStringLiteral("script"),
        QStringLiteral("style"), QStringLiteral("table"), QStringLiteral("tbody"), QStringLiteral("td"),
        QStringLiteral("tfoot"), QStringLiteral("th"), QStringLiteral("thead"), QStringLiteral("title"),
        QStringLiteral("tr"), QStringLiteral("ul")};
    return names.contains(name);
}

// Markup after which the view starts a new stretch of text beside an
// element that is not inline: its closing tag, or the element itself when
// it holds nothing.
bool startsBesideBlock(const Markup &markup)
{
    if (!endsInline(markup.name))
        return false;
    return markup.closing || markup.selfClosed || markup.name == QLatin1String("meta")
        || markup.name == QLatin1String("hr");
}

bool hidesContent(const QString &name)
{
    return name == QLatin1String("head") || name == QLatin1String("title") || name == QLatin1String("style")
        || name == QLatin1String("script");
}

// The character an entity's name stands for in the view, or 0 when the
// view shows the entity as written.
char32_t entityCharacter(QStringView name)
{
    const auto *end = std::end(kNamed);
    const auto *found = std::lower_bound(std::begin(kNamed), end, name, [](const NamedEntity &e, QStringView n) {
        return QLatin1StringView(e.name) < n;
    });
    if (found != end && QLatin1StringView(found->name) == name)
        return found->character;
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    QStringView digits = name.mid(1);
    int base = 10;
    if (digits[0] == u'x' || digits[0] == u'X') {
        digits = digits.mid(1);
        base = 16;
    }
    bool ok = false;
    uint code = digits.toUInt(&ok, base);
    if (!ok)
        return 0;
    if (code >= 0x80 && code < 0xA0)
        code = kCodePage1252[code - 0x80];
    // A surrogate, a number past the last character or nothing at all
    // shows as something no typed term is; what exactly does not matter.
    if (code == 0 || code > 0x10FFFF || QChar::isSurrogate(code))
        return QChar::ReplacementCharacter;
    return code;
}

// The entity starting at an "&": its length up to and with the ";" and the
// character it shows, or 0 when the view shows the "&" as written. At the
// very end of the page the view takes a name without its ";".
qsizetype entityAt(QStringView html, qsizetype amp, char32_t *shown)
{
    const qsizetype n = html.size();
    qsizetype semicolon = amp + 1;
    for (; semicolon < n; ++semicolon) {
        if (semicolon - amp > kEntityReach || html[semicolon].isSpace())
            return 0;
        if (html[semicolon] == u';')
            break;
    }
    const qsizetype nameLength = semicolon - amp - 1;
    if (nameLength == 0)
        return 0;
    *shown = entityCharacter(html.mid(amp + 1, nameLength));
    if (*shown == 0)
        return 0;
    return semicolon < n ? nameLength + 2 : nameLength + 1;
}

} // namespace

bool Text::isLoneBlankBefore(qsizetype k) const
{
    if (k < 0 || k + 1 >= text.size() || isBreak(k) || isBreak(k + 1) || !text.at(k).isSpace())
        return false;
    if (k > 0 && !isBreak(k - 1))
        return false;
    return std::binary_search(afterBlock.cbegin(), afterBlock.cend(), k);
}

QString decodeEntity(QStringView name)
{
    const char32_t character = entityCharacter(name);
    return character == 0 ? QString() : QString::fromUcs4(&character, 1);
}

QList<QPair<QString, QChar>> namedEntities()
{
    QList<QPair<QString, QChar>> list;
    for (const NamedEntity &entity : kNamed)
        list.append({QString::fromLatin1(entity.name), QChar(entity.character)});
    return list;
}

Text shownText(QStringView html, qsizetype from)
{
    Text shown;
    const qsizetype n = html.size();
    from = std::clamp<qsizetype>(from, 0, n);
    shown.text.reserve(n - from);
    shown.origin.reserve(n - from + 1);
    Scanner scanner(html);
    QString hiddenUntil; // the element whose closing tag shows text again
    char32_t entity = 0;
    qsizetype end = from; // where the last shown character ends
    // Read from the start, so that what the text before "from" opens (a
    // script that never ends, say) hides what it hides; kept from "from" on.
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = html[i];
        if (ch == u'<') {
            const Markup markup = scanner.markupAt(i);
            if (i >= from && !shown.text.isEmpty() && !shown.isBreak(shown.text.size() - 1)) {
                shown.text.append(QChar(kRunBreak));
                shown.origin.append(-1 - i);
            }
            if (hiddenUntil.isEmpty() && !markup.closing && !markup.selfClosed && hidesContent(markup.name))
                hiddenUntil = markup.name;
            else if (markup.closing && markup.name == hiddenUntil)
                hiddenUntil.clear();
            i = markup.end;
            // Only the last markup before a stretch decides.
            if (!shown.afterBlock.isEmpty() && shown.afterBlock.last() == shown.text.size())
                shown.afterBlock.removeLast();
            if (i >= from && hiddenUntil.isEmpty() && startsBesideBlock(markup))
                shown.afterBlock.append(shown.text.size());
            continue;
        }
        if (!hiddenUntil.isEmpty()) {
            const qsizetype lt = html.indexOf(u'<', i);
            i = lt < 0 ? n : lt;
            continue;
        }
        const qsizetype length = ch == u'&' ? entityAt(html, i, &entity) : 0;
        if (length > 0) {
            if (i >= from) {
                if (QChar::requiresSurrogates(entity)) {
                    shown.text.append(QChar(QChar::highSurrogate(entity)));
                    shown.text.append(QChar(QChar::lowSurrogate(entity)));
                    shown.origin.append(i);
                } else {
                    shown.text.append(QChar(char16_t(entity)));
                }
                shown.origin.append(i);
                end = i + length;
            }
            i += length;
            continue;
        }
        // Plain text up to the next markup or entity, taken whole.
        qsizetype stop = i + 1;
        while (stop < n && html[stop] != u'<' && html[stop] != u'&')
            ++stop;
        const qsizetype begin = std::max(i, from);
        if (stop > begin) {
            shown.text.append(html.mid(begin, stop - begin));
            const qsizetype at = shown.origin.size();
            shown.origin.resize(at + stop - begin);
            std::iota(shown.origin.begin() + at, shown.origin.end(), begin);
            end = stop;
        }
        i = stop;
    }
    shown.origin.append(end);
    return shown;
}

} // namespace ShownHtml
