/*
 * Tests how HtmlText handles help pages: StripHTML turns a page into search text, decodeEntities
 * decodes a fixed entity table, ConvertSafeText escapes pattern characters, highlightHtml wraps
 * each hit in the highlight span, and readPage and SearchHighlight read a page from disk within
 * HelpLimits::kPageBytes. Several tests check the code against a second model built here: the tag
 * pattern run by QRegularExpression, the entity table replaced row by row, and ShownPage::compare
 * and QTextDocument, which lay a page out as the view does. Random inputs come from fixed seeds,
 * so every run sees the same cases, and timed rows feed megabyte-sized or highly repetitive pages.
 */
#include "help/helplimits.h"
#include "help/htmltext.h"
#include "help/shownhtml.h"
#include "helpbook.h"
#include "shownpage.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <unistd.h>

namespace {

// The exact markup highlightHtml puts around a hit; expected pages are built with it, so inner
// must already be in capitals and escaped as the span holds it.
QString span(const QString &inner)
{
    return QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">") + inner + QStringLiteral("</span>");
}

// The entity table written out a second time, row by row, in the order in
// which the rows are to be applied, so that the one-pass decoder is checked
// against replacing one row after another. Each item: code point, name;
// the flag says whether the name is found in any letter case.
struct Pair
{
    // Code point, written in a page as its decimal number between "&#" and ";".
    int code;
    QString name;
    // True where the name matches in any letter case, false where only the spelling shown counts.
    bool anyCase;
};

// Each item reads "code name" and items are split by commas, so "34 quot" gives {34, "quot", any
// case}. The four groups keep the order in which rows are applied: the first and third match in
// any case, the accented letters and the ligatures only as written.
QList<Pair> tableRows()
{
    QList<Pair> rows;
    auto add = [&rows](const char *list, bool anyCase) {
        for (const QString &item : QString::fromLatin1(list).split(QLatin1Char(','))) {
            const QStringList parts = item.split(QLatin1Char(' '));
            rows.append({parts.at(0).toInt(), parts.at(1), anyCase});
        }
    };
    add("34 quot,174 reg,169 copy,8482 trade,163 pound,162 cent,8364 euro,176 deg,8722 minus,177 plusmn,"
        "8800 ne,8734 infin,181 micro,39 apos,165 yen,8212 mdash",
        true);
    add("192 Agrave,193 Aacute,194 Acirc,195 Atilde,196 Auml,197 Aring,224 agrave,225 aacute,226 acirc,"
        "227 atilde,228 auml,229 aring,199 Ccedil,231 ccedil,200 Egrave,201 Eacute,202 Ecirc,203 Euml,"
        "232 egrave,233 eacute,234 ecirc,235 euml,204 Igrave,205 Iacute,206 Icirc,207 Iuml,236 igrave,"
        "237 iacute,238 icirc,239 iuml,209 Ntilde,241 ntilde,210 Ograve,211 Oacute,212 Ocirc,213 Otilde,"
        "214 Ouml,242 ograve,243 oacute,244 ocirc,245 otilde,246 ouml,217 Ugrave,218 Uacute,219 Ucirc,"
        "220 Uuml,249 ugrave,250 uacute,251 ucirc,252 uuml,221 Yacute,376 Yuml,253 yacute,255 yuml",
        false);
    add("223 szlig,161 iexcl,191 iquest", true);
    add("339 oelig,338 OElig,230 aelig,198 AElig", false);
    return rows;
}

