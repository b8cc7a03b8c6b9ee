#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A page's HTML as the help page view (a QTextBrowser) reads it: where its
// markup ends, which of its text it shows, and what its entities stand for.
// The search marks hits in this text, so that a mark never lands inside a
// tag, an attribute value, an entity or an element the view does not show,
// and a term is found where the page writes it with entities ("AT&amp;T").
//
// The rules are the view's own:
// - every "<" opens markup. "<!--" runs to the next "-->", any other "<!"
//   and a closing tag to the next ">"; an opening tag's attribute values
//   may be quoted, and a quoted value may hold ">" or "<";
// - head, title, style and script show nothing of what they hold, up to
//   their closing tag (a "/" before the ">" of the opening tag closes it
//   at once);
// - "&" starts an entity when a ";" follows within nine characters with no
//   blank on the way and the name between is one the view knows (letter
//   case counts) or a decimal ("#62") or hexadecimal ("#x3E") number;
//   anything else shows the "&" as written.
// Blanks are kept as written; the view's folding of blanks is not followed.
namespace ShownHtml {

// Stands between two stretches of shown text that markup or hidden
// content separates, so that no hit runs from one into the other.
inline constexpr char16_t kRunBreak = u'\uFFFF';

struct Text
{
    // The shown text, its stretches joined by kRunBreak.
    QString text;
    // One entry per character of text and one more for its end: where the
    // character starts in the HTML. A kRunBreak's entry is -1 - the
    // position of the markup it stands for, so that it can be told from
    // the same character written in the page. A character that an entity
    // gave starts where the entity starts; the entry after it, where the
    // entity ends.
    QList<qsizetype> origin;

    // The characters that begin a stretch right after markup that ends a
    // block or hidden element (a closing "</p>" or "</style>", "<meta>",
    // "<style/>"), in rising order. The view drops a stretch that is one
    // blank alone there, so a mark that would leave such a blank alone
    // takes it in.
    QList<qsizetype> afterBlock;

    // Where character k starts in the HTML, break or not.
    qsizetype start(qsizetype k) const { return origin.at(k) < 0 ? -1 - origin.at(k) : origin.at(k); }
    bool isBreak(qsizetype k) const { return origin.at(k) < 0; }
    // True when character k is a blank that a mark right after it would
    // leave alone for the view to drop.
    bool isLoneBlankBefore(qsizetype k) const;
};

// The text shown from html[from] on, "from" being outside any markup; what
// comes before it is read for what it opens, not kept. Linear in the
// length of html.
Text shownText(QStringView html, qsizetype from = 0);

// What the view shows for an entity written "&" name ";" ("amp", "#62",
// "#x3E"): the character or characters it stands for, or a null string
// when the view shows the entity as written. A number that is no valid
// character (0, a surrogate, past U+10FFFF) gives U+FFFD.
QString decodeEntity(QStringView name);

// The named entities the view knows, as (name, character) pairs; tests
// hold the view against them.
QList<QPair<QString, QChar>> namedEntities();

} // namespace ShownHtml
