#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The searchable text of help pages, kept between searches so that a
// repeated search reads no page again.
//
// Each page is read (UTF-8), stripped of its markup (HtmlText::StripHTML),
// case-folded and kept as UTF-8, which a byte search finds a folded term in
// exactly where a case-blind search of the text would. A page is read again
// whenever its size, times or identity on disk change, so an edited page is
// never searched stale. Only plain files are read.
class PageTextCache
{
public:
    // The one cache the help windows share for the program's run.
    static PageTextCache &shared();

    // The form contains() wants a search term in.
    static QByteArray foldTerm(const QString &term);

    // True when the page file's searchable text holds foldedTerm. A missing,
    // unreadable or non-plain file holds nothing; an empty term is in no page.
    bool contains(const QString &pageFile, const QByteArray &foldedTerm);

    int size() const { return int(mEntries.size()); }
    // How many times a page file has been read, for tests and the benchmark.
    qint64 reads() const { return mReads; }
    void clear() { mEntries.clear(); }

private:
    struct Entry
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        bool readable = false;
        QByteArray foldedText;
    };

    QHash<QString, Entry> mEntries;
    qint64 mReads = 0;
};
