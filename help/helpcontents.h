#pragma once

#include "help/helpxml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the Contents list, as the help window shows and keeps it.
struct ContentsRow
{
    QString name;   // cell 0: the element's `name`
    QString path;   // cell 1: the element path, e.g. "helpbook/chapter[2]/page[1]"
    QString kind;   // cell 2: "chapter" or "page"
    QString source; // cell 3: a page's `source`; empty for a chapter
    // The row's element. The window keeps a chapter's element as the tag of
    // cell 1 and hands it back to childRows() when the row is expanded.
    QDomElement element;

    bool isChapter() const;
};

// One `page` element of the contents file, at any depth, for the search.
struct ContentsPage
{
    QString name;
    QString source;
    QString key;
    QString desc;
    // Where a path source lies: a cleaned absolute path inside the help
    // folder; empty for anchors, addresses, scripts and paths leaving it.
    QString file;
    QDomElement element;
    // name, key and desc case-folded once, so that a search compares them
    // without folding them again.
    QString foldedName;
    QString foldedKey;
    QString foldedDesc;
};

// One step of the way from the top of the Contents list down to a page's
// row: the chapters to expand, in order, and last the page to select.
struct SelectionStep
{
    QString name;   // the row text to look for among the rows of this level
    QString path;   // the row's element path
    bool isPage = false;
};

// The contents file "uhtoc.xml" of a help folder, read once per help window.
//
//   <helpbook>
//     <chapter name="...">            chapters nest to any depth
//       <page name="..." source="..." key="..." desc="..."/>
//     </chapter>
//     <page .../>
//   </helpbook>
//
// Every question is answered by walking the parsed tree; no query text is
// ever built from a path, so a page path holding an apostrophe works. Pages
// are matched by where their source lies on disk, not by how it is spelled:
// "two%20words.htm" is the page "two words.htm" however it is reached.
//
// How the window uses it:
//   LoadTOC            contents.load(helpFolder); on false report
//                      errorString() once and set StartError.
//   ListTOC(page)      add topLevelRows(); then for each step of
//                      selectionSteps(page): among the rows of the current
//                      level find the row with digRow() and expand it (a
//                      chapter) or select it (the page).
//   ListTOCFolder      add childRows(element, path) under the expanded row.
//   AddToHistory(f)    title = pageTitle(f).
//   search             pages().
class HelpContents
{
public:
    static constexpr QLatin1String kChapter{"chapter"};
    static constexpr QLatin1String kPage{"page"};

    // Reads helpFolder/uhtoc.xml. False when the file is missing or is not
    // well-formed XML; the document is then empty and every query answers
    // with nothing.
    bool load(const QString &helpFolder);

    bool isLoaded() const { return mLoaded; }
    HelpXml::Error error() const { return mError; }
    // The user's text for the failure of load(); empty after success.
    QString errorString() const { return mErrorString; }
    QString parserMessage() const { return mParserMessage; }
    QString helpFolder() const { return mHelpFolder; }
    const QDomDocument &document() const { return mDocument; }

    // The rows of the top level: the root's `chapter` and `page` children
    // (letter case ignored) in document order; other children are skipped.
    QList<ContentsRow> topLevelRows() const;
    // The rows under an expanded chapter row, whose element and element path
    // the row keeps. Sub-chapters come collapsed: their rows are made when
    // they are expanded in turn.
    QList<ContentsRow> childRows(const QDomElement &chapter, const QString &chapterPath) const;

    // The way to the row of the page file pageFile: the first `page` in
    // document order whose source lies at pageFile and that has a row (every
    // element above it up to the root is a chapter). Empty when no listed
    // page names the file, when the file lies outside the help folder, or
    // before a successful load().
    QList<SelectionStep> selectionSteps(const QString &pageFile) const;

    // Which of the rows of one level a step lands on: the first row whose
    // text equals name (letter case ignored) and whose kind is "chapter" or
    // "page". -1 when none does.
    static int digRow(const QStringList &rowTexts, const QStringList &rowKinds, const QString &name);

    // The title a page file carries in the history: the `name` of the first
    // `page` in document order whose source lies at pageFile (empty when it
    // has none), else the file's name with its extension.
    QString pageTitle(const QString &pageFile) const;

    // Every `page` element at any depth, in document order; a page listed
    // twice appears twice.
    const QList<ContentsPage> &pages() const { return mPages; }

private:
    QList<ContentsRow> rowsOf(const QDomElement &parent, const QString &parentPath) const;
    // The first page whose source lies at file; requireRow skips pages that
    // the list never shows.
    const ContentsPage *findPage(const QString &file, bool requireRow) const;
    bool hasRow(const QDomElement &page) const;

    QString mHelpFolder;
    QDomDocument mDocument;
    QList<ContentsPage> mPages;
    bool mLoaded = false;
    HelpXml::Error mError = HelpXml::Error::None;
    QString mErrorString;
    QString mParserMessage;
};
