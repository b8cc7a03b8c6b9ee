/*
 * Runs the help search over the loaded contents. StartSearch turns away blank and credits terms,
 * then calls SearchTOC and turns its hits or error into an Outcome and message for the window.
 * SearchTOC matches the case-folded term against each page's pre-folded title, key and
 * description, and asks the page text cache only when full-text search is on and those fields
 * miss. The cache pointer is fixed at construction and used by every search.
 */
#include "help/helpsearch.h"

#include "help/helpcontents.h"
#include "help/helpsource.h"
#include "help/pagetextcache.h"

// A null cache picks the shared one, so mCache is never null afterwards.
HelpSearch::HelpSearch(PageTextCache *cache)
    : mCache(cache ? cache : &PageTextCache::shared())
{
}

bool HelpSearch::isEmptyTerm(const QString &term)
{
    // Only these exact strings count as empty; three blanks or a tab go through as a real term.
    return term.isEmpty() || term == QLatin1String(" ") || term == QLatin1String("  ");
}

bool HelpSearch::isCreditsTerm(const QString &term)
{
    return term.compare(kCreditsTerm, Qt::CaseInsensitive) == 0;
}

HelpSearch::Result HelpSearch::StartSearch(const HelpContents &contents, const QString &term,
                                           bool useFullTextSearch)
{
    Result result;
    if (isEmptyTerm(term)) {
        result.outcome = Outcome::AskForTerm;
        result.message = kAskForTerm;
        return result;
    }
    if (isCreditsTerm(term)) {
        result.outcome = Outcome::ShowCredits;
        return result;
    }
    QString errorText;
    // SearchTOC fills errorText only when the contents cannot be used, and then returns no hits.
    result.hits = SearchTOC(contents, term, useFullTextSearch, &errorText);
    if (!errorText.isEmpty()) {
        // The reason is reported once; "no matches" on top of it would only
        // say the same thing again.
        result.outcome = Outcome::Failed;
        result.message = errorText;
    } else if (result.hits.isEmpty()) {
        result.outcome = Outcome::NoMatches;
        result.message = kNoMatches;
    } else {
        result.outcome = Outcome::Found;
    }
    return result;
}

QList<SearchHit> HelpSearch::SearchTOC(const HelpContents &contents, const QString &term,
                                       bool useFullTextSearch, QString *errorText)
{
    QList<SearchHit> hits;
    // An empty help folder gives the internal error; otherwise the contents' own error text is
    // used, or, when that is empty, the standard missing-contents text.
    if (contents.helpFolder().isEmpty() || !contents.isLoaded()) {
        if (errorText) {
            *errorText = contents.helpFolder().isEmpty() ? QString(kInternalError)
                : !contents.errorString().isEmpty()     ? contents.errorString()
                                                         : HelpXml::errorText(HelpXml::File::Contents,
                                                                              HelpXml::Error::Missing);
        }
        return hits;
    }
    // StartSearch has already turned an empty term away; a direct caller with an empty term gets
    // no hits, not every page.
    if (term.isEmpty())
        return hits;
    const QString foldedTerm = term.toCaseFolded();
    // The term is folded twice: as a string for the contents fields, and as bytes in the cache's
    // own form for page texts.
    const QByteArray foldedBytes = PageTextCache::foldTerm(term);
    for (const ContentsPage &page : contents.pages()) {
        bool hit = page.foldedName.contains(foldedTerm) || page.foldedKey.contains(foldedTerm)
            || page.foldedDesc.contains(foldedTerm);
        // A page's text is read only when its fields miss, so a page found by its title costs no
        // file access.
        if (!hit && useFullTextSearch)
            hit = mCache->contains(page.file, foldedBytes);
        if (hit)
            hits.append({page.name, page.source, term});
    }
    return hits;
}

bool HelpSearch::SearchPage(const HelpContents &contents, const QString &term, const QString &source)
{
    // The source is resolved against the help folder first, and the cache is asked about that
    // path.
    return mCache->contains(HelpSource::resolve(contents.helpFolder(), source), PageTextCache::foldTerm(term));
}
