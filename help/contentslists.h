#pragma once

#include "help/viewerhooks.h"

class HelpListBox;
struct ContentsRow;

// The help window's Contents and Index lists, filled from the window's
// contents file (VorUravViewer::tocxml) and index file (indexml), and the
// opening of the topic of a row of any of its three lists.
//
// The Contents list is filled lazily: ListTOC puts in the top level and
// then opens the chapters on the way to the page shown; a chapter's rows
// exist only while it is expanded (ListTOCFolder, from the list's expand
// event). The rows keep what the window reads back when a row is chosen:
//   Contents  cell 1 element path (a chapter's element as its tag),
//             cell 2 "chapter" or "page", cell 3 a page's source
//   Index     cell 1 "helpindex/topic[n]", cell 2 "topic", cell 3 source
//   Search    cell 1 source, cell 2 the term that found it (SearchPane)
//
// Every failure of the contents or index file is reported once, when the
// window is prepared, and keeps the window from opening.
class ContentsLists final : public ViewerContents
{
public:
    static constexpr QLatin1String kRequestedFileError{
        "The requested file is either invalid or could not be found or there is not enough memory to open it."};
    static constexpr QLatin1String kExpandRowError{"An error occurred in VorUrav's HelpList.ExpandRow event."};

    void LoadTOC(VorUravViewer &viewer) override;
    void ListIndex(VorUravViewer &viewer) override;
    void ListTOC(VorUravViewer &viewer, const QString &page) override;
    int ListTOCFolder(VorUravViewer &viewer, const QVariant &chapter, const QString &address, int row) override;
    void GetSelectedTopic(VorUravViewer &viewer, int row, int pane) override;

    // Opens the chapters on the way to page and selects its row; the list
    // holds only the top level when this starts.
    static void SelectListTopic(VorUravViewer &viewer, const QString &page);
    // One step of that way: among the rows from FirstRow to RowsAdded, the
    // first titled name opens (a chapter, and the range becomes its new
    // rows) or is selected (a page). No row of that name changes nothing.
    static void SelectListDig(VorUravViewer &viewer, const QString &name);

private:
    static void addRow(VorUravViewer &viewer, const ContentsRow &row);
};
