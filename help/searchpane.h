#pragma once

#include "help/viewerhooks.h"

#include <QList>

struct SearchHit;

// The help window's Search pane: runs the search typed in its field over
// the window's contents file (HelpSearch), lists one row per hit, and
// shows a hit's page with the term's hits highlighted.
//
// A result row keeps the page's title (cell 0), its source (cell 1) and
// the term that found it (cell 2); choosing the row opens it through
// ContentsLists::GetSelectedTopic.
class SearchPane final : public ViewerSearch
{
public:
    void StartSearch(VorUravViewer &viewer) override;
    QString SearchHighlight(VorUravViewer &viewer, const QString &term, const QString &file) override;
    void OpenSearch(VorUravViewer &viewer, const QString &term) override;

    // Appends the rows of term's hits to the result list. False when the
    // contents could not be searched; the reason is then shown, once.
    static bool SearchTOC(VorUravViewer &viewer, const QString &term);
    // The credits box.
    static void ShowCredits();

private:
    static void addRows(VorUravViewer &viewer, const QList<SearchHit> &hits);
    static void openHomePage(VorUravViewer &viewer);
    static void noMatches(VorUravViewer &viewer);
};
