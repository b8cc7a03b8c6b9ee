/*
 * Answers whether a page's searchable text holds a case-folded term, rereading a page only when
 * its file has changed. One shared instance keeps, for each path, the file's device, inode, size
 * and change times, together with its stripped, case-folded UTF-8 text. contains() compares a
 * fresh stat against these and rereads on any difference, counting rereads in mReads. Callers fold
 * the term with foldTerm so that both sides are folded alike.
 */
#include "help/pagetextcache.h"

#include "help/htmltext.h"

#include <QFile>

#include <cstring>
#include <sys/stat.h>

PageTextCache &PageTextCache::shared()
{
    static PageTextCache cache;
    return cache;
}

QByteArray PageTextCache::foldTerm(const QString &term)
{
    return term.toCaseFolded().toUtf8();
}

bool PageTextCache::contains(const QString &pageFile, const QByteArray &foldedTerm)
{
    if (pageFile.isEmpty() || foldedTerm.isEmpty())
        return false;
    struct stat status;
    if (::stat(QFile::encodeName(pageFile).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // Dropping the entry means a file that later appears at this path is read afresh.
        mEntries.remove(pageFile);
        return false;
    }
    Entry &entry = mEntries[pageFile];
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const qint64 changed = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    if (entry.device != quint64(status.st_dev) || entry.inode != quint64(status.st_ino)
        || entry.size != qint64(status.st_size) || entry.modified != modified || entry.changed != changed) {
        entry.device = quint64(status.st_dev);
        entry.inode = quint64(status.st_ino);
        entry.size = qint64(status.st_size);
        entry.modified = modified;
        entry.changed = changed;
        QString html;
        entry.readable = HtmlText::readPage(pageFile, &html);
        // An unreadable page keeps an empty text and answers false until its stat changes.
        entry.foldedText = entry.readable ? HtmlText::StripHTML(html).toCaseFolded().toUtf8() : QByteArray();
        ++mReads;
    }
    if (!entry.readable)
        return false;
    return ::memmem(entry.foldedText.constData(), size_t(entry.foldedText.size()), foldedTerm.constData(),
                    size_t(foldedTerm.size()))
        != nullptr;
}
