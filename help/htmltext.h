#pragma once

#include <QString>

// The text operations behind the help search: the searchable text of a page,
// and a page's HTML with the hits of a search marked. Plain functions of
// their inputs; none touches a window.
namespace HtmlText {

// The text the search looks in. Everything before the first "<body" (letter
// case ignored) is dropped; every tag becomes one blank; a fixed table of
// character entities is decoded ("&amp;" last, so "&amp;lt;" reads "&lt;").
// Line ends and blanks stay as they are.
//
// A tag is the stretch from a "<" to the nearest following ">" that has no
// "*" before it; a "*" on a line that ends in a carriage return does not
// stop it (a lone "<" in the text swallows everything up to the next ">").
// The scan takes linear time whatever the input.
QString StripHTML(const QString &html);

// The character entities StripHTML decodes, decoded in one pass. Each
// decodes to one character that can neither start nor end another entity,
// so one pass gives what replacing the table's entries one after another
// gives. The numeric forms and the named entities of the common symbols
// ignore letter case; the accented letters and ligatures must be written
// exactly.
QString decodeEntities(const QString &text);

// text with every character that means something in a regular expression
// pattern (. \ | $ ^ * + ? [ ( ) and {) preceded by a backslash, so that the
// text matches itself literally.
QString ConvertSafeText(const QString &text);

// The span a hit is shown in: bold on a yellow background.
QString highlightSpan(const QString &term);

// html with every hit of term (letter case ignored) after the page's first
// "<body" replaced by the term in capitals in a highlight span. The term is
// looked for in the text the page view shows (ShownHtml): never in a tag,
// an attribute value, an entity or the content of head, title, style or
// script, and matched against what entities show, so "AT&T" marks
// "AT&amp;T" whole; a hit never runs from one stretch of text into the
// next across markup. A single blank between a block or hidden element
// and a hit goes into the span, since the view drops a blank left alone
// there. Everything before "<body" is left alone; a page
// without "<body" is highlighted throughout. The term is HTML-escaped in
// the span, so no term can add markup to the page. Linear in the page.
QString highlightHtml(const QString &term, const QString &html);

// The page file's HTML with the hits of term marked, as highlightHtml()
// makes it; empty when the file is missing or cannot be read, and the
// window then shows the file itself.
QString SearchHighlight(const QString &term, const QString &pageFile);

// A page file's text as the help reads pages: UTF-8. False when the file
// is not a readable plain file or is larger than a help page can be
// (HelpLimits::kPageBytes), which is then not read.
bool readPage(const QString &pageFile, QString *text);

} // namespace HtmlText
