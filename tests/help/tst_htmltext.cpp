#include "help/htmltext.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The time bound holds the algorithm's order, not the build: AddressSanitizer
// makes every memory access several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 5;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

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
    int code;
    QString name;
    bool anyCase;
};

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

QString decodeRowByRow(QString text)
{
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
    const int count = int(random.bounded(maxPieces + 1));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    return text;
}

// Hit highlighting as it was first written: the term's pattern with a
// look-ahead that refuses a hit followed by ">" before the next "<". It is
// the reference the one-pass highlighting is checked against; its time
// grows with the square of a text without tags.
QString highlightByLookAhead(const QString &term, const QString &html)
{
    if (term.isEmpty())
        return html;
    const QRegularExpression hit(HtmlText::ConvertSafeText(term) + QLatin1String("(?!([^<]+)?>)"),
                                 QRegularExpression::CaseInsensitiveOption
                                     | QRegularExpression::InvertedGreedinessOption);
    if (!hit.isValid())
        return QString();
    const int body = int(html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive));
    const int start = body < 0 ? 0 : body;
    const QString span = HtmlText::highlightSpan(term);
    QString out = html.left(start);
    int copied = start;
    QRegularExpressionMatchIterator matches = hit.globalMatch(html, start);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(html).mid(copied, match.capturedStart() - copied);
        out += span;
        copied = int(match.capturedEnd());
    }
    out += QStringView(html).mid(copied);
    return out;
}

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
        const QRegularExpression pattern(QStringLiteral("<(.*\\r)*[^*]*>"),
                                         QRegularExpression::InvertedGreedinessOption);
        QVERIFY(pattern.isValid());
        QRandomGenerator random(20240531);
        const QStringList pieces{QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("*"), QStringLiteral("\r"),
                                 QStringLiteral("\n"), QStringLiteral("a"), QStringLiteral(" ")};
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
        QTest::newRow("markup in the term escaped") << "<i>" << "<body>a <i>b</i>" << "<body>a " + span("&lt;I&gt;") + "b</i>";
        QTest::newRow("no body: throughout") << "x" << "<p>x</p>" << "<p>" + span("X") + "</p>";
        QTest::newRow("body in capitals") << "b" << "<HEAD>b</HEAD><BODY>b" << "<HEAD>b</HEAD><BODY>" + span("B");
        QTest::newRow("empty term") << "" << "<body>x" << "<body>x";
    }

    void highlight()
    {
        QFETCH(QString, term);
        QFETCH(QString, html);
        QFETCH(QString, marked);
        QCOMPARE(HtmlText::highlightHtml(term, html), marked);
    }

    // The one-pass highlighting against the look-ahead pattern, on small
    // inputs made of tags, stray "<" and ">", line ends, letters whose case
    // partners differ in length or lie outside ASCII, and characters
    // outside the basic plane.
    void highlightAsTheLookAheadMarksIt()
    {
        QRandomGenerator random(20240612);
        const QStringList pieces{
            QStringLiteral("<"),      QStringLiteral(">"),        QStringLiteral("<body>"),  QStringLiteral("<BODY "),
            QStringLiteral("<b>"),    QStringLiteral("</b>"),     QStringLiteral("<a href='ab'>"),
            QStringLiteral("a"),      QStringLiteral("A"),        QStringLiteral("b"),       QStringLiteral("ab"),
            QStringLiteral("aB"),     QStringLiteral(" "),        QStringLiteral("\n"),      QStringLiteral("\r"),
            QStringLiteral("s"),      QStringLiteral("S"),        QString(QChar(0x017F)),    QString(QChar(0x00DF)),
            QStringLiteral("k"),      QString(QChar(0x212A)),     QString(QChar(0x00E9)),    QString(QChar(0x00C9)),
            QStringLiteral("&amp;"),  QStringLiteral("."),        QString::fromUtf8("\xF0\x90\x90\x80"),
            QString::fromUtf8("\xF0\x90\x90\xA8")};
        const QStringList terms{
            QStringLiteral("a"),  QStringLiteral("ab"),  QStringLiteral("AB"),   QStringLiteral("a b"),
            QStringLiteral("<"),  QStringLiteral(">"),   QStringLiteral("a>"),   QStringLiteral("<a"),
            QStringLiteral("b>a"), QStringLiteral("s"),  QStringLiteral("ss"),   QStringLiteral("k"),
            QString(QChar(0x00C9)), QString(QChar(0x00DF)), QStringLiteral("body"), QStringLiteral("."),
            QStringLiteral("a.b"), QString::fromUtf8("\xF0\x90\x90\x80"), QStringLiteral("&")};
        for (int i = 0; i < 20000; ++i) {
            const QString html = randomText(random, pieces, 14);
            const QString term = i % 4 == 0 ? randomText(random, pieces, 3)
                                            : terms.at(int(random.bounded(qsizetype(terms.size()))));
            const QString expected = highlightByLookAhead(term, html);
            const QString marked = HtmlText::highlightHtml(term, html);
            if (marked != expected) {
                QFAIL(qPrintable(QStringLiteral("term %1 in %2: %3 instead of %4")
                                     .arg(percentEncoded(term), percentEncoded(html), percentEncoded(marked),
                                          percentEncoded(expected))));
            }
        }
    }

    // Text the engine cannot search (a lone surrogate) after the body tag
    // gives no hits; before it, it changes nothing.
    void highlightWithBrokenText_data()
    {
        QTest::addColumn<QString>("html");
        const QString lone(QChar(0xD800));
        QTest::newRow("before the body") << QStringLiteral("a") + lone + QStringLiteral("<body>a a");
        QTest::newRow("after the body") << QStringLiteral("<body>a a") + lone;
        QTest::newRow("no body") << QStringLiteral("a ") + lone + QStringLiteral(" a");
    }

    void highlightWithBrokenText()
    {
        QFETCH(QString, html);
        QCOMPARE(HtmlText::highlightHtml(QStringLiteral("a"), html), highlightByLookAhead(QStringLiteral("a"), html));
    }

    // A megabyte of page, with and without tags, is marked in well under a
    // second; the look-ahead took minutes on the text without tags.
    void highlightLinearTime_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("hits");
        const int size = 1 << 20;
        const QString words = QStringLiteral("the amp keys the band, and the fan runs. ");
        const int copies = size / int(words.size());
        const QString text = words.repeated(copies);
        QTest::newRow("text without tags") << "the" << QStringLiteral("<body>") + text << 3 * copies;
        QTest::newRow("a one-letter term") << "a" << text << 4 * copies;
        QTest::newRow("text in a pre block") << "band" << QStringLiteral("<body><pre>") + text + QStringLiteral("</pre>")
                                             << copies;
        QTest::newRow("one long tag") << "the" << QStringLiteral("<body><p title=\"") + text + QStringLiteral("\">x")
                                      << 0;
        const QString tag = QStringLiteral("<a title=\"the\">the</a> ");
        const int tags = size / int(tag.size());
        QTest::newRow("many small tags") << "the" << QStringLiteral("<body>") + tag.repeated(tags) << tags;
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
        QVERIFY2(elapsed < 1000 * kSanitizerSlowdown, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(int(marked.count(HtmlText::highlightSpan(term))), hits);
    }

    void searchHighlightReadsThePage()
    {
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("p.htm"), QStringLiteral("<body>Grüße, welt</body>").toUtf8());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("p.htm"));
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("grüße"), file),
                 QStringLiteral("<body>") + span(QStringLiteral("GRÜSSE")) + QStringLiteral(", welt</body>"));
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), QDir(dir.path()).filePath(QStringLiteral("none.htm"))),
                 QString());
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), dir.path()), QString());
        QCOMPARE(HtmlText::SearchHighlight(QStringLiteral("x"), QString()), QString());
    }
};

ZEV_TEST_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
