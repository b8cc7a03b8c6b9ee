#pragma once

#include <QList>
#include <QString>

class HelpContents;
class PageTextCache;

// One row of the Search result list.
struct SearchHit
{
    QString name;   // cell 0: the page's title
    QString source; // cell 1: the page's `source`, unchanged
    QString term;   // cell 2: the term that found it, as typed
};

// The help search: every `page` of the contents file whose title, key or
// description holds the term, or, with full-text search on, whose page text
// holds it once its markup is stripped. Letter case is ignored throughout;
// the term is used exactly as typed (not trimmed).
//
// How the window uses it:
//   StartSearch     empty the list and the status label; then
//                   r = search.StartSearch(contents, field text, UseFullTextSearch):
//                     AskForTerm   focus the list, UHError(r.message)
//                     ShowCredits  focus the list, ShowCredits() with kCredits
//                     Failed       UHError(r.message) (once; no beep, no status)
//                     NoMatches    beep, status label = r.message
//                     Found        one row per r.hits entry, picture IconPage
//                   then (all but AskForTerm and ShowCredits) focus the field
//                   with its whole text selected.
//   OpenSearch      the same search through SearchTOC(); the first hit's
//                   source is opened by its HelpSource kind.
//   a result row    opened as any source (HelpSource), the page with its
//                   hits marked (HtmlText::SearchHighlight).
//
// Page texts come from a PageTextCache, so a repeated search reads only the
// pages that changed since.
class HelpSearch
{
public:
    static constexpr QLatin1String kAskForTerm{"Please enter a keyword or phrase that you wish to search for."};
    static constexpr QLatin1String kNoMatches{"Sorry, No Matches Were Found."};
    static constexpr QLatin1String kInternalError{
        "An Internal Error occurred, preventing the search from being performed."};
    static constexpr QLatin1String kCreditsTerm{"vorurav credits"};
    // The credits box's one line.
    static constexpr QLatin1String kCredits{"The help viewer of the ZEV Utility, by the ZEV Utility developers."};

    enum class Outcome { AskForTerm, ShowCredits, Failed, NoMatches, Found };

    struct Result
    {
        Outcome outcome = Outcome::NoMatches;
        QList<SearchHit> hits;
        QString message; // for AskForTerm, Failed and NoMatches
    };

    // Uses PageTextCache::shared() when cache is null.
    explicit HelpSearch(PageTextCache *cache = nullptr);

    Result StartSearch(const HelpContents &contents, const QString &term, bool useFullTextSearch);

    // The hits for term in document order; a page listed twice gives two
    // hits. The full text is looked at only for pages whose title, key and
    // description do not hold the term. When the contents could not be read
    // the hits are empty and errorText (if given) holds the text to show.
    QList<SearchHit> SearchTOC(const HelpContents &contents, const QString &term, bool useFullTextSearch,
                               QString *errorText = nullptr);

    // True when the page file that source names holds term once its markup
    // is stripped. Anchors, addresses, scripts, paths leaving the help
    // folder and missing or unreadable files hold nothing.
    bool SearchPage(const HelpContents &contents, const QString &term, const QString &source);

    // "", " " and "  ": not a term (three blanks are searched as any term).
    static bool isEmptyTerm(const QString &term);
    // "vorurav credits" in any letter case, nothing around it.
    static bool isCreditsTerm(const QString &term);

private:
    PageTextCache *mCache;
};
