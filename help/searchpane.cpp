/*
 * Runs the help window's Search pane through the viewer it is handed. StartSearch searches the
 * term typed in the field and lists the hits. OpenSearch searches a term given from outside and
 * opens the first hit's page with that term. Both search the viewer's contents (tocxml) through
 * HelpSearch and append rows through addRows. Where nothing can be opened, the home page is shown
 * instead, or the help folder's contents when there is no home page.
 */
#include "help/searchpane.h"

#include "foundation/prompts.h"
#include "help/helplistbox.h"
#include "help/helpsearch.h"
#include "help/helpsource.h"
#include "help/htmltext.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "help/voruravviewer.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

void SearchPane::addRows(VorUravViewer &viewer, const QList<SearchHit> &hits)
{
    // AddRow is followed at once by LastIndex, so the picture and cells 1 and 2 (source and term)
    // land on the row just added.
    HelpListBox *list = viewer.SearchList();
    for (const SearchHit &hit : hits) {
        list->AddRow(hit.name);
        const int r = list->LastIndex();
        list->setRowPicture(r, viewer.IconPage);
        list->setCell(r, 1, hit.source);
        list->setCell(r, 2, hit.term);
    }
}

void SearchPane::StartSearch(VorUravViewer &viewer)
{
    // Old rows and status are cleared before searching, so a failed or empty search leaves nothing
    // stale.
    viewer.SearchList()->DeleteAllRows();
    viewer.StatusLabel()->setText(QString());
    QLineEdit *field = viewer.SearchField();
    HelpSearch search;
    const HelpSearch::Result result = search.StartSearch(viewer.tocxml, field->text(), viewer.UseFullTextSearch);
    switch (result.outcome) {
    // AskForTerm and ShowCredits return before the field takes focus, which leaves focus on the
    // list.
    case HelpSearch::Outcome::AskForTerm:
        viewer.SearchList()->setFocus();
        VorUravGlobals::UHError(result.message);
        return;
    case HelpSearch::Outcome::ShowCredits:
        viewer.SearchList()->setFocus();
        ShowCredits();
        return;
    case HelpSearch::Outcome::Failed:
        // The box says why nothing was found; no second beep and no
        // "no matches" on top of it.
        VorUravGlobals::UHError(result.message);
        break;
    case HelpSearch::Outcome::NoMatches:
        Prompts::instance().beep();
        viewer.StatusLabel()->setText(result.message);
        break;
    case HelpSearch::Outcome::Found:
        addRows(viewer, result.hits);
        break;
    }
    // Typing next replaces the term.
    field->setFocus();
    field->selectAll();
}

bool SearchPane::SearchTOC(VorUravViewer &viewer, const QString &term)
{
    HelpSearch search;
    QString errorText;
    const QList<SearchHit> hits = search.SearchTOC(viewer.tocxml, term, viewer.UseFullTextSearch, &errorText);
    // A non-empty errorText means the contents could not be searched; no rows are added then, and
    // the caller opens the home page.
    if (!errorText.isEmpty()) {
        VorUravGlobals::UHError(errorText);
        return false;
    }
    addRows(viewer, hits);
    return true;
}

QString SearchPane::SearchHighlight(VorUravViewer &, const QString &term, const QString &file)
{
    return HtmlText::SearchHighlight(term, file);
}

void SearchPane::ShowCredits()
{
    Prompts::instance().message(HelpSearch::kCredits);
}

void SearchPane::openHomePage(VorUravViewer &viewer)
{
    // With no home page, only the contents of the help folder are listed and no page is loaded.
    if (viewer.HomePage.isEmpty()) {
        viewer.ListTOC(viewer.HelpFolder);
        return;
    }
    // Added here, like the page a window opens on: Back stays unavailable.
    viewer.AddToHistory(viewer.HomePage);
    viewer.ListTOC(viewer.HomePage);
    viewer.LoadHelpFile(viewer.HomePage, false, false, QString());
}

void SearchPane::noMatches(VorUravViewer &viewer)
{
    openHomePage(viewer);
    Prompts::instance().beep();
    viewer.StatusLabel()->setText(HelpSearch::kNoMatches);
}

void SearchPane::OpenSearch(VorUravViewer &viewer, const QString &term)
{
    // Switches to tab 2 and empties the list and status first. An empty term clears the field and
    // goes straight to the no-matches path.
    viewer.TabSelected(2);
    HelpListBox *list = viewer.SearchList();
    list->DeleteAllRows();
    viewer.StatusLabel()->setText(QString());
    if (HelpSearch::isEmptyTerm(term)) {
        viewer.SearchField()->clear();
        noMatches(viewer);
        return;
    }
    viewer.SearchField()->setText(term);
    if (!SearchTOC(viewer, term)) {
        openHomePage(viewer);
        return;
    }
    // SearchTOC only appends rows, so after the clearing above an empty list means the term found
    // nothing.
    if (list->ListCount() == 0) {
        noMatches(viewer);
        return;
    }

    // The first hit opens; its row is not selected, so choosing it later
    // still opens it.
    const QString source = list->Cell(0, 1);
    // Only a Path source opens the hit's own page. Anchor, Address and Script sources open the
    // home page instead, then show the address or run the script.
    switch (HelpSource::kind(source)) {
    case HelpSource::Kind::Anchor:
        openHomePage(viewer);
        return;
    case HelpSource::Kind::Address:
        openHomePage(viewer);
        VorUravGlobals::ShowURL(source);
        return;
    case HelpSource::Kind::Script:
        openHomePage(viewer);
        if (VorUravEngine *engine = VorUravGlobals::VorUrav())
            engine->RunScript(HelpSource::scriptText(source));
        else
            VorUravGlobals::UHError(HelpSearch::kInternalError);
        return;
    case HelpSource::Kind::Path:
        break;
    }
    const QString file = HelpSource::resolve(viewer.HelpFolder, source);
    // A source that resolves to nothing, or to a file that does not exist, falls back to the home
    // page.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        openHomePage(viewer);
        return;
    }
    viewer.AddToHistory(file);
    viewer.ListTOC(file);
    // Unlike openHomePage, this passes true and the search term to LoadHelpFile, where
    // openHomePage passes false and an empty string.
    viewer.LoadHelpFile(file, false, true, term);
}
