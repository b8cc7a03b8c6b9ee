/*
 * Reads the contents file through HelpXml, keeps the parsed tree, and at load lists every page
 * element with its resolved file and case-folded texts for the search. List rows are built one
 * level at a time by rowsOf, each carrying an element path in which chapters and pages are
 * numbered separately among their siblings. selectionSteps finds the first page that has a row and
 * numbers its path again by counting earlier siblings, so its paths match those rowsOf gave the
 * same rows. Every query first checks that load succeeded.
 */
#include "help/helpcontents.h"

#include "help/helpsource.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// The first step of every element path: paths begin with this word, not with the tag the root
// element has in the file.
const QString kRootStep = QStringLiteral("helpbook");

// The kind word of a row element ("chapter" or "page"), or empty.
QString rowKind(const QDomNode &node)
{
    if (HelpXml::isElementNamed(node, HelpContents::kChapter))
        return HelpContents::kChapter;
    if (HelpXml::isElementNamed(node, HelpContents::kPage))
        return HelpContents::kPage;
    return QString();
}

// The 1-based number of element among its siblings of the same row kind.
int numberAmongSiblings(const QDomElement &element, const QString &kind)
{
    // Counts only earlier siblings of the same kind, as rowsOf does; for siblings page, chapter,
    // page, chapter the last one is chapter[2].
    int number = 1;
    for (QDomNode node = element.previousSibling(); !node.isNull(); node = node.previousSibling()) {
        if (rowKind(node) == kind)
            ++number;
    }
    return number;
}

QString step(const QString &kind, int number)
{
    return QStringLiteral("%1[%2]").arg(kind).arg(number);
}
} // namespace

bool ContentsRow::isChapter() const
{
    return kind == HelpContents::kChapter;
}

bool HelpContents::load(const QString &helpFolder)
{
    mHelpFolder = helpFolder;
    mPages.clear();
    HelpXml::Result result = HelpXml::read(helpFolder, HelpXml::File::Contents);
    mLoaded = result.ok();
    mError = result.error;
    mErrorString = result.errorString;
    mParserMessage = result.parserMessage;
    mDocument = result.document;
    if (!mLoaded)
        return false;

    // Every `page` at any depth, in document order: a walk without recursion,
    // so that no nesting depth can exhaust the stack.
    const QDomElement root = mDocument.documentElement();
    QDomNode node = root;
    while (!node.isNull()) {
        if (node.isElement() && node.toElement().tagName() == kPage) {
            const QDomElement element = node.toElement();
            ContentsPage page;
            page.element = element;
            page.name = element.attribute(QStringLiteral("name"));
            page.source = element.attribute(QStringLiteral("source"));
            page.key = element.attribute(QStringLiteral("key"));
            page.desc = element.attribute(QStringLiteral("desc"));
            // Cleaned absolute path, or empty, as resolve gives it; findPage compares against this
            // value, not the spelled source.
            page.file = HelpSource::resolve(helpFolder, page.source);
            page.foldedName = page.name.toCaseFolded();
            page.foldedKey = page.key.toCaseFolded();
            page.foldedDesc = page.desc.toCaseFolded();
            mPages.append(page);
        }
        // Descend first; when a node has no children, climb until an ancestor has a next sibling.
        // Reaching the root ends the walk, so a root with no children stops after one pass.
        if (!node.firstChild().isNull()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node != root && node.nextSibling().isNull())
            node = node.parentNode();
        // A null node here means the climb left the tree, and the root's own siblings are never
        // visited.
        node = (node.isNull() || node == root) ? QDomNode() : node.nextSibling();
    }
    return true;
}

