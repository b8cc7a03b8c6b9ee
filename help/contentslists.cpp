/*
 * Fills the help window's Contents and Index lists and opens the topic behind a chosen row.
 * LoadTOC and ListIndex load the contents and index files from the help folder; on failure they
 * report the error and set StartError. ListTOC clears the Contents list, adds the top-level rows
 * and walks the page's selection steps through SelectListDig. Between steps, SelectListDig keeps
 * its search range in the viewer's FirstRow and RowsAdded, and it expands chapters whose rows
 * ListTOCFolder adds. GetSelectedTopic reads a row's cells and then does nothing, shows an
 * address, runs a script or loads a file found inside the help folder.
 */
#include "help/contentslists.h"

#include "help/helpcontents.h"
#include "help/helplistbox.h"
#include "help/helpsource.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "help/voruravviewer.h"

#include <QFileInfo>

#include <algorithm>

void ContentsLists::LoadTOC(VorUravViewer &viewer)
{
    if (!viewer.tocxml.load(viewer.HelpFolder)) {
        VorUravGlobals::UHError(viewer.tocxml.errorString());
        viewer.StartError = true;
    }
}

void ContentsLists::ListIndex(VorUravViewer &viewer)
{
    HelpListBox *list = viewer.IndexList();
    // Cleared before the load, so a failed load leaves the Index list empty.
    list->DeleteAllRows();
    if (!viewer.indexml.load(viewer.HelpFolder)) {
        VorUravGlobals::UHError(viewer.indexml.errorString());
        viewer.StartError = true;
        return;
    }
    for (const IndexRow &topic : viewer.indexml.rows()) {
        list->AddRow(topic.name);
        const int r = list->LastIndex();
        list->setCell(r, 1, topic.path);
        list->setCell(r, 2, topic.kind);
        list->setCell(r, 3, topic.source);
    }
}

void ContentsLists::addRow(VorUravViewer &viewer, const ContentsRow &row)
{
    HelpListBox *list = viewer.HelpList();
    if (row.isChapter())
        list->AddFolder(row.name);
    else
        list->AddRow(row.name);
    const int r = list->LastIndex();
    // A chapter gets a folder row and the category icon, and keeps its element in cell 1's tag for
    // ListTOCFolder; a page keeps its source in cell 3 instead.
    list->setRowPicture(r, row.isChapter() ? viewer.IconCategory : viewer.IconPage);
    list->setCell(r, 1, row.path);
    list->setCell(r, 2, row.kind);
    if (row.isChapter())
        list->setCellTag(r, 1, QVariant::fromValue(row.element));
    else
        list->setCell(r, 3, row.source);
}

void ContentsLists::ListTOC(VorUravViewer &viewer, const QString &page)
{
    viewer.HelpList()->DeleteAllRows();
    const QList<ContentsRow> rows = viewer.tocxml.topLevelRows();
    for (const ContentsRow &row : rows)
        addRow(viewer, row);
    SelectListTopic(viewer, page);
}

int ContentsLists::ListTOCFolder(VorUravViewer &viewer, const QVariant &chapter, const QString &address, int)
{
    // The chapter arrives as the tag that addRow stored; any other value is reported and adds no
    // rows.
    if (chapter.metaType() != QMetaType::fromType<QDomElement>()) {
        VorUravGlobals::UHError(kExpandRowError);
        return 0;
    }
    // Rows added while the row expands become its children, in this order.
    const QList<ContentsRow> rows = viewer.tocxml.childRows(chapter.value<QDomElement>(), address);
    for (const ContentsRow &row : rows)
        addRow(viewer, row);
    return int(rows.size());
}

void ContentsLists::SelectListTopic(VorUravViewer &viewer, const QString &page)
{
    viewer.FirstRow = 0;
    // The first step searches the whole top level, from row 0 to the last index.
    viewer.RowsAdded = viewer.HelpList()->ListCount() - 1;
    const QList<SelectionStep> steps = viewer.tocxml.selectionSteps(page);
    for (const SelectionStep &step : steps)
        SelectListDig(viewer, step.name);
}

void ContentsLists::SelectListDig(VorUravViewer &viewer, const QString &name)
{
    HelpListBox *list = viewer.HelpList();
    const int first = std::max(viewer.FirstRow, 0);
    // Clamped to the list, so a stale range never reads past the last row.
    const int last = std::min(viewer.RowsAdded, list->ListCount() - 1);
    QStringList texts;
    QStringList kinds;
    for (int r = first; r <= last; ++r) {
        texts.append(list->List(r));
        kinds.append(list->Cell(r, 2));
    }
    const int found = HelpContents::digRow(texts, kinds, name);
    if (found < 0)
        return;
    // found counts from the start of the searched range, so first turns it back into a list row.
    const int row = first + found;
    if (kinds.at(found).compare(HelpContents::kChapter, Qt::CaseInsensitive) == 0) {
        // The expansion stores the number of rows it added in RowsAdded
        // before it returns; the next step searches exactly those rows.
        list->setExpanded(row, true);
        viewer.FirstRow = row + 1;
        // For example, a chapter at row 4 that added 3 rows sets FirstRow to 5 and RowsAdded to 7,
        // which are its new rows 5 to 7.
        viewer.RowsAdded = row + viewer.RowsAdded;
    } else {
        list->setListIndex(row);
    }
}

void ContentsLists::GetSelectedTopic(VorUravViewer &viewer, int row, int pane)
{
    // Pane 1 is the Index list and pane 2 the Search list; any other value means the Contents
    // list.
    HelpListBox *list = pane == 1 ? viewer.IndexList() : pane == 2 ? viewer.SearchList() : viewer.HelpList();
    // With nothing selected, nothing opens.
    if (list->Text().isEmpty())
        return;
    QString source;
    QString term;
    if (pane == 2) {
        source = list->Cell(row, 1);
        term = list->Cell(row, 2);
    } else {
        const QLatin1String kind = pane == 1 ? HelpIndex::kTopic : HelpContents::kPage;
        // Contents chapter rows and Index rows that are not topics open nothing.
        if (list->Cell(row, 2).compare(kind, Qt::CaseInsensitive) != 0)
            return;
        source = list->Cell(row, 3);
    }

    switch (HelpSource::kind(source)) {
    case HelpSource::Kind::Anchor:
        return;
    case HelpSource::Kind::Address:
        VorUravGlobals::ShowURL(source);
        return;
    case HelpSource::Kind::Script:
        // Without an engine the script cannot run, and the file error is reported instead.
        if (VorUravEngine *engine = VorUravGlobals::VorUrav())
            engine->RunScript(HelpSource::scriptText(source));
        else
            VorUravGlobals::UHError(kRequestedFileError);
        return;
    case HelpSource::Kind::Path:
        break;
    }

    // A path that leaves the help folder names no file, like one that is
    // not there: nothing opens and nothing is said.
    const QString file = HelpSource::resolve(viewer.HelpFolder, source);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // A Contents row is its own page's row; the other lists move the
    // Contents selection to the page first.
    if (pane == 1 || pane == 2)
        viewer.ListTOC(file);
    // Passes whether the row came from the Search list, together with the term that found it; the
    // term is empty for the other lists.
    viewer.LoadHelpFile(file, true, pane == 2, term);
}
