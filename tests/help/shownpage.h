#pragma once

// What the help tests hold search marks against: the page as the view
// shows it. The marked HTML is laid out by the same document class the
// page view uses, and compared with the page as it was: the text shown is
// the same but for the letter case of the hits, and every mark shows, in
// full, the term in capitals.

#include "help/htmltext.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace ShownPage {

inline const QColor &highlightColour()
{
    static const QColor colour(0xFF, 0xFF, 0x66);
    return colour;
}

// Whether blanks count: the view folds blanks by rules of its own, which
// a page with stray closing tags or empty blocks brings out, so the pages
// a test makes up at random are compared without them.
enum class Blanks { Count, Ignored };

// The text a document shows, letter case set aside the way a hit's is.
inline QString foldedText(const QTextDocument &document, Blanks blanks = Blanks::Count)
{
    QString text = document.toRawText().toUpper().toCaseFolded();
    if (blanks == Blanks::Ignored)
        text.removeIf([](QChar ch) { return ch.isSpace(); });
    return text;
}

// The stretches of a document shown on the highlight colour, in order.
inline QStringList marks(const QTextDocument &document)
{
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().background().color() == highlightColour())
                found.append(fragment.text());
        }
    }
    return found;
}

// How many hits of term (letter case ignored) the document shows.
inline qsizetype shownHits(const QTextDocument &document, const QString &term)
{
    return document.toRawText().count(term, Qt::CaseInsensitive);
}

// Empty when marked shows what original shows with the hits of term in
// capitals on the highlight colour and nothing else changed; otherwise
// what differs.
inline QString compare(const QString &term, const QTextDocument &original, const QTextDocument &marked,
                       qsizetype spans, Blanks blanks = Blanks::Count)
{
    if (foldedText(original, blanks) != foldedText(marked, blanks))
        return QStringLiteral("shown text changed: \"%1\" became \"%2\"")
            .arg(original.toRawText(), marked.toRawText());
    // Blanks are set aside in the marks: a mark may take in the one blank
    // before it that the view would otherwise drop, and marks with nothing
    // shown between them show as one.
    auto withoutBlanks = [](QString text) {
        text.removeIf([](QChar ch) { return ch.isSpace(); });
        return text;
    };
    const QString unit = withoutBlanks(term.toUpper());
    if (unit.isEmpty())
        return QString();
    qsizetype shownMarks = 0;
    for (const QString &shownMark : marks(marked)) {
        const QString mark = withoutBlanks(shownMark);
        if (mark.size() % unit.size() != 0 || mark != unit.repeated(mark.size() / unit.size()))
            return QStringLiteral("a mark shows \"%1\", not \"%2\"").arg(shownMark, term.toUpper());
        shownMarks += mark.size() / unit.size();
    }
    if (shownMarks != spans)
        return QStringLiteral("%1 marks shown of %2 made").arg(shownMarks).arg(spans);
    return QString();
}

// The same for two HTML texts: original, and what highlightHtml made of it.
inline QString compare(const QString &term, const QString &originalHtml, const QString &markedHtml,
                       Blanks blanks = Blanks::Count)
{
    QTextDocument original;
    original.setHtml(originalHtml);
    QTextDocument marked;
    marked.setHtml(markedHtml);
    const QString opening = HtmlText::highlightSpan(QString()).chopped(int(qstrlen("</span>")));
    return compare(term, original, marked, markedHtml.count(opening), blanks);
}

// How many pixels of a view's page, as it is drawn now, have colour.
inline int pixelsOf(const QAbstractScrollArea *view, QRgb colour)
{
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            n += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

} // namespace ShownPage
