/*
 * Checks the Help folder shipped with the program against the help classes that read it.
 * initTestCase loads the contents and the index once and gathers the page files from the folder,
 * and each test walks those pages. Sources from the index, the contents, page links and search
 * hits are turned into paths with HelpSource::resolve and compared with real files or with the
 * page list, so resolve must give the same absolute form as the folder listing. Further tests tie
 * page text to the firmware server's setting names and to the search and highlight code.
 */
#include "firmware/firmwareserver.h"
#include "help/helpcontents.h"
#include "help/helpindex.h"
#include "help/helpsearch.h"
#include "help/helpsource.h"
#include "help/htmltext.h"
#include "help/pagetextcache.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// The Help folder the program ships: every page is in the contents and
// found through the index, and every source and link names a file that is
// there.
class TestShippedHelp : public QObject
{
    Q_OBJECT

    QString m_folder;
    HelpContents m_contents;
    HelpIndex m_index;
    QStringList m_pages; // every page file, absolute

    // The pages a search for term finds, by file name.
    QStringList search(const QString &term)
    {
        // Each call builds its own cache and search object, so no text cached by an earlier call
        // is reused.
        PageTextCache cache;
        HelpSearch search(&cache);
        QStringList pages;
        for (const SearchHit &hit : search.StartSearch(m_contents, term, true).hits)
            pages.append(QFileInfo(HelpSource::resolve(m_folder, hit.source)).fileName());
        return pages;
    }

private slots:
    void initTestCase()
    {
        // canonicalPath returns an empty string when the folder does not exist, and the isDir
        // check then fails.
        m_folder = QDir(QStringLiteral(ZEV_TEST_SOURCE_DIR "/../Help")).canonicalPath();
        QVERIFY(QFileInfo(m_folder).isDir());
        QVERIFY2(m_contents.load(m_folder), qPrintable(m_contents.parserMessage()));
        QVERIFY2(m_index.load(m_folder), qPrintable(m_index.errorString()));
        const QDir dir(m_folder);
        // Only .htm and .html files count as pages; each name is joined to the canonical folder,
        // giving absolute paths.
        for (const QString &name : dir.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files))
            m_pages.append(dir.filePath(name));
        // The floor of 11 catches a listing that finds too few pages, which would let the
        // every-page tests pass with little checked.
        QVERIFY(m_pages.size() >= 11);
    }

    void everyPageIsInTheContents()
    {
        for (const QString &page : std::as_const(m_pages)) {
            const QList<SelectionStep> steps = m_contents.selectionSteps(page);
            // Each page must have a selection path in the contents that ends at a page node.
            QVERIFY2(!steps.isEmpty() && steps.last().isPage, qPrintable(page));
            // A title equal to the bare file name is counted as a page missing its contents title.
            QVERIFY2(m_contents.pageTitle(page) != QFileInfo(page).fileName(), qPrintable(page));
        }
    }

    void contentsHasNestedChapters()
    {
        int deepest = 0;
        for (const QString &page : std::as_const(m_pages))
            deepest = std::max(deepest, int(m_contents.selectionSteps(page).size()));
        QVERIFY(deepest >= 3);
    }

    void everyPageHasIndexKeys()
    {
        QSet<QString> indexed;
        for (const IndexRow &row : m_index.rows()) {
            const QString file = HelpSource::resolve(m_folder, row.source);
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(row.name + QStringLiteral(": ") + row.source));
            // The resolved paths are collected so they can be matched against the absolute paths
            // in m_pages below.
            indexed.insert(file);
        }
        for (const QString &page : std::as_const(m_pages))
            QVERIFY2(indexed.contains(page), qPrintable(page));
    }

    void indexIsInOrderForTypeAhead()
    {
        QStringList names;
        for (const IndexRow &row : m_index.rows())
            names.append(row.name);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(names, sorted);
        // Typing tr must select the row named Trace; if no Trace row exists, indexOf gives -1, and
        // typeAheadRow must then return -1 as well.
        QCOMPARE(m_index.typeAheadRow(QStringLiteral("tr")), int(names.indexOf(QStringLiteral("Trace"))));
    }

    void everyContentsSourceNamesAFile()
    {
        for (const ContentsPage &page : m_contents.pages())
            QVERIFY2(QFileInfo(page.file).isFile(), qPrintable(page.name + QStringLiteral(": ") + page.source));
    }

    void everyLinkNamesAFile()
    {
        // Captures the double-quoted value of every href or src attribute, in any letter case.
        const QRegularExpression link(QStringLiteral("(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                      QRegularExpression::CaseInsensitiveOption);
        for (const QString &page : std::as_const(m_pages)) {
            QString html;
            QVERIFY(HtmlText::readPage(page, &html));
            QRegularExpressionMatchIterator it = link.globalMatch(html);
            while (it.hasNext()) {
                QString target = it.next().captured(1);
                // Only targets of the Path kind name local files; other kinds are skipped.
                if (HelpSource::kind(target) != HelpSource::Kind::Path)
                    continue;
                // Drops any fragment, so port.htm#part becomes port.htm.
                target = target.section(QLatin1Char('#'), 0, 0);
                // Links resolve against the linking page's own folder, not against the Help root.
                const QString file = HelpSource::resolve(QFileInfo(page).absolutePath(), target);
                QVERIFY2(QFileInfo(file).isFile(), qPrintable(QFileInfo(page).fileName() + QStringLiteral(": ") + target));
            }
        }
    }

    void everyPageIsFoundByItsHeading()
    {
        // Captures the first h1 only when it holds plain text; a heading containing tags gives an
        // empty title and fails the check below.
        const QRegularExpression heading(QStringLiteral("<h1>([^<]*)</h1>"));
        PageTextCache cache;
        HelpSearch search(&cache);
        for (const QString &page : std::as_const(m_pages)) {
            QString html;
            QVERIFY(HtmlText::readPage(page, &html));
            const QString title = heading.match(html).captured(1);
            QVERIFY2(!title.isEmpty(), qPrintable(page));
            bool found = false;
            // SearchTOC with the heading text must return at least one hit that resolves to this
            // page.
            for (const SearchHit &hit : search.SearchTOC(m_contents, title, true))
                found = found || HelpSource::resolve(m_folder, hit.source) == page;
            QVERIFY2(found, qPrintable(title));
        }
    }

    // The settings the pages tell the user to edit by hand are named as the
    // program reads them.
    void settingsNamedAsTheProgramReadsThem_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("files") << "files.htm";
        QTest::newRow("firmware") << "firmware.htm";
        QTest::newRow("troubleshooting") << "troubleshooting.htm";
    }

    void settingsNamedAsTheProgramReadsThem()
    {
        QFETCH(QString, page);
        QString html;
        QVERIFY(HtmlText::readPage(QDir(m_folder).filePath(page), &html));
        // The setting name comes from FirmwareServer::prefName, so renaming the setting fails here
        // until the pages are updated.
        QVERIFY(html.contains(QStringLiteral("<code>%1</code>").arg(FirmwareServer::prefName())));
        QVERIFY(html.contains(QStringLiteral("<code>~/.config/.ZEVUtilPrefs</code>")));
        const QStringList found = search(FirmwareServer::prefName());
        // A search for the setting name must also find the page; on failure the message lists the
        // pages it found instead.
        QVERIFY2(found.contains(page), qPrintable(found.join(QLatin1Char(' '))));
    }

    // Every setting of the firmware server that the program writes into the
    // settings file is described on the page about that file.
    void serverSettingsDescribed_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("address") << FirmwareServer::prefName();
        QTest::newRow("password") << FirmwareServer::passwordPrefName();
    }

    void serverSettingsDescribed()
    {
        QFETCH(QString, setting);
        QString html;
        QVERIFY(HtmlText::readPage(QDir(m_folder).filePath(QStringLiteral("files.htm")), &html));
        QVERIFY2(html.contains(QStringLiteral("<code>%1</code>").arg(setting)), qPrintable(setting));
        // The setting must also be findable by search on files.htm, not just present in its HTML.
        QVERIFY2(search(setting).contains(QStringLiteral("files.htm")), qPrintable(setting));
    }

    void aWordIsFoundAndHighlighted()
    {
        PageTextCache cache;
        HelpSearch search(&cache);
        const HelpSearch::Result result = search.StartSearch(m_contents, QStringLiteral("dialout"), true);
        QCOMPARE(result.outcome, HelpSearch::Outcome::Found);
        QStringList sources;
        for (const SearchHit &hit : result.hits)
            sources.append(hit.source);
        // Hit sources are compared unresolved, so they are expected as bare file names relative to
        // the folder.
        QVERIFY(sources.contains(QStringLiteral("port.htm")));
        QVERIFY(sources.contains(QStringLiteral("troubleshooting.htm")));
        // SearchHighlight takes the term and a page path and returns that page's HTML, which must
        // contain the span highlightSpan builds for the term and keep the title element unchanged.
        const QString marked = HtmlText::SearchHighlight(QStringLiteral("dialout"), QDir(m_folder).filePath(QStringLiteral("port.htm")));
        QVERIFY(marked.contains(HtmlText::highlightSpan(QStringLiteral("dialout"))));
        QVERIFY(marked.contains(QStringLiteral("<title>The Port page</title>")));
    }
};

ZEV_TEST_MAIN(TestShippedHelp)
#include "tst_shippedhelp.moc"