QList<ContentsRow> HelpContents::rowsOf(const QDomElement &parent, const QString &parentPath) const
{
    QList<ContentsRow> rows;
    int chapters = 0;
    int pages = 0;
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QString kind = rowKind(node);
        if (kind.isEmpty())
            continue;
        const QDomElement element = node.toElement();
        ContentsRow row;
        row.name = element.attribute(QStringLiteral("name"));
        row.kind = kind;
        row.element = element;
        // Chapters and pages have their own counters: children page, chapter, page become page[1],
        // chapter[1], page[2].
        const int number = kind == kChapter ? ++chapters : ++pages;
        row.path = parentPath + QLatin1Char('/') + step(kind, number);
        if (kind == kPage)
            row.source = element.attribute(QStringLiteral("source"));
        rows.append(row);
    }
    return rows;
}

QList<ContentsRow> HelpContents::topLevelRows() const
{
    if (!mLoaded)
        return {};
    return rowsOf(mDocument.documentElement(), kRootStep);
}

QList<ContentsRow> HelpContents::childRows(const QDomElement &chapter, const QString &chapterPath) const
{
    // A null element, as a row without a kept tag would hand back, yields no rows.
    if (!mLoaded || chapter.isNull())
        return {};
    return rowsOf(chapter, chapterPath);
}

bool HelpContents::hasRow(const QDomElement &page) const
{
    const QDomElement root = mDocument.documentElement();
    // The root itself is never shown as a row.
    if (page == root)
        return false;
    // rowsOf only descends through chapters, so any other ancestor (a page inside a page, an
    // unknown element) means the list never shows this page; a page directly under the root passes
    // at once.
    for (QDomNode up = page.parentNode(); up != root; up = up.parentNode()) {
        if (up.isNull() || !HelpXml::isElementNamed(up, kChapter))
            return false;
    }
    return true;
}

const ContentsPage *HelpContents::findPage(const QString &file, bool requireRow) const
{
    if (!mLoaded)
        return nullptr;
    const QString target = HelpSource::cleanAbsolute(file);
    // Anchor and address pages keep an empty file, so an empty target must stop here or it would
    // match them.
    if (target.isEmpty())
        return nullptr;
    for (const ContentsPage &page : mPages) {
        // mPages is in document order, so this is the first matching page.
        if (page.file == target && (!requireRow || hasRow(page.element)))
            return &page;
    }
    return nullptr;
}

QList<SelectionStep> HelpContents::selectionSteps(const QString &pageFile) const
{
    const ContentsPage *page = findPage(pageFile, true);
    if (!page)
        return {};
    // Climb from the page to the root, then number each step on the way
    // back down.
    QList<QDomElement> chain;
    const QDomElement root = mDocument.documentElement();
    // Ends at the root because findPage with requireRow already proved every ancestor up to it is
    // a chapter.
    for (QDomElement element = page->element; element != root; element = element.parentNode().toElement())
        chain.prepend(element);
    QList<SelectionStep> steps;
    QString path = kRootStep;
    for (const QDomElement &element : std::as_const(chain)) {
        const QString kind = rowKind(element);
        path += QLatin1Char('/') + step(kind, numberAmongSiblings(element, kind));
        // Only the last element of the chain is a page; each earlier one is a chapter to expand.
        steps.append({element.attribute(QStringLiteral("name")), path, kind == kPage});
    }
    return steps;
}

int HelpContents::digRow(const QStringList &rowTexts, const QStringList &rowKinds, const QString &name)
{
    // The shorter list bounds the search, so lists of unequal length are never read past their
    // end.
    const int count = int(std::min(rowTexts.size(), rowKinds.size()));
    for (int i = 0; i < count; ++i) {
        if (rowTexts.at(i).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString &kind = rowKinds.at(i);
        // A row with the right text but another kind is skipped and the search goes on.
        if (kind.compare(kChapter, Qt::CaseInsensitive) == 0 || kind.compare(kPage, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString HelpContents::pageTitle(const QString &pageFile) const
{
    if (const ContentsPage *page = findPage(pageFile, false))
        return page->name;
    // Also the answer before a load or when no page lies at the file: "/help/port.htm" becomes
    // "port.htm".
    return QFileInfo(pageFile).fileName();
}
