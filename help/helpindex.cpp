/*
 * Reads the index file into flat rows once at load; type-ahead then searches their names in file
 * order.
 */
#include "help/helpindex.h"

bool HelpIndex::load(const QString &helpFolder)
{
    // Cleared first, so a failed reload leaves no rows from the previous file.
    mRows.clear();
    const HelpXml::Result result = HelpXml::read(helpFolder, HelpXml::File::Index);
    mLoaded = result.ok();
    mError = result.error;
    mErrorString = result.errorString;
    if (!mLoaded)
        return false;
    // Counts topics only, so other children leave no gap: topic, note, topic give topic[1] and
    // topic[2].
    int number = 0;
    const QDomElement root = result.document.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!HelpXml::isElementNamed(node, kTopic))
            continue;
        const QDomElement topic = node.toElement();
        mRows.append({topic.attribute(QStringLiteral("name")),
                      QStringLiteral("helpindex/topic[%1]").arg(++number),
                      kTopic,
                      topic.attribute(QStringLiteral("source"))});
    }
    return true;
}

int HelpIndex::typeAheadRow(const QString &typed) const
{
    QStringList titles;
    titles.reserve(mRows.size());
    for (const IndexRow &row : mRows)
        titles.append(row.name);
    return typeAheadRow(titles, typed);
}

int HelpIndex::typeAheadRow(const QStringList &titles, const QString &typed)
{
    for (int i = 0; i < titles.size(); ++i) {
        // startsWith is true for an empty typed text, so it lands on row 0.
        if (titles.at(i).startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
