/*
 * Runs HelpSearch over a small help book that init writes into a new temporary folder before each
 * test. SearchTOC matches a term against each entry's title, key and description and, with full
 * text on, against page text taken through a PageTextCache; SearchPage tests one source, and
 * StartSearch adds the outcomes and messages for blank terms, the credits phrase, no matches and
 * failures. Each test gets its own loaded HelpContents and its own cache, whose read count shows
 * when pages come from disk again. Later tests rewrite, remove, truncate or lock pages on disk and
 * check what the search then finds.
 */
#include "help/helpcontents.h"
#include "help/helplimits.h"
#include "help/helpsearch.h"
#include "help/pagetextcache.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

// Registers the outcome enum as a meta type, which QTest needs before it can be a data column read
// with QFETCH.
Q_DECLARE_METATYPE(HelpSearch::Outcome)

namespace {

// Keeps only each hit's name, in the order the search returned them, so expected rows compare as
// one list.
QStringList names(const QList<SearchHit> &hits)
{
    QStringList list;
    for (const SearchHit &hit : hits)
        list.append(hit.name);
    return list;
}

// Rewrites a page and moves its time on, so that even a file system with
// coarse times shows the change.
void rewrite(const QString &folder, const QString &name, const QByteArray &contents)
{
    const QString path = QDir(folder).filePath(name);
    // The old time is taken before the write so the new one is set ten seconds past it, whatever
    // time the write itself leaves.
    const QDateTime before = QFileInfo(path).lastModified();
    HelpBook::writeFile(folder, name, contents);
    QFile file(path);
    // The file is opened only because setFileTime works on an open file; ReadWrite leaves the new
    // contents as written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(before.addSecs(10), QFileDevice::FileModificationTime));
}

} // namespace

