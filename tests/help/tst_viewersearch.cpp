// The help window's Search pane with the real search: the texts of the
// pane, a hit opened with its words highlighted and its picture drawn, a
// contents file that cannot be searched reported once, the engine's
// request to open on a search, and a search of the shipped help.
#include "zevtest.h"

#include "help/helppageview.h"
#include "help/helpsearch.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "helpbook.h"
#include "shownpage.h"
#include "viewertestkit.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

using ViewerTestKit::rowTitles;

namespace {

const QRgb kPicture = qRgb(255, 0, 255);
const QRgb kHighlight = qRgb(0xFF, 0xFF, 0x66);

} // namespace

class TestViewerSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_folder;
    QPointer<VorUravViewer> viewer;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<VorUravEngine> engine;

    QString file(const QString &relative) const { return QDir(m_folder).filePath(relative); }

    // The open help window after the engine made it, with the page it
    // loaded finished.
    void takeOpenViewer()
    {
        viewer = VorUravEngine::openViewers().value(0);
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QTRY_VERIFY(!viewer->HelpView()->currentFile().isEmpty());
    }

    void search(const QString &term)
    {
        viewer->SearchField()->setText(term);
        viewer->StartSearch();
    }

    // Chooses a result row and waits for its page.
    void choose(const QString &title)
    {
        QSignalSpy completes(viewer->HelpView(), &HelpPageView::DocumentComplete);
        viewer->SearchList()->setListIndex(int(rowTitles(viewer->SearchList()).indexOf(title)));
        QTRY_COMPARE(completes.count(), 1);
    }

    // Opens page plain and then marked for term, and holds the view's two
    // documents against each other: hits is the number of marks to see,
    // or -1 for every hit of the term in the text the page shows.
    void compareMarked(const QString &page, const QString &term, int hits)
    {
        QSignalSpy completes(viewer->HelpView(), &HelpPageView::DocumentComplete);
        viewer->LoadHelpFile(page, false, false, QString());
        QTRY_COMPARE(completes.count(), 1);
        std::unique_ptr<QTextDocument> plain(viewer->HelpView()->document()->clone());
        viewer->LoadHelpFile(page, false, true, term);
        QTRY_COMPARE(completes.count(), 2);
        QCOMPARE(viewer->HelpView()->currentFile(), page);
        const qsizetype expected = hits < 0 ? ShownPage::shownHits(*plain, term) : hits;
        const QString shown = ShownPage::compare(term, *plain, *viewer->HelpView()->document(), expected);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_folder = HelpBook::writeBesideOutsidePage(m_root.path());
        HelpBook::writeFile(m_folder, QStringLiteral("install.htm"),
                            "<html><head><title>Install gauge</title></head><body><h1>Install</h1>\n"
                            "<p><img src=\"images/meter.png\" width=\"24\" height=\"24\" alt=\"gauge\">"
                            "The gauge shows the output; read the gauge.</p>\n</body>\n</html>\n");
        QImage meter(24, 24, QImage::Format_RGB32);
        meter.fill(kPicture);
        QDir().mkpath(file(QStringLiteral("images")));
        QVERIFY(meter.save(file(QStringLiteral("images/meter.png")), "PNG"));
    }

    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
        engine = std::make_unique<VorUravEngine>(m_folder, QPoint(0, 0));
        engine->HomePage = QStringLiteral("home.htm");
        VorUravGlobals::setVorUrav(engine.get());
    }

    void cleanup()
    {
        for (VorUravViewer *open : VorUravEngine::openViewers())
            open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VorUravGlobals::setVorUrav(nullptr);
        engine.reset();
        prompts.reset();
    }

    // ------------------------------------------------------------ texts

    // The boxes are shown as their main text, " / " and their explanation.
    void searchTexts_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("status");
        const QStringList ask{QStringLiteral("The Help System encounted a problem. / Please enter a keyword or "
                                             "phrase that you wish to search for.")};
        const QStringList credits{QString(HelpSearch::kCredits) + QStringLiteral(" / ")};
        const QString none = QStringLiteral("Sorry, No Matches Were Found.");
        QTest::newRow("empty") << "" << QStringList() << ask << 1 << "";
        QTest::newRow("one blank") << " " << QStringList() << ask << 1 << "";
        QTest::newRow("two blanks") << "  " << QStringList() << ask << 1 << "";
        QTest::newRow("three blanks are a term") << "   " << QStringList{"Two words"} << QStringList() << 0 << "";
        QTest::newRow("credits") << "VorUrav Credits" << QStringList() << credits << 0 << "";
        QTest::newRow("credits with a blank is a term") << " vorurav credits" << QStringList() << QStringList() << 1
                                                        << none;
        QTest::newRow("no matches") << "zyzzyva" << QStringList() << QStringList() << 1 << none;
        QTest::newRow("title") << "amps &" << QStringList{"Amps & volts"} << QStringList() << 0 << "";
        QTest::newRow("key, other case") << "START" << QStringList{"Welcome"} << QStringList() << 0 << "";
        QTest::newRow("description") << "runs a script" << QStringList{"Script"} << QStringList() << 0 << "";
        QTest::newRow("page text, listed twice") << "wattmeter" << QStringList{"Shared", "Shared again"}
                                                 << QStringList() << 0 << "";
        QTest::newRow("page text after markup") << "word is standby" << QStringList{"Tail"} << QStringList() << 0
                                                << "";
    }

    void searchTexts()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, boxes);
        QFETCH(int, beeps);
        QFETCH(QString, status);
        engine->Run(QString());
        takeOpenViewer();
        viewer->TabSelected(2);
        viewer->StatusLabel()->setText(QStringLiteral("old"));
        viewer->SearchList()->AddRow(QStringLiteral("old row"));
        search(term);
        QCOMPARE(rowTitles(viewer->SearchList()), rows);
        QStringList shownBoxes;
        for (const ScriptedPrompts::Shown &shown : std::as_const(prompts->shown)) {
            if (shown.kind == QLatin1String("message"))
                shownBoxes.append(shown.text + QStringLiteral(" / ") + shown.explanation);
        }
        QCOMPARE(shownBoxes, boxes);
        QCOMPARE(prompts->count("beep"), beeps);
        QCOMPARE(viewer->StatusLabel()->text(), status);
        if (boxes.isEmpty())
            QCOMPARE(viewer->SearchField()->selectedText(), term);
        for (int r = 0; r < viewer->SearchList()->ListCount(); ++r) {
            QCOMPARE(viewer->SearchList()->Cell(r, 2), term);
            QCOMPARE(viewer->SearchList()->RowPicture(r), viewer->IconPage);
        }
    }

    // Return in the field and the Find button run the same search.
    void returnAndButtonSearch()
    {
        engine->Run(QString());
        takeOpenViewer();
        viewer->TabSelected(2);
        viewer->SearchField()->setText(QStringLiteral("wattmeter"));
        QTest::keyClick(viewer->SearchField(), Qt::Key_Return);
        QCOMPARE(viewer->SearchList()->ListCount(), 2);
        viewer->SearchField()->setText(QStringLiteral("blank"));
        viewer->SearchBtn()->click();
        QCOMPARE(rowTitles(viewer->SearchList()), QStringList{"Two words"});
        QCOMPARE(viewer->SearchList()->Cell(0, 1), QStringLiteral("two%20words.htm"));
        QTest::keyClick(viewer->SearchField(), Qt::Key_Tab);
        QCOMPARE(viewer->SearchList()->ListCount(), 1);
    }

    // ------------------------------------------------------------ hits

    // A hit opens with every hit of the term marked, in the body only, and
    // the page's picture still drawn from the page's folder.
    void hitOpensHighlightedWithItsPicture()
    {
        engine->Run(QString());
        takeOpenViewer();
        viewer->TabSelected(2);
        search(QStringLiteral("gauge"));
        QCOMPARE(rowTitles(viewer->SearchList()), QStringList{"Install"});
        QCOMPARE(viewer->SearchList()->Cell(0, 1), QStringLiteral("install.htm"));
        choose(QStringLiteral("Install"));
        QCOMPARE(viewer->HelpView()->currentFile(), file(QStringLiteral("install.htm")));
        const QString text = viewer->HelpView()->toPlainText();
        QCOMPARE(text.count(QStringLiteral("GAUGE")), 2);
        QVERIFY(!text.contains(QStringLiteral("gauge")));
        // The 24 by 24 picture, give or take a pixel the text touches.
        QTRY_VERIFY(ShownPage::pixelsOf(viewer->HelpView(), kPicture) > 20 * 20);
        QVERIFY(ShownPage::pixelsOf(viewer->HelpView(), kHighlight) > 100);
        // Opened from the search: recorded, and its Contents row selected.
        QCOMPARE(viewer->history().title(0), QStringLiteral("Install"));
        QVERIFY(viewer->IsBackHistory());
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Install"));
        QVERIFY(prompts->shown.isEmpty());

        // The same page from the Contents list shows no marks.
        QSignalSpy completes(viewer->HelpView(), &HelpPageView::DocumentComplete);
        viewer->LoadHelpFile(file(QStringLiteral("install.htm")), true, false, QString());
        QTRY_COMPARE(completes.count(), 1);
        QVERIFY(viewer->HelpView()->toPlainText().contains(QStringLiteral("The gauge shows")));
        QCOMPARE(ShownPage::pixelsOf(viewer->HelpView(), kHighlight), 0);
    }

    // A long page opened from the search, its text in one <pre> block
    // without tags, shows with its hits marked in a few seconds at most;
    // marking it took minutes.
    void longPageOpensHighlighted()
    {
        const QString line = QStringLiteral("13:02:11 Response ^OS1; operate, the band is 20 m\n");
        const QString body = line.repeated((300 * 1024) / int(line.size()));
        HelpBook::writeFile(m_folder, QStringLiteral("long.htm"),
                            (QStringLiteral("<html><body><pre>") + body + QStringLiteral("</pre></body></html>")).toUtf8());
        engine->Run(QString());
        takeOpenViewer();
        QSignalSpy completes(viewer->HelpView(), &HelpPageView::DocumentComplete);
        QElapsedTimer timer;
        timer.start();
        viewer->LoadHelpFile(file(QStringLiteral("long.htm")), true, true, QStringLiteral("band"));
        QTRY_COMPARE(completes.count(), 1);
        QVERIFY2(timer.elapsed() < 3000 * ZevTest::kSanitizerSlowdown, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        QCOMPARE(viewer->HelpView()->toPlainText().count(QStringLiteral("BAND")), body.count(QStringLiteral("band")));
    }

    // Characters that mean something in HTML or in a pattern are marked
    // as the text they are.
    void termWithSpecialCharacters()
    {
        HelpBook::writeFile(m_folder, QStringLiteral("tail.htm"),
                            "<html><body><p>say \"hi\" for $1 (or 2.5)</p></body></html>");
        engine->Run(QString());
        takeOpenViewer();
        viewer->TabSelected(2);
        search(QStringLiteral("\"hi\""));
        QCOMPARE(rowTitles(viewer->SearchList()), QStringList{"Tail"});
        choose(QStringLiteral("Tail"));
        QCOMPARE(viewer->HelpView()->toPlainText().trimmed(), QStringLiteral("say \"HI\" for $1 (or 2.5)"));
        search(QStringLiteral("$1 (or 2.5"));
        choose(QStringLiteral("Tail"));
        QCOMPARE(viewer->HelpView()->toPlainText().trimmed(), QStringLiteral("say \"hi\" for $1 (OR 2.5)"));
        HelpBook::writeFile(m_folder, QStringLiteral("tail.htm"),
                            HelpBook::page(QStringLiteral("Tail"),
                                           QStringLiteral("The last page; its <b>bold</b> word is Standby.")));
    }

    // A page opened from the search shows what it shows from the Contents,
    // with every hit of the term in capitals on the highlight and nothing
    // else changed: entities, attributes, style blocks and the title stay
    // whole, and a term is found where the page writes it with entities.
    void marksAsTheViewShowsThem_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("hits");
        const QString page = QStringLiteral(
            "<html><head><title>Marks gt</title><style>p > b { color: #800 }</style></head><body>\n"
            "<h1>Marks</h1><p>Tick <b>View &gt; Trace</b> and press &quot;Find&quot;; AT&amp;T &copy; 2024.</p>\n"
            "<p><img src=\"images/meter.png\" alt=\"port <1> gt\" width=\"24\" height=\"24\"> if x &gt; y, "
            "port 1 &amp; 2</p>\n</body></html>\n");
        QTest::newRow("gt") << page << "gt" << 0;
        QTest::newRow("quot") << page << "quot" << 0;
        QTest::newRow("amp") << page << "amp" << 0;
        QTest::newRow("copy") << page << "copy" << 0;
        QTest::newRow("color in the style") << page << "color" << 0;
        QTest::newRow("attribute text") << page << "port" << 1;
        QTest::newRow("greater-than as shown") << page << "View > Trace" << 1;
        QTest::newRow("x > y as shown") << page << "x > y" << 1;
        QTest::newRow("ampersand as shown") << page << "AT&T" << 1;
        QTest::newRow("quotes as shown") << page << "\"Find\"" << 1;
    }

    void marksAsTheViewShowsThem()
    {
        QFETCH(QString, html);
        QFETCH(QString, term);
        QFETCH(int, hits);
        HelpBook::writeFile(m_folder, QStringLiteral("marks.htm"), html.toUtf8());
        engine->Run(QString());
        takeOpenViewer();
        compareMarked(file(QStringLiteral("marks.htm")), term, hits);
    }

    // The same with the shipped pages: every page with the words whose
    // entities it writes, and the entities' text as shown.
    void shippedPagesMarkedAsShown_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("hits");
        const QStringList pages = QDir(ViewerTestKit::helpFolder())
                                      .entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
        for (const QString &page : pages) {
            for (const char *term : {"gt", "quot", "amp", "copy"})
                QTest::newRow(qPrintable(page + QLatin1Char(' ') + QLatin1String(term))) << page << term << -1;
        }
        QTest::newRow("ZEVUtility.htm View > Trace") << "ZEVUtility.htm" << "View > Trace" << -1;
        QTest::newRow("troubleshooting.htm View > Trace") << "troubleshooting.htm" << "View > Trace" << -1;
        QTest::newRow("search.htm quoted") << "search.htm" << "\"Sorry, No Matches Were Found.\"" << -1;
    }

    void shippedPagesMarkedAsShown()
    {
        QFETCH(QString, page);
        QFETCH(QString, term);
        QFETCH(int, hits);
        VorUravEngine shipped(ViewerTestKit::helpFolder(), QPoint(0, 0));
        shipped.Run(QString());
        takeOpenViewer();
        compareMarked(QDir(ViewerTestKit::helpFolder()).filePath(page), term, hits);
    }

    // A contents file that could not be read is reported once by a search:
    // no beep or "no matches" on top of it.
    void searchWithoutContentsReportsOnce_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("report");
        QTest::newRow("missing") << "" << "VorUrav cannot read the uhtoc.xml file. Please make sure that it is "
                                          "located in the help folder and that it is compatible with VorUrav.";
        QTest::newRow("not XML") << "<helpbook>" << "VorUrav cannot read the uhtoc.xml file. Please make sure that "
                                                    "it is a valid XML file that is compatible with VorUrav's TOC "
                                                    "format.";
    }

    void searchWithoutContentsReportsOnce()
    {
        QFETCH(QString, contents);
        QFETCH(QString, report);
        QTemporaryDir dir;
        HelpBook::write(dir.path());
        QFile::remove(dir.filePath(QStringLiteral("uhtoc.xml")));
        if (!contents.isEmpty())
            HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"), contents.toUtf8());
        viewer = ViewerTestKit::makeViewer(dir.path());
        viewer->show();
        QVERIFY(!viewer->tocxml.load(dir.path()));
        viewer->TabSelected(2);
        search(QStringLiteral("Hello"));
        QCOMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
        QCOMPARE(prompts->shown.last().explanation, report);
        QCOMPARE(prompts->count("beep"), 1);
        QCOMPARE(viewer->StatusLabel()->text(), QString());
        QCOMPARE(viewer->SearchList()->ListCount(), 0);
    }

    // ------------------------------------------------------------ engine

    // The engine's request to open help on a search: the Search pane with
    // its rows, and the first hit opened by its kind.
    void openSearch_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("desktop");
        const QString none = QStringLiteral("Sorry, No Matches Were Found.");
        QTest::newRow("a page") << "gauge" << QStringList{"Install"} << "install.htm" << "" << "";
        QTest::newRow("no matches") << "zyzzyva" << QStringList() << "home.htm" << none << "";
        QTest::newRow("no term") << " " << QStringList() << "home.htm" << none << "";
        QTest::newRow("an address") << "online" << QStringList{"Web site"} << "home.htm" << ""
                                    << "http://example.com/zev";
        QTest::newRow("a script") << "runs a script" << QStringList{"Script"} << "home.htm" << "" << "";
        QTest::newRow("an anchor") << "Anchor" << QStringList{"Anchor"} << "home.htm" << "" << "";
        QTest::newRow("a missing page") << "Missing" << QStringList{"Missing"} << "home.htm" << "" << "";
    }

    void openSearch()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, rows);
        QFETCH(QString, shown);
        QFETCH(QString, status);
        QFETCH(QString, desktop);
        engine->Run(VorUravEngine::SearchTerm{term});
        takeOpenViewer();
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 2);
        QCOMPARE(rowTitles(viewer->SearchList()), rows);
        QCOMPARE(viewer->SearchList()->ListIndex(), -1);
        QCOMPARE(viewer->HelpView()->currentFile(), file(shown));
        QCOMPARE(viewer->StatusLabel()->text(), status);
        QCOMPARE(prompts->count("beep"), status.isEmpty() ? 0 : 1);
        QCOMPARE(prompts->count("message"), 0);
        QCOMPARE(prompts->count("desktop"), desktop.isEmpty() ? 0 : 1);
        if (!desktop.isEmpty())
            QCOMPARE(prompts->shown.last().text, desktop);
        QCOMPARE(viewer->SearchField()->text(), term.trimmed().isEmpty() ? QString() : term);
        // The page it opens on is in the history without making Back available.
        QCOMPARE(viewer->history().count(), 2);
        QCOMPARE(viewer->history().file(0), file(shown));
        QVERIFY(!viewer->IsBackHistory());
        QCOMPARE(viewer->HelpList()->Text(), viewer->history().title(0));
        if (shown == QLatin1String("install.htm"))
            QVERIFY(viewer->HelpView()->toPlainText().contains(QStringLiteral("GAUGE")));
    }

    // ------------------------------------------------------------ shipped

    // Searching the shipped help for a word of one of its pages lists that
    // page, and opening the hit shows the word highlighted.
    void shippedHelp()
    {
        VorUravEngine shipped(ViewerTestKit::helpFolder(), QPoint(0, 0));
        shipped.Run(QString());
        takeOpenViewer();
        viewer->TabSelected(2);
        search(QStringLiteral("dialout"));
        const QStringList found = rowTitles(viewer->SearchList());
        QVERIFY2(found.contains(QStringLiteral("Port")) && found.contains(QStringLiteral("Troubleshooting")),
                 qPrintable(found.join(QLatin1String(", "))));
        choose(QStringLiteral("Port"));
        QCOMPARE(QFileInfo(viewer->HelpView()->currentFile()).fileName(), QStringLiteral("port.htm"));
        QVERIFY(viewer->HelpView()->toPlainText().contains(QStringLiteral("DIALOUT")));
        QVERIFY(viewer->HelpView()->toHtml().contains(QStringLiteral("background-color:#ffff66")));
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Port"));
        QVERIFY(prompts->shown.isEmpty());
    }
};

ZEV_TEST_MAIN(TestViewerSearch)
#include "tst_viewersearch.moc"
