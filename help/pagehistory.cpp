/*
 * Keeps two parallel lists, of files and of titles, that share indices, plus a current position
 * and two flags. AddToHistory inserts at the position, goBack and goNext move it, and updateFlags
 * recomputes both flags from the list size after every move. Apart from that, the Back flag is
 * only set by markBackAvailable.
 */
#include "help/pagehistory.h"

#include <QFileInfo>

#include <algorithm>

PageHistory::PageHistory()
    : mHistoryFile{QString()}
    , mHistoryTitle{QString()}
{
}

bool PageHistory::AddToHistory(const QString &file, const QString &title)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    mHistoryFile.insert(mHistoryNum, file);
    mHistoryTitle.insert(mHistoryNum, title);
    return true;
}

bool PageHistory::goBack()
{
    if (!mIsBackHistory)
        return false;
    // The oldest page sits at the last index minus one; the empty entry
    // after it is never shown.
    if (mHistoryNum < count() - 2)
        ++mHistoryNum;
    updateFlags();
    return true;
}

bool PageHistory::goNext()
{
    if (!mIsNextHistory)
        return false;
    if (mHistoryNum > 0)
        --mHistoryNum;
    updateFlags();
    return true;
}

void PageHistory::updateFlags()
{
    // Example: two pages plus the empty entry give a count of 3. At index 0, Next is off and Back
    // is on (0 < 1); after one goBack, at index 1, Back is off and Next is on.
    const int pages = count() - 1;
    mIsNextHistory = pages > 1 && mHistoryNum != 0;
    mIsBackHistory = mHistoryNum < count() - 2;
}

QList<PageHistory::MenuEntry> PageHistory::menuEntries() const
{
    QList<MenuEntry> entries;
    if (!menuAvailable())
        return entries;
    const int last = std::min(count() - 1, kMenuEntries - 1);
    for (int i = 0; i <= last; ++i) {
        if (mHistoryFile.at(i).isEmpty())
            continue;
        entries.append({i, mHistoryTitle.at(i), mHistoryFile.at(i), i == mHistoryNum});
    }
    return entries;
}