class TestHelpSearch : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test: a new temporary folder replaces the last one, whose destruction
    // removes it, the book is written into it, its contents must load, and a new cache means no
    // page text carries over from an earlier test.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_folder = HelpBook::writeBesideOutsidePage(m_root->path());
        QVERIFY(m_contents.load(m_folder));
        m_cache = std::make_unique<PageTextCache>();
    }

    // Each row gives a term and the names of the rows it must find, in order. A page listed twice
    // gives a row per listing, while one entry matched by both title and text gives a single row;
    // text that lies only in a page's head, or in a file outside the help folder, finds nothing.
    void hitsInEachField_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("title") << "Install" << QStringList{"Install"};
        QTest::newRow("key") << "setup" << QStringList{"Install"};
        QTest::newRow("description") << "on disk" << QStringList{"Install"};
        QTest::newRow("page text") << "standby" << QStringList{"Tail"};
        QTest::newRow("page text through markup") << "bold word" << QStringList();
        QTest::newRow("page text with an entity") << "amplifier's fuse" << QStringList{"Bottom"};
        QTest::newRow("page listed twice gives two rows") << "wattmeter" << QStringList{"Shared", "Shared again"};
        QTest::newRow("title and text give one row") << "welcome" << QStringList{"Welcome"};
        QTest::newRow("three blanks are a term") << "   " << QStringList{"Two words"};
        QTest::newRow("%26 source") << "voltage" << QStringList{"Amps & volts"};
        QTest::newRow("address found by its key") << "online" << QStringList{"Web site"};
        QTest::newRow("script found by its description") << "runs a script" << QStringList{"Script"};
        QTest::newRow("page outside any chapter") << "unlisted" << QStringList{"Hidden"};
        QTest::newRow("head is not searched") << "headword" << QStringList();
        QTest::newRow("file outside the help folder is not read") << "forbidden" << QStringList();
        QTest::newRow("element spelled Page is not searched") << "upper" << QStringList();
        QTest::newRow("nothing") << "no-such-word" << QStringList();
    }

    void hitsInEachField()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, hits);
        HelpSearch search(m_cache.get());
        QString error;
        QCOMPARE(names(search.SearchTOC(m_contents, term, true, &error)), hits);
        QVERIFY(error.isEmpty());
    }

    // A hit carries the source as the contents file writes it, apostrophe and subfolder included,
    // and the term as typed, here in capitals.
    void rowKeepsSourceAndTermAsTyped()
    {
        HelpSearch search(m_cache.get());
        const QList<SearchHit> hits = search.SearchTOC(m_contents, QStringLiteral("FUSE"), true);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().source, QStringLiteral("sub/it's here.htm"));
        QCOMPARE(hits.first().term, QStringLiteral("FUSE"));
    }

    // With full text off only titles, keys and descriptions are searched: "wattmeter", which page
    // text finds above, gives nothing, the key "setup" still finds Install, and the cache reports
    // no page read.
    void fullTextOff()
    {
        HelpSearch search(m_cache.get());
        QVERIFY(search.SearchTOC(m_contents, QStringLiteral("wattmeter"), false).isEmpty());
        QCOMPARE(names(search.SearchTOC(m_contents, QStringLiteral("setup"), false)), QStringList{QStringLiteral("Install")});
        QCOMPARE(m_cache->reads(), 0);
    }

    // Only a plain path inside the help folder is opened: the same name behind an anchor mark, an
    // address or script prefix, or a "../" step gives false, as do a missing file and a folder.
    void searchPage_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("found");
        QTest::newRow("page") << "shared.htm" << true;
        QTest::newRow("page without the word") << "two%20words.htm" << false;
        QTest::newRow("anchor") << "#shared.htm" << false;
        QTest::newRow("address") << "http://shared.htm" << false;
        QTest::newRow("script") << "UHScript:shared.htm" << false;
        QTest::newRow("outside") << "../outside.htm" << false;
        QTest::newRow("missing") << "missing.htm" << false;
        QTest::newRow("a folder") << "sub" << false;
    }

    void searchPage()
    {
        QFETCH(QString, source);
        QFETCH(bool, found);
        HelpSearch search(m_cache.get());
        QCOMPARE(search.SearchPage(m_contents, QStringLiteral("WattMeter"), source), found);
    }

    // Nothing, one blank or two blanks ask for a term, while three blanks are searched like any
    // text. The credits phrase, written exactly as here, shows the credits without searching; with
    // a leading blank it is an ordinary term and finds nothing. Found and ShowCredits carry an
    // empty message.
    void startSearch_data()
    {
        using O = HelpSearch::Outcome;
        QTest::addColumn<QString>("term");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("hits");
        const QString ask = QStringLiteral("Please enter a keyword or phrase that you wish to search for.");
        const QString none = QStringLiteral("Sorry, No Matches Were Found.");
        QTest::newRow("empty") << "" << O::AskForTerm << ask << 0;
        QTest::newRow("one blank") << " " << O::AskForTerm << ask << 0;
        QTest::newRow("two blanks") << "  " << O::AskForTerm << ask << 0;
        QTest::newRow("three blanks") << "   " << O::Found << "" << 1;
        QTest::newRow("credits") << "VorUrav Credits" << O::ShowCredits << "" << 0;
        QTest::newRow("credits with a blank are searched") << " vorurav credits" << O::NoMatches << none << 0;
        QTest::newRow("hits") << "page" << O::Found << "" << 2;
        QTest::newRow("no hits") << "zzz" << O::NoMatches << none << 0;
    }

    void startSearch()
    {
        QFETCH(QString, term);
        QFETCH(HelpSearch::Outcome, outcome);
        QFETCH(QString, message);
        QFETCH(int, hits);
        HelpSearch search(m_cache.get());
        const HelpSearch::Result result = search.StartSearch(m_contents, term, true);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
        QCOMPARE(result.hits.size(), hits);
    }

    // An empty folder has no contents file, so load fails and StartSearch reports Failed with the
    // message about that file and no hits.
    void missingContentsReportsOnce()
    {
        QTemporaryDir empty;
        HelpContents contents;
        QVERIFY(!contents.load(empty.path()));
        HelpSearch search(m_cache.get());
        const HelpSearch::Result result = search.StartSearch(contents, QStringLiteral("port"), true);
        QCOMPARE(result.outcome, HelpSearch::Outcome::Failed);
        QCOMPARE(result.message, QStringLiteral("VorUrav cannot read the uhtoc.xml file. Please make sure that it "
                                                "is located in the help folder and that it is compatible with VorUrav."));
        QVERIFY(result.hits.isEmpty());
    }

    // A contents file holding only an unclosed root element fails to load; SearchTOC then returns
    // no hits and puts the parser's complaint, which mentions a valid XML file, into the error.
    void malformedContentsReportsItsText()
    {
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"), "<helpbook>");
        HelpContents contents;
        QVERIFY(!contents.load(dir.path()));
        QString error;
        QVERIFY(HelpSearch(m_cache.get()).SearchTOC(contents, QStringLiteral("x"), true, &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("valid XML file")));
    }

    // Contents that were never loaded have no help folder at all, which StartSearch reports with
    // the internal-error message rather than the one for a missing contents file.
    void noHelpFolderIsAnInternalError()
    {
        const HelpContents contents;
        const HelpSearch::Result result = HelpSearch(m_cache.get()).StartSearch(contents, QStringLiteral("x"), true);
        QCOMPARE(result.outcome, HelpSearch::Outcome::Failed);
        QCOMPARE(result.message, QStringLiteral("An Internal Error occurred, preventing the search from being performed."));
    }

    // The first search reads the pages; the second, with another term, is answered from the cache,
    // so the read count does not move.
    void repeatedSearchReadsNothingAgain()
    {
        HelpSearch search(m_cache.get());
        QCOMPARE(names(search.SearchTOC(m_contents, QStringLiteral("wattmeter"), true)).size(), 2);
        const qint64 firstReads = m_cache->reads();
        QVERIFY(firstReads > 0);
        QCOMPARE(names(search.SearchTOC(m_contents, QStringLiteral("standby"), true)), QStringList{QStringLiteral("Tail")});
        QCOMPARE(m_cache->reads(), firstReads);
    }

    // The first search caches the page without "transverter". After the rewrite exactly that one
    // page is read again, so reads grows by one, and Tail is found; once the file is removed, the
    // text cached for it no longer gives a hit.
    void changedAndRemovedPages()
    {
        HelpSearch search(m_cache.get());
        QVERIFY(search.SearchTOC(m_contents, QStringLiteral("transverter"), true).isEmpty());
        const qint64 reads = m_cache->reads();
        rewrite(m_folder, QStringLiteral("tail.htm"), HelpBook::page(QStringLiteral("Tail"), QStringLiteral("A transverter.")));
        QCOMPARE(names(search.SearchTOC(m_contents, QStringLiteral("transverter"), true)), QStringList{QStringLiteral("Tail")});
        QCOMPARE(m_cache->reads(), reads + 1);
        QVERIFY(QFile::remove(QDir(m_folder).filePath(QStringLiteral("tail.htm"))));
        QVERIFY(search.SearchTOC(m_contents, QStringLiteral("transverter"), true).isEmpty());
    }

    void unreadablePageHoldsNothing()
    {
        // Permission bits do not stop the superuser, so the page would still be read there.
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file");
        const QString path = QDir(m_folder).filePath(QStringLiteral("shared.htm"));
        // Leaving only the owner's write bit makes the page unreadable; both rows that listed it
        // then find nothing.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QVERIFY(HelpSearch(m_cache.get()).SearchTOC(m_contents, QStringLiteral("wattmeter"), true).isEmpty());
    }

    // A page larger than a help page can be holds nothing, and is not read
    // whole: a sparse page of 4 GiB is passed over at once.
    void pagePastTheBoundHoldsNothing_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("a byte past the bound") << HelpLimits::kPageBytes + 1;
        QTest::newRow("4 GiB") << (qint64(4) << 30);
    }

    void pagePastTheBoundHoldsNothing()
    {
        QFETCH(qint64, size);
        const QString path = QDir(m_folder).filePath(QStringLiteral("tail.htm"));
        // truncate gives the page the row's size as a sparse file, so even 4 GiB takes no disk
        // space; both sizes lie past HelpLimits::kPageBytes, and the word the page held before
        // must no longer be found, within a second.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(HelpSearch(m_cache.get()).SearchTOC(m_contents, QStringLiteral("standby"), true).isEmpty());
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }

    void sharedCacheIsTheDefault()
    {
        // A HelpSearch made without a cache uses PageTextCache::shared(); it is cleared before the
        // search so the size seen afterwards comes from this search, and again after so later
        // tests find it empty.
        HelpSearch search;
        PageTextCache::shared().clear();
        QCOMPARE(names(search.SearchTOC(m_contents, QStringLiteral("wattmeter"), true)).size(), 2);
        QVERIFY(PageTextCache::shared().size() > 0);
        PageTextCache::shared().clear();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    HelpContents m_contents;
    // The per-test cache handed to each HelpSearch; its read count is what the caching tests
    // measure.
    std::unique_ptr<PageTextCache> m_cache;
};

ZEV_TEST_MAIN(TestHelpSearch)
#include "tst_helpsearch.moc"
