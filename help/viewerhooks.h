#pragma once

#include <QString>
#include <QVariant>

class VorUravViewer;

// The points where the help code that works without a window plugs into
// the help viewer. The viewer calls these at the moments its events give;
// each may be left out (nullptr), and the viewer then does without it.

// The contents and index panes and the opening of a list row's topic.
class ViewerContents
{
public:
    virtual ~ViewerContents() = default;
    // Reads "uhtoc.xml" / "uhindex.xml" when the window is configured and
    // fills the Index list; each reports its failure through UHError and
    // sets the viewer's StartError.
    virtual void LoadTOC(VorUravViewer &viewer) = 0;
    virtual void ListIndex(VorUravViewer &viewer) = 0;
    // Refills the Contents list and selects the row of page (a file path,
    // or the help folder for none).
    virtual void ListTOC(VorUravViewer &viewer, const QString &page) = 0;
    // Adds the children of the chapter being expanded (its cell 1 tag and
    // address) below row; returns how many rows it added.
    virtual int ListTOCFolder(VorUravViewer &viewer, const QVariant &chapter, const QString &address, int row) = 0;
    // Opens the topic of a row of pane 0 (Contents), 1 (Index) or 2 (Search).
    virtual void GetSelectedTopic(VorUravViewer &viewer, int row, int pane) = 0;
};

// The search pane.
class ViewerSearch
{
public:
    virtual ~ViewerSearch() = default;
    // Runs the search typed in SearchField and fills SearchList.
    virtual void StartSearch(VorUravViewer &viewer) = 0;
    // The page's text with the term's hits highlighted; empty to show the
    // file as it is.
    virtual QString SearchHighlight(VorUravViewer &viewer, const QString &term, const QString &file) = 0;
    // Opens the window, just shown, on a search for term (the engine's
    // search request).
    virtual void OpenSearch(VorUravViewer &viewer, const QString &term) = 0;
};
