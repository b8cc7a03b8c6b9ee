#pragma once

#include <QList>
#include <QString>

// The pages a help window has shown, newest first, with the current position
// that Back and Next move.
//
// Both lists start with one empty entry that always stays last; pages are
// only ever inserted at the current position, never removed, so the oldest
// page sits at the last index minus one. The lists have no size limit; only
// the history menu is limited, to the 15 newest entries.
//
// How the window uses it (history: one PageHistory per window):
//   AddToHistory(f)      history.AddToHistory(f, contents.pageTitle(f))
//   after a page load or a followed link that added a page:
//                        history.markBackAvailable(), then repaint
//   BtnBack / BtnNext    if (history.goBack()) show history.currentFile()
//                        with ListTOC and LoadHelpFile(add-to-history false)
//   PaintHistory         the lit picture while history.menuAvailable()
//   ShowUHistoryMenu     nothing unless menuAvailable(); else one
//                        VorUravHistory per menuEntries() row, in order, its
//                        text the title and checked as the row says
class PageHistory
{
public:
    static constexpr int kMenuEntries = 15;

    struct MenuEntry
    {
        int index = 0;   // the entry's index in the lists
        QString title;
        QString file;
        bool checked = false; // the entry is the current one
    };

    PageHistory();

    // Inserts file with its title at the current position: it becomes the
    // current entry and the entries from the old current one on move one
    // index up; pages ahead (after back steps) stay reachable with Next.
    // Nothing happens, and false is returned, when the file does not exist.
    bool AddToHistory(const QString &file, const QString &title);

    // A page load or a followed link added a page: Back becomes possible.
    // The page a window opens on is added without this.
    void markBackAvailable() { mIsBackHistory = true; }

    // One step back (towards older pages) or forward. False, changing
    // nothing, while the step is not possible; true when the entry at
    // HistoryNum() is to be shown (at either end the same entry again).
    bool goBack();
    bool goNext();

    int HistoryNum() const { return mHistoryNum; }
    bool IsBackHistory() const { return mIsBackHistory; }
    bool IsNextHistory() const { return mIsNextHistory; }
    // The menu is shown, and the history button lit, while a step is possible.
    bool menuAvailable() const { return mIsBackHistory || mIsNextHistory; }

    // All entries, the empty one last.
    int count() const { return int(mHistoryFile.size()); }
    QString file(int index) const { return mHistoryFile.value(index); }
    QString title(int index) const { return mHistoryTitle.value(index); }
    QString currentFile() const { return file(mHistoryNum); }

    // The history menu: the page entries among the 15 newest, newest first,
    // whatever the current position; the current one checked. A page whose
    // file was deleted since is still listed.
    QList<MenuEntry> menuEntries() const;

private:
    void updateFlags();

    QList<QString> mHistoryFile;
    QList<QString> mHistoryTitle;
    int mHistoryNum = 0;
    bool mIsBackHistory = false;
    bool mIsNextHistory = false;
};