// For each row in table order the numeric form and then the name are replaced throughout, and
// &amp; is replaced last, so "&amp;quot;" becomes "&quot;" and stays that way rather than turning
// into a quote. Two rows bend the plain rule: code 8722 turns into an ASCII hyphen, and code 39 is
// found only as "&#039;", with its zero, so "&#39;" stays.
QString decodeRowByRow(QString text)
{
    // Built once on the first call and reused for every input after it.
    static const QList<Pair> rows = tableRows();
    for (const Pair &pair : rows) {
        const QString character = pair.code == 8722 ? QStringLiteral("-") : QString(QChar(pair.code));
        const QString number = pair.code == 39 ? QStringLiteral("&#039;") : QStringLiteral("&#%1;").arg(pair.code);
        text.replace(number, character, Qt::CaseInsensitive);
        text.replace(QLatin1Char('&') + pair.name + QLatin1Char(';'), character,
                     pair.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
}

QString randomText(QRandomGenerator &random, const QStringList &pieces, int maxPieces)
{
    QString text;
    // bounded is exclusive at the top, so the count runs from 0 to maxPieces and empty text is
    // possible.
    const int count = int(random.bounded(maxPieces + 1));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    return text;
}

// Spells a failing input out in ASCII, since the inputs hold CRs, line feeds and letters outside
// ASCII that a failure message would not show plainly.
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

} // namespace

class TestHtmlText : public QObject
{
    Q_OBJECT

private slots:
    void strip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Each tag, and everything up to and including a body tag, becomes one blank:
        // "<title>T</title>text", with no body, gives " T text". A tag ends at the first '>', even
        // inside a quoted attribute, and a star ends the tag unless a CR follows it with no line
        // feed between, which is why "<a *\rb>" is a tag and "<a *\nb\r>" is not.
        QTest::newRow("head dropped, body tag blanked")
            << "<html><head><title>T</title></head><BODY>x</BODY>" << " x ";
        QTest::newRow("no body: all of it") << "<title>T</title>text" << " T text";
        QTest::newRow("nested tags") << "<body><p><b>bold</b> and <i>it</i></p>" << "   bold  and  it  ";
        QTest::newRow("attribute holding >") << "<body><a title=\"a>b\">link</a>" << "  b\">link ";
        QTest::newRow("script text stays") << "<body><script>if (a) x = 1;</script>" << "  if (a) x = 1; ";
        QTest::newRow("comment") << "<body><!-- note -->text" << "  text";
        QTest::newRow("comment holding a star stays") << "<body><!-- a * b -->text" << " <!-- a * b -->text";
        QTest::newRow("lone < swallows up to >") << "<body>a < b and c > d" << " a   d";
        QTest::newRow("tag over two lines") << "<body><a\nhref='x'>y" << "  y";
        QTest::newRow("star stops a tag") << "<body><a *>y" << " <a *>y";
        QTest::newRow("star before a CR does not") << "<body><a *\rb>y" << "  y";
        QTest::newRow("star after the CR does") << "<body><a\r*b>y" << " <a\r*b>y";
        QTest::newRow("CR after a line feed does not count") << "<body><a *\nb\r>y" << " <a *\nb\r>y";
        QTest::newRow("CR LF line end") << "<body><a *\r\nb>y" << "  y";
        QTest::newRow("no closing >") << "<body>a <b" << " a <b";
        // Entities follow the table: the first group in any case, accented letters only as
        // written, "&#39;" left without its zero, names outside the table left alone, and &amp;
        // decoded last so "&amp;lt;" gives "&lt;".
        QTest::newRow("named entities in any case") << "<body>&quot;&QUOT;&#34;&trade;&Euro;&yen;"
                                                    << QString::fromUtf8(" \"\"\"™€¥");
        QTest::newRow("accented letters only as written") << "<body>&Agrave;&AGRAVE;&agrave;&Yuml;"
                                                          << QString::fromUtf8(" À&AGRAVE;àŸ");
        QTest::newRow("apostrophe only with its zero") << "<body>&#039;&#39;&apos;&APOS;" << " '&#39;''";
        QTest::newRow("ampersand last") << "<body>&amp;lt; &AMP;amp; &amp;quot;" << " &lt; &amp; &quot;";
        QTest::newRow("outside the table") << "<body>&nbsp;&lt;&gt;&#x41;&#65;" << " &nbsp;&lt;&gt;&#x41;&#65;";
        QTest::newRow("dashes") << "<body>&mdash;&#8212;&minus;&#8722;" << QString::fromUtf8(" ——--");
        QTest::newRow("ligatures and sharp s") << "<body>&oelig;&OElig;&Oelig;&SZLIG;&iquest;"
                                               << QString::fromUtf8(" œŒ&Oelig;ß¿");
        QTest::newRow("not entities") << "<body>& amp; &amp &&amp; &#;" << " & amp; &amp && &#;";
        QTest::newRow("line ends kept") << "<body>a\r\nb\n" << " a\r\nb\n";
    }

    void strip()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(HtmlText::StripHTML(html), text);
    }

    // The tag scan against the tag pattern run by a regular expression
    // engine, on small inputs made of the characters that matter.
    void tagsAsTheOldPatternFindsThem()
    {
        // InvertedGreedinessOption makes each quantifier lazy, so a match stops at the first '>'
        // the pattern allows, and a CR lets the optional group carry a match past a star. The
        // pieces hold no '&' and cannot spell a body tag, so replacing each match with one blank
        // is all StripHTML is expected to do to these inputs.
        const QRegularExpression pattern(QStringLiteral("<(.*\\r)*[^*]*>"),
                                         QRegularExpression::InvertedGreedinessOption);
        QVERIFY(pattern.isValid());
        QRandomGenerator random(20240531);
        const QStringList pieces{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("*"), QStringLiteral("\r"),
                                 QStringLiteral("\n"), QStringLiteral("a"), QStringLiteral(" ")};
        // 20000 inputs of up to 16 pieces; the first mismatch fails with input, result and
        // expectation percent-encoded.
        for (int i = 0; i < 20000; ++i) {
            const QString input = randomText(random, pieces, 16);
            QString expected = input;
            expected.replace(pattern, QStringLiteral(" "));
            if (HtmlText::StripHTML(input) != expected) {
                QFAIL(qPrintable(QStringLiteral("input %1: %2 instead of %3")
                                     .arg(QString::fromLatin1(input.toUtf8().toPercentEncoding()),
                                          QString::fromLatin1(HtmlText::StripHTML(input).toUtf8().toPercentEncoding()),
                                          QString::fromLatin1(expected.toUtf8().toPercentEncoding()))));
            }
        }
    }

    void entitiesAsRowByRowReplacement()
    {
        QRandomGenerator random(77);
        // The pieces spell whole and partial entity names, numbers with and without a leading
        // zero, names in the wrong case and chains such as "&amp;amp;", each of which the one-pass
        // decoder must treat as the row-by-row replacement does.
        const QStringList pieces{QStringLiteral("&"),      QStringLiteral("#"),     QStringLiteral(";"),
                                 QStringLiteral("amp"),    QStringLiteral("quot"),  QStringLiteral("QUOT"),
                                 QStringLiteral("Agrave"), QStringLiteral("agrave"), QStringLiteral("AGRAVE"),
                                 QStringLiteral("039"),    QStringLiteral("39"),    QStringLiteral("34"),
                                 QStringLiteral("8722"),   QStringLiteral("mdash"), QStringLiteral("8212"),
                                 QStringLiteral("szlig"),  QStringLiteral("OElig"), QStringLiteral("oelig"),
                                 QStringLiteral("a"),      QStringLiteral(" "),     QStringLiteral("minus")};
        for (int i = 0; i < 20000; ++i) {
            const QString input = randomText(random, pieces, 12);
            QCOMPARE(HtmlText::decodeEntities(input), decodeRowByRow(input));
        }
    }

    void linearTime_data()
    {
        QTest::addColumn<QString>("html");
        const int n = 100000;
        // Each row holds 100000 '<' signs or CRs, with the star or '>' that settles them only at
        // the far end; the strip must still finish within two seconds and give non-empty text.
        QTest::newRow("one < and many CRs before a star") << QStringLiteral("<") + QString(n, QLatin1Char('\r')) + QStringLiteral("*>");
        QTest::newRow("many < with CRs") << QStringLiteral("<\r").repeated(n) + QStringLiteral("*");
        QTest::newRow("many < and no >") << QString(n, QLatin1Char('<')) + QStringLiteral("*>");
        QTest::newRow("text and CRs") << QStringLiteral("<") + QStringLiteral("a\r").repeated(n) + QStringLiteral("*");
    }

    void linearTime()
    {
        QFETCH(QString, html);
        QElapsedTimer timer;
        timer.start();
        const QString text = HtmlText::StripHTML(html);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!text.isEmpty());
    }

    void convertSafeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "serial port" << "serial port";
        QTest::newRow("every special character") << ".\\|$^*+?[(){" << "\\.\\\\\\|\\$\\^\\*\\+\\?\\[\\(\\)\\{";
        QTest::newRow("closers alone mean nothing") << "a]b}" << "a]b}";
        QTest::newRow("mixed") << "a.b(c)" << "a\\.b\\(c\\)";
    }

    void convertSafeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(HtmlText::ConvertSafeText(text), safe);
        // Whatever the text, the escaped form is a pattern that matches it.
        const QRegularExpression pattern(QStringLiteral("^") + HtmlText::ConvertSafeText(text) + QStringLiteral("$"));
        QVERIFY(pattern.isValid());
        QVERIFY(pattern.match(text).hasMatch());
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("marked");
        // The term is matched in any letter case on the text after the body tag, or on the whole
        // page without one; each span holds the term in capitals, with &, quote marks, '<' and '>'
        // written as entities. Full stops, brackets, braces, question marks and stars are literal,
        // so "a.b" skips "axb".
        QTest::newRow("body only")
            << "zev" << "<head><title>ZEV</title></head><body><p>The zev amp</p></body>"
            << "<head><title>ZEV</title></head><body><p>The " + span("ZEV") + " amp</p></body>";
        QTest::newRow("any case, shown in the term's capitals")
            << "Amp" << "<body>amp AMP aMp" << "<body>" + span("AMP") + " " + span("AMP") + " " + span("AMP");
        QTest::newRow("attribute value left alone")
            << "red" << "<body><font color=\"red\">red</font>" << "<body><font color=\"red\">" + span("RED") + "</font>";
        QTest::newRow("tag name left alone") << "font" << "<body><font>font</font>" << "<body><font>" + span("FONT") + "</font>";
        QTest::newRow("full stop is literal") << "a.b" << "<body>a.b axb" << "<body>" + span("A.B") + " axb";
        QTest::newRow("parentheses are literal") << "(x)" << "<body>(x) x" << "<body>" + span("(X)") + " x";
        QTest::newRow("braces are literal") << "a{2}" << "<body>aa a{2}" << "<body>aa " + span("A{2}");
        QTest::newRow("dollar and backslash stay") << "$1\\" << "<body>cost $1\\ here" << "<body>cost " + span("$1\\") + " here";
        QTest::newRow("question mark and star") << "a?*" << "<body>a a?*" << "<body>a " + span("A?*");
        QTest::newRow("ampersand escaped") << "at&t" << "<body>x AT&T y" << "<body>x " + span("AT&amp;T") + " y";
        QTest::newRow("quotes escaped") << "\"q\"" << "<body>say \"q\" now" << "<body>say " + span("&quot;Q&quot;") + " now";
        QTest::newRow("markup in the term escaped") << "<i>" << "<body>a &lt;i&gt;b" << "<body>a " + span("&lt;I&gt;") + "b";
        QTest::newRow("a tag is no text") << "<i>" << "<body>a <i>b</i>" << "<body>a <i>b</i>";
        QTest::newRow("no body: throughout") << "x" << "<p>x</p>" << "<p>" + span("X") + "</p>";
        QTest::newRow("body in capitals") << "b" << "<HEAD>b</HEAD><BODY>b" << "<HEAD>b</HEAD><BODY>" + span("B");
        QTest::newRow("empty term") << "" << "<body>x" << "<body>x";

        // Marks go on the text the view shows and nowhere else: never
        // inside an entity, a tag's attribute, a style or script block or
        // the title, and a term that matches what entities show is marked
        // where the page writes it.
        const QString view = QStringLiteral("<body><b>View &gt; Trace</b> and &quot;Find&quot; &amp; &copy; 2024");
        // Each entity name, in the page's case or another, is a term that must leave the page
        // untouched, since the view shows the entity's character and never its name.
        for (const char *name : {"gt", "quot", "amp", "copy", "GT", "Quot"})
            QTest::newRow(qPrintable(QStringLiteral("%1 in an entity").arg(QLatin1String(name)))) << name << view << view;
        QTest::newRow("entity in capitals") << "amp" << "<body>a &AMP; b" << "<body>a &AMP; b";
        QTest::newRow("numeric entities") << "62" << "<body>&#62; &#x3E; &#X3e;" << "<body>&#62; &#x3E; &#X3e;";
        // In "at&gt;" the t before the entity is marked, but the t of "gt" is not.
        QTest::newRow("entity with no space before it") << "t" << "<body>at&gt;"
                                                        << "<body>a" + span("T") + "&gt;";
        // A term that matches what an entity shows is marked over the whole entity, and the span
        // writes the character back as an entity where needed: "AT&T" against "AT&amp;T" gives
        // "AT&amp;T" inside the span.
        QTest::newRow("decoded ampersand") << "AT&T" << "<body>call AT&amp;T now"
                                           << "<body>call " + span("AT&amp;T") + " now";
        QTest::newRow("decoded greater-than") << "x > y" << "<body>if x &gt; y then"
                                              << "<body>if " + span("X &gt; Y") + " then";
        QTest::newRow("decoded numbers") << "x > y" << "<body>x &#62; y, x &#x3e; y"
                                         << "<body>" + span("X &gt; Y") + ", " + span("X &gt; Y");
        QTest::newRow("decoded quotes") << "\"find\"" << "<body>press &quot;Find&quot;"
                                        << "<body>press " + span("&quot;FIND&quot;");
        QTest::newRow("decoded letters") << QString::fromUtf8("für") << "<body>F&uuml;r alle"
                                         << "<body>" + span(QString::fromUtf8("FÜR")) + " alle";
        // Names the view does not know, and known names without their semicolon, show as written,
        // so their letters are ordinary text; at the very end of a page, though, "&amp" without a
        // semicolon counts as an ampersand.
        QTest::newRow("unknown entity is text") << "foo" << "<body>&foo; bar"
                                                << "<body>&" + span("FOO") + "; bar";
        QTest::newRow("entity without its semicolon is text") << "amp" << "<body>&amp &ampx"
                                                              << "<body>&" + span("AMP") + " &" + span("AMP") + "x";
        QTest::newRow("entity at the page's end") << "a &" << "<body>a &amp" << "<body>" + span("A &amp;");
        // Attributes never hold hits, whether they contain '<', hold '>' in single quotes, or
        // follow blanks around the '='.
        QTest::newRow("attribute holding <") << "port" << "<body><img alt=\"port <1\">port 1"
                                             << "<body><img alt=\"port <1\">" + span("PORT") + " 1";
        QTest::newRow("attribute holding >") << "b" << "<body><a title='a>b'>b</a>"
                                             << "<body><a title='a>b'>" + span("B") + "</a>";
        QTest::newRow("attribute after a blank") << "x" << "<body><p class = \"x\">x</p>"
                                                 << "<body><p class = \"x\">" + span("X") + "</p>";
        // Style and script blocks, in any letter case, and a title inside the body hold no hits; a
        // style tag closed at once with "/>" starts no block.
        QTest::newRow("style block") << "color" << "<body><style>p > b { color: red }</style><p>color</p>"
                                     << "<body><style>p > b { color: red }</style><p>" + span("COLOR") + "</p>";
        QTest::newRow("style in capitals") << "a" << "<body><STYLE>a</Style>a"
                                           << "<body><STYLE>a</Style>" + span("A");
        QTest::newRow("script block") << "b" << "<body><script>x = b;</script>b"
                                      << "<body><script>x = b;</script>" + span("B");
        // The view reads "<b) x = b;</script>" as one tag, so the script
        // never ends and shows nothing after it.
        QTest::newRow("script holding <") << "b" << "<body><script>if (a<b) x = b;</script>b"
                                          << "<body><script>if (a<b) x = b;</script>b";
        QTest::newRow("title in the body") << "t" << "<body><title>t</title>t" << "<body><title>t</title>" + span("T");
        QTest::newRow("style closed at once") << "s" << "<body><style/>s" << "<body><style/>" + span("S");
        // A comment ends at "-->" even with a '>' inside, a declaration such as "<!x>" is one tag,
        // and a lone '<' opens a tag that runs to the next '>'.
        QTest::newRow("comment") << "note" << "<body><!-- note > -->note" << "<body><!-- note > -->" + span("NOTE");
        QTest::newRow("declaration") << "x" << "<body><!x>x" << "<body><!x>" + span("X");
        QTest::newRow("lone < opens a tag") << "b" << "<body>a < b and c > b" << "<body>a < b and c > " + span("B");
        // Where the view drops the white space before a word, after a style block, a closing div
        // or a meta tag, the span begins at that white space and holds it; after an inline tag
        // such as </b> the blank is shown and stays outside the span.
        QTest::newRow("blank after a style block") << "word" << "<body>a<style>s</style> word"
                                                   << "<body>a<style>s</style>" + span(" WORD");
        QTest::newRow("blank after a closing div") << "word" << "<body><div>a</div>\nword"
                                                   << "<body><div>a</div>" + span("\nWORD");
        QTest::newRow("no-break space after a meta") << "word" << "<body>a<meta name=x>&nbsp;word"
                                                     << "<body>a<meta name=x>" + span("&nbsp;WORD");
        QTest::newRow("blank after a bold word") << "word" << "<body><b>a</b> word"
                                                 << "<body><b>a</b> " + span("WORD");
        // The view shows these as one run of text, but a hit that spans markup is not marked.
        QTest::newRow("hit across a tag") << "bold word" << "<body><b>bold</b> word" << "<body><b>bold</b> word";
        QTest::newRow("hit across a comment") << "ab" << "<body>a<!-- -->b" << "<body>a<!-- -->b";
        // The character that stands for markup between stretches, pasted
        // into a term, matches the markup in no page.
        QTest::newRow("term holding the break between stretches")
            << QStringLiteral("a") + QChar(0xFFFF) + QStringLiteral("b") << "<p>a</p><p>b</p>" << "<p>a</p><p>b</p>";
        QTest::newRow("no body: head and title left alone")
            << "t" << "<html><head><title>t</title></head><p>t</p>" << "<html><head><title>t</title></head><p>" + span("T") + "</p>";
    }

    // Each row is also laid out as the view lays it out.
    void highlight()
    {
        QFETCH(QString, term);
        QFETCH(QString, html);
        QFETCH(QString, marked);
        QCOMPARE(HtmlText::highlightHtml(term, html), marked);
        // ShownPage::compare lays out the page and its marked copy as the view does and describes
        // any difference but the hits; an empty string means there is none.
        const QString shown = ShownPage::compare(term, html, marked);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // Every entity name the view knows shows, in the view, what the marks
    // take it to show; names it does not know show as written.
    void entitiesAsTheViewShowsThem()
    {
        QStringList names;
        for (const auto &entity : ShownHtml::namedEntities())
            names.append(entity.first);
        // The view's named entities, plus numeric forms with hex digits, leading zeros, a sign, no
        // digits or very large values and names close to real ones, are each put between brackets
        // in a body; the text ShownHtml::shownText reads must equal what QTextDocument shows for
        // the same page.
        names << QStringLiteral("#62") << QStringLiteral("#x3E") << QStringLiteral("#X3e") << QStringLiteral("#128")
              << QStringLiteral("#x1F600") << QStringLiteral("#0065") << QStringLiteral("#+65")
              << QStringLiteral("Amp") << QStringLiteral("nbspx") << QStringLiteral("hellip2")
              << QStringLiteral("#") << QStringLiteral("#x") << QStringLiteral("#-1") << QStringLiteral("#4294967361")
              << QStringLiteral("#00000065");
        for (const QString &name : std::as_const(names)) {
            const QString written = QLatin1Char('&') + name + QLatin1Char(';');
            const QString html = QStringLiteral("<body>[") + written + QStringLiteral("]");
            QTextDocument document;
            document.setHtml(html);
            QVERIFY2(ShownHtml::shownText(html).text == document.toRawText(), qPrintable(written));
        }
        // decodeEntity must give each known name's character exactly as the table pairs it.
        for (const auto &entity : ShownHtml::namedEntities())
            QCOMPARE(ShownHtml::decodeEntity(entity.first), QString(entity.second));
    }

    // Pages made of tags, attributes holding the term, "<" and ">",
    // entities, style and script blocks, comments, line ends, letters whose
    // case partners differ in length or lie outside ASCII and characters
    // outside the basic plane, marked and laid out as the view lays them
    // out: the view shows the same text but for the hits, and every mark
    // shows the whole term.
    void highlightAsTheViewShowsIt()
    {
        QRandomGenerator random(20240612);
        const QStringList pieces{
            QStringLiteral("<body>"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<i>x</i>"),
            QStringLiteral("<a href='ab'>"), QStringLiteral("</a>"), QStringLiteral("<p>"), QStringLiteral("</p>"),
            QStringLiteral("</div>"), QStringLiteral("<meta name=a>"), QStringLiteral("<style/>"), QStringLiteral("<br>"),
            QStringLiteral("<pre>"), QStringLiteral("</pre>"), QStringLiteral("&nbsp;"), QStringLiteral("\t"), QStringLiteral("<img alt=\"a<b>gt\">"),
            QStringLiteral("<p title='gt &gt; amp'>"), QStringLiteral("<style>a > b { }</style>"),
            QStringLiteral("<script>if (a<b) x;</script>"), QStringLiteral("<title>amp</title>"),
            QStringLiteral("<!-- a > -->"), QStringLiteral("&gt;"), QStringLiteral("&amp;"), QStringLiteral("&quot;"),
            QStringLiteral("&copy;"), QStringLiteral("&AMP;"), QStringLiteral("&Amp;"), QStringLiteral("&#62;"),
            QStringLiteral("&#x3E;"), QStringLiteral("&foo;"), QStringLiteral("&"), QStringLiteral(";"),
            QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),
            QStringLiteral("ab"), QStringLiteral("gt"), QStringLiteral("amp"), QStringLiteral("t"), QStringLiteral("x"),
            QStringLiteral("y"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("."), QStringLiteral("\""),
            QString(QChar(0x017F)), QString(QChar(0x00DF)), QString(QChar(0x212A)), QStringLiteral("k"),
            QString(QChar(0x00E9)), QString(QChar(0x00C9)), QString::fromUtf8("\xF0\x90\x90\x80"),
            QString::fromUtf8("\xF0\x90\x90\xA8")};
        const QStringList terms{
            QStringLiteral("a"),  QStringLiteral("ab"), QStringLiteral("AB"),  QStringLiteral("gt"), QStringLiteral("amp"),
            QStringLiteral("quot"), QStringLiteral("copy"), QStringLiteral("t"), QStringLiteral(">"), QStringLiteral("<"),
            QStringLiteral("&"), QStringLiteral("a>"), QStringLiteral("<a"), QStringLiteral("x > y"),
            QStringLiteral("&gt;"), QStringLiteral("\""), QStringLiteral("s"), QStringLiteral("k"),
            QString(QChar(0x00C9)), QString(QChar(0x00DF)), QStringLiteral("body"), QStringLiteral("."),
            QString::fromUtf8("\xF0\x90\x90\x80")};
        // 4000 pages of up to 14 pieces, each with a term drawn from the list; Blanks::Ignored is
        // passed here, while the fixed rows use compare's default, and a failure prints term, page
        // and marked page percent-encoded.
        for (int i = 0; i < 4000; ++i) {
            const QString html = randomText(random, pieces, 14);
            const QString term = terms.at(int(random.bounded(qsizetype(terms.size()))));
            const QString marked = HtmlText::highlightHtml(term, html);
            const QString shown = ShownPage::compare(term, html, marked, ShownPage::Blanks::Ignored);
            if (!shown.isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("term %1 in %2 gave %3: %4")
                                     .arg(percentEncoded(term), percentEncoded(html), percentEncoded(marked), shown)));
            }
        }
    }

    // Text the engine cannot search (a lone surrogate) after the body tag
    // gives no hits; before it, it changes nothing.
    void highlightWithBrokenText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("marked");
        const QString lone(QChar(0xD800));
        // Broken text before the body tag does not stop the marks after it; after the body it
        // stops every mark, even those before it; with no body the broken text lies in the
        // searched text and nothing is marked; inside a tag's attribute it does not count, and the
        // "a" after the tag is marked.
        QTest::newRow("before the body") << QStringLiteral("a") + lone + QStringLiteral("<body>a a")
                                         << QStringLiteral("a") + lone + QStringLiteral("<body>") + span("A") + " " + span("A");
        QTest::newRow("after the body") << QStringLiteral("<body>a a") + lone << QStringLiteral("<body>a a") + lone;
        QTest::newRow("no body") << QStringLiteral("a ") + lone + QStringLiteral(" a")
                                 << QStringLiteral("a ") + lone + QStringLiteral(" a");
        QTest::newRow("in an attribute") << QStringLiteral("<body><a title=\"") + lone + QStringLiteral("\">a</a>")
                                         << QStringLiteral("<body><a title=\"") + lone + QStringLiteral("\">") + span("A") + "</a>";
    }

    void highlightWithBrokenText()
    {
        QFETCH(QString, html);
        QFETCH(QString, marked);
        QCOMPARE(HtmlText::highlightHtml(QStringLiteral("a"), html), marked);
    }

    // A megabyte of page, with and without tags, is marked in well under a
    // second; the look-ahead took minutes on the text without tags.
    void highlightLinearTime_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("hits");
        // size is 1 << 20 = 1048576 characters. The sentence is 41 characters long, so copies =
        // 1048576 / 41 = 25575; it holds "the" three times, the letter a four times (amp, band,
        // and, fan) and "band" once, which gives the hit counts.
        const int size = 1 << 20;
        const QString words = QStringLiteral("the amp keys the band, and the fan runs. ");
        const int copies = size / int(words.size());
        const QString text = words.repeated(copies);
        QTest::newRow("text without tags") << "the" << QStringLiteral("<body>") + text << 3 * copies;
        QTest::newRow("a one-letter term") << "a" << text << 4 * copies;
        QTest::newRow("text in a pre block") << "band" << QStringLiteral("<body><pre>") + text + QStringLiteral("</pre>")
                                             << copies;
        // Text inside one long attribute, behind a quote left open or a comment never closed, or
        // made only of entities, gives no hits at all.
        QTest::newRow("one long tag") << "the" << QStringLiteral("<body><p title=\"") + text + QStringLiteral("\">x")
                                      << 0;
        // The tag line is 23 characters, so tags = 45590, each with one hit in its text and none
        // in its title; the style line is 22 characters, giving size / 22 repeats with one hit
        // outside each block.
        const QString tag = QStringLiteral("<a title=\"the\">the</a> ");
        const int tags = size / int(tag.size());
        QTest::newRow("many small tags") << "the" << QStringLiteral("<body>") + tag.repeated(tags) << tags;
        QTest::newRow("one quote left open") << "the" << QStringLiteral("<body><p title=\"x>") + text << 0;
        QTest::newRow("many entities") << "the" << QStringLiteral("<body>") + QStringLiteral("&amp;").repeated(size / 5)
                                       << 0;
        QTest::newRow("many entities never closed") << "the" << QStringLiteral("<body>") + QStringLiteral("&amp ").repeated(size / 5)
                                                    << 0;
        QTest::newRow("one comment never closed") << "the" << QStringLiteral("<body><!--") + text << 0;
        QTest::newRow("many style blocks") << "the" << QStringLiteral("<body>") + QStringLiteral("<style>the</style>the ").repeated(size / 22)
                                           << size / 22;
    }

    void highlightLinearTime()
    {
        QFETCH(QString, term);
        QFETCH(QString, html);
        QFETCH(int, hits);
        QElapsedTimer timer;
        timer.start();
        const QString marked = HtmlText::highlightHtml(term, html);
        const qint64 elapsed = timer.elapsed();
        // kSanitizerSlowdown stretches the one-second limit for builds that run slower.
        QVERIFY2(elapsed < 1000 * ZevTest::kSanitizerSlowdown, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        // Counting highlightSpan(term) in the result counts the marks.
        QCOMPARE(int(marked.count(HtmlText::highlightSpan(term))), hits);
    }

    void searchHighlightReadsThePage()
    {
        QTemporaryDir dir;
        // The page is written as UTF-8 and read back through SearchHighlight; "grüße" shows as
        // "GRÜSSE", since ß becomes SS in capitals. A missing file, a folder and an empty path all
        // give an empty string.
        HelpBook::writeFile(dir.path(), QStringLiteral("p.htm"), QStringLiteral("<body>Grüße, welt</body>").toUtf8());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("p.htm"));
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("grüße"), file),
                 QStringLiteral("<body>") + span(QStringLiteral("GRÜSSE")) + QStringLiteral(", welt</body>"));
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), QDir(dir.path()).filePath(QStringLiteral("none.htm"))),
                 QString());
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), dir.path()), QString());
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), QString()), QString());
    }

    // A page larger than a help page can be is not read at all: a sparse
    // file of 4 GiB is refused at once, and so is one a byte past the bound.
    void pagePastTheBoundIsNotRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the bound") << HelpLimits::kPageBytes << true;
        QTest::newRow("a byte past it") << HelpLimits::kPageBytes + 1 << false;
        QTest::newRow("4 GiB") << (qint64(4) << 30) << false;
    }

    void pagePastTheBoundIsNotRead()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("big.htm"));
        HelpBook::writeFile(dir.path(), QStringLiteral("big.htm"), "<body>needle ");
        // truncate sets the file's size, extending it with zero bytes that take no disk space, and
        // the page keeps its first words.
        QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(size)) == 0);
        QElapsedTimer timer;
        timer.start();
        QString html;
        QCOMPARE(HtmlText::readPage(file, &html), read);
        // At the bound every zero byte comes back as one character, so the text's size equals the
        // file's; past it readPage returns false and leaves the text empty.
        QCOMPARE(html.size(), read ? qsizetype(size) : 0);
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("needle"), file).isEmpty(), !read);
        // Only the refused sizes must return within a second.
        if (!read)
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }
};

ZEV_TEST_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
