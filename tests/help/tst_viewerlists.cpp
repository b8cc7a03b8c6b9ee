// The help window with its real contents, index and history: the Contents
// row of the page shown however it was reached, expand all and collapse
// all, what a row of each list opens, the walk through the history, the
// Index type-ahead, and contents and index files that cannot be used.
#include "zevtest.h"

#include "help/contentslists.h"
#include "help/helppageview.h"
#include "help/paintcanvas.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "helpbook.h"
#include "viewertestkit.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

using ViewerTestKit::sendMouse;

using ViewerTestKit::rowTitles;

namespace {

// The help book's index: every kind of source, a comment and an element
// that is no topic, and rows enough below for the list to scroll. (No raw
// string: moc reads the apostrophes in one as character literals.)
const QByteArray kIndex =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<helpindex>\n"
    "  <topic name=\"Amps\" source=\"amps%26volts.htm\"/>\n"
    "  <topic name=\"Anchor\" source=\"#top\"/>\n"
    "  <topic name=\"Bottom\" source=\"sub/it's%20here.htm\"/>\n"
    "  <!-- not a row -->\n"
    "  <topic name=\"Mail\" source=\"MAILTO:ops@example.org\"/>\n"
    "  <topic name=\"Missing\" source=\"missing.htm\"/>\n"
    "  <note name=\"Not a topic\" source=\"home.htm\"/>\n"
    "  <topic name=\"Outside\" source=\"../outside.htm\"/>\n"
    "  <topic name=\"Script\" source=\"UHScript:Say%20'hi'\"/>\n"
    "  <topic name=\"Shared\" source=\"shared.htm\"/>\n"
    "  <topic name=\"Spaced web\" source=\"http://example.com/a b\"/>\n"
    "  <topic name=\"Two words\" source=\"two%20words.htm\"/>\n"
    "  <topic name=\"Welcome\" source=\"home.htm\"/>\n"
    "  <topic name=\"Zz 1\" source=\"home.htm\"/><topic name=\"Zz 2\" source=\"home.htm\"/>\n"
    "  <topic name=\"Zz 3\" source=\"home.htm\"/><topic name=\"Zz 4\" source=\"home.htm\"/>\n"
    "  <topic name=\"Zz 5\" source=\"home.htm\"/><topic name=\"Zz 6\" source=\"home.htm\"/>\n"
    "  <topic name=\"Zz 7\" source=\"home.htm\"/><topic name=\"Zz 8\" source=\"home.htm\"/>\n"
    "</helpindex>\n";

// The Contents list with every chapter expanded.
const QStringList kAllRows = {"Welcome", "Getting Started", "Install", "Deeper", "Deepest", "Bottom", "Shared",
                              "Reference", "Shared again", "Two words", "Amps & volts", "In/Out", "Capital",
                              "Web site", "Anchor", "Script", "Outside", "Missing", "Empty", "Tail"};

// Finds a row by searching the titles the kit reads from the list; QStringList::indexOf gives -1
// when no row has that title, which clickContentsRow checks before it clicks.
int rowTitled(const HelpListBox *list, const QString &title)
{
    // indexOf returns a qsizetype, so the result is narrowed to int to match the row numbers the
    // list methods take.
    return int(rowTitles(list).indexOf(title));
}

// The selected row as its title and element path.
QString selectedRow(const HelpListBox *list)
{
    // ListIndex is below zero when no row is selected, and "none" then stands for that case, as
    // the rowSelected data expects for a page the contents do not list.
    const int r = list->ListIndex();
    // Column 1 holds the element path, such as "helpbook/chapter[2]/page[2]", so the checks also
    // say where in the tree the selected row sits.
    return r < 0 ? QStringLiteral("none") : list->List(r) + QLatin1Char(' ') + list->Cell(r, 1);
}

// Sends only a left-button press at (3, 3) with no release; the tests rely on each button acting
// on the press alone.
void press(PaintCanvas *button)
{
    sendMouse(button, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
}

} // namespace

// Runs each test on a fresh viewer over the help book written once into a temporary folder; init
// opens the home page and waits for it, so every test starts with one completed load and Welcome
// as the newest history entry.
class TestViewerLists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // The help folder returned by writeBesideOutsidePage; the ../outside.htm source of the Outside
    // rows points out of it.
    QString m_folder;
    // QPointer turns null once the viewer is deleted, so a second cleanup in the same test finds
    // nothing left to close.
    QPointer<VorUravViewer> viewer;
    // Records each prompt, beep and desktop open the viewer asks for; it is made anew for each
    // test, so shown starts empty.
    std::unique_ptr<ScriptedPrompts> prompts;
    // Counts DocumentComplete from the page view; settle measures against this count, so the spy
    // must exist before the first load that a test waits for.
    std::unique_ptr<QSignalSpy> completes;

    // Joins the name to the help folder with QDir::filePath, which does not check that the file
    // exists.
    QString file(const QString &relative) const { return QDir(m_folder).filePath(relative); }

    // Waits for the page view to finish n more loads.
    void settle(int more = 1)
    {
        // Counts from what has completed so far: with 1 load completed, settle(2) waits for 3.
        const int want = int(completes->count()) + more;
        // QTRY_COMPARE keeps the event loop running until the count matches or its timeout passes,
        // and a timeout fails the test.
        QTRY_COMPARE(int(completes->count()), want);
    }

    // Loads a file from the help folder and waits for that load to complete, so the next step
    // starts on the new page.
    void load(const QString &relative)
    {
        // A first flag of true records the page in the history; tst_viewerpage loads with it false
        // and its history stays at one entry. The third flag false and the empty text ask for no
        // search highlight.
        viewer->LoadHelpFile(file(relative), true, false, QString());
        settle();
    }

    // Follows a link as the page would: the text is passed just as a page writes it, so the viewer
    // itself handles %20, the anchor and a relative path.
    void follow(const QString &link)
    {
        // Emits the view's anchorClicked signal directly, instead of clicking inside the rendered
        // page.
        emit viewer->HelpView()->anchorClicked(QUrl(link));
        // Waits for exactly one completion, so only links that load a page can be followed this
        // way.
        settle();
    }

    // A click on a Contents row, as the user makes it.
    void clickContentsRow(const QString &title)
    {
        // A row can be clicked only while it is in the list, so a row inside a chapter needs its
        // chapter expanded first.
        HelpListBox *list = viewer->HelpList();
        const int r = rowTitled(list, title);
        // Fails with the title in the message when no row has that title.
        QVERIFY2(r >= 0, qPrintable(title));
        // Scrolls the row into view first: kAllRows has twenty rows, and a row below the viewport
        // would have no point there to click.
        list->scrollToItem(list->itemAtRow(r));
        // A real mouse click on the row's centre, so the list's own click handling decides what
        // the row opens.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->itemAtRow(r)).center());
    }

    // A press on the history button builds the menu, and UHistoryMenu hands it back to the caller,
    // who triggers an entry and closes the menu.
    QMenu *showHistoryMenu()
    {
        press(viewer->BtnHistory());
        return viewer->UHistoryMenu();
    }

    // History titles, newest first, as historyWalk compares them.
    QStringList historyTitles() const
    {
        QStringList out;
        // Stops one short of count. The history holds one entry more than the pages shown: in
        // tst_viewerpage, count is 1 before any page and 2 after the home page, and that extra
        // last entry is left out here.
        for (int i = 0; i < viewer->history().count() - 1; ++i)
            out.append(viewer->history().title(i));
        return out;
    }

    // Joins HistoryNum, IsBackHistory and IsNextHistory with spaces, with the bools printed as 1
    // or 0; for example "0 1 0" means the newest entry is current and only Back can be used.
    QString state() const
    {
        return QStringLiteral("%1 %2 %3").arg(viewer->HistoryNum()).arg(viewer->IsBackHistory()).arg(
            viewer->IsNextHistory());
    }

private slots:
    void initTestCase()
    {
        // Every later path is built inside m_root, so the whole run stops here if the folder could
        // not be made.
        QVERIFY(m_root.isValid());
        m_folder = HelpBook::writeBesideOutsidePage(m_root.path());
        // Writes kIndex as the index file, giving the Index list its nineteen topic rows.
        HelpBook::writeFile(m_folder, QStringLiteral("uhindex.xml"), kIndex);
        // A page whose name has a blank, with a part2 anchor and a link into sub/; the link,
        // history and index tests use it.
        HelpBook::writeFile(m_folder, QStringLiteral("two words.htm"),
                            "<html><body><h1>Two words</h1><p>top</p><a name=\"part2\"></a><p>Second part</p>"
                            "<a href=\"sub/it's%20here.htm\">down</a></body></html>");
        // Its name has an apostrophe and a blank, which index sources and links write as ' and
        // %20. Its ../linked.htm link leads to a page that no contents row names.
        HelpBook::writeFile(m_folder, QStringLiteral("sub/it's here.htm"),
                            "<html><body><h1>Bottom</h1><a href=\"../linked.htm\">linked</a></body></html>");
    }

    void init()
    {
        // Made before the viewer, so prompts raised during start-up go into a fresh record.
        prompts = std::make_unique<ScriptedPrompts>();
        viewer = ViewerTestKit::makeViewer(m_folder);
        // Set before OpenPage(QString()), which shows the home page when it is given no page.
        viewer->HomePage = file(QStringLiteral("home.htm"));
        viewer->CustomizeHelp();
        // A start error leaves no usable lists, so no test can go on.
        QVERIFY(!viewer->StartError);
        viewer->show();
        // Waits until the window is on screen, so the mouse events and row rectangles used by
        // clickContentsRow are real.
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // The spy is made after CustomizeHelp, so counting starts with the loads that OpenPage
        // begins.
        completes = std::make_unique<QSignalSpy>(viewer->HelpView(), &HelpPageView::DocumentComplete);
        // The empty page opens the home page. After settle, every test starts with Welcome shown
        // and a completion count of 1, which typeAhead checks.
        viewer->OpenPage(QString());
        settle();
    }

    void cleanup()
    {
        // The spy is dropped before the viewer is deleted, so it counts nothing during teardown.
        completes.reset();
        // The viewer may already be gone: unusableFiles calls cleanup itself, and QtTest then
        // calls cleanup again after that test.
        if (viewer) {
            viewer->close();
            delete viewer;
        }
        // Clears the global engine that listsOpenEveryKind may point at its own local engine, so
        // no later test sees it.
        VorUravGlobals::setVorUrav(nullptr);
        prompts.reset();
    }

    // ------------------------------------------------------------ lists

    void listsAsRead()
    {
        // At start only the top-level rows are shown, because every chapter is closed.
        QCOMPARE(rowTitles(viewer->HelpList()), (QStringList{"Welcome", "Getting Started", "Reference", "Tail"}));
        QCOMPARE(selectedRow(viewer->HelpList()), QStringLiteral("Welcome helpbook/page[1]"));
        // Row 1, a chapter, shows the closed picture, while row 0, a page, shows the page picture.
        QCOMPARE(viewer->HelpList()->RowPicture(1), viewer->IconCategory);
        QCOMPARE(viewer->HelpList()->RowPicture(0), viewer->IconPage);
        // Column 3 holds the source as written in the contents.
        QCOMPARE(viewer->HelpList()->Cell(3, 3), QStringLiteral("tail.htm"));
        HelpListBox *index = viewer->IndexList();
        // Nineteen topics: the comment and the note element become no rows.
        QCOMPARE(index->ListCount(), 19);
        QCOMPARE(index->List(3), QStringLiteral("Mail"));
        // The path counts topic elements only, so Mail, the fourth topic, is topic[4] even though
        // a comment comes before it.
        QCOMPARE(index->Cell(3, 1), QStringLiteral("helpindex/topic[4]"));
        QCOMPARE(index->Cell(3, 2), QStringLiteral("topic"));
        // The source keeps its capitals as written.
        QCOMPARE(index->Cell(3, 3), QStringLiteral("MAILTO:ops@example.org"));
        // The home page's history entry carries the title of its contents row.
        QCOMPARE(viewer->history().title(0), QStringLiteral("Welcome"));
        QVERIFY(prompts->shown.isEmpty());
    }

    // The row of the page shown, however the page was reached; only the
    // chapters on its way are open.
    void rowSelected_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("rows");
        // Bottom sits three chapters deep: inside Deepest, inside Deeper, inside Getting Started.
        const QString bottom = QStringLiteral("Bottom helpbook/chapter[1]/chapter[1]/chapter[1]/page[1]");
        const QString twoWords = QStringLiteral("Two words helpbook/chapter[2]/page[2]");
        // 20 rows, because Expand all was pressed before the click and stays in effect.
        QTest::newRow("contents row") << "contents" << "Bottom" << "sub/it's here.htm" << bottom << 20;
        // 9 rows: Welcome, Getting Started, Install, Deeper, Deepest, Bottom, Shared, Reference
        // and Tail, as only the three chapters above Bottom open.
        QTest::newRow("index, blank as %20, apostrophe") << "index" << "Bottom" << "sub/it's here.htm" << bottom << 9;
        // 15 rows: the four top-level rows plus the eleven rows of Reference.
        QTest::newRow("index, ampersand as %26")
            << "index" << "Amps" << "amps&volts.htm" << "Amps & volts helpbook/chapter[2]/page[3]" << 15;
        // shared.htm is also Shared again under Reference. The first row in contents order wins,
        // and Deepest stays closed, which gives 8 rows.
        QTest::newRow("index, page in two chapters: the first")
            << "index" << "Shared" << "shared.htm" << "Shared helpbook/chapter[1]/chapter[1]/page[1]" << 8;
        // The anchor is dropped when the row is looked up, and the shown file name is decoded.
        QTest::newRow("link with %20 and an anchor")
            << "link" << "two%20words.htm#part2" << "two words.htm" << twoWords << 15;
        QTest::newRow("link to a path with an apostrophe")
            << "link" << "sub/it's%20here.htm" << "sub/it's here.htm" << bottom << 9;
        // A page that no row names selects nothing and leaves the four top-level rows.
        QTest::newRow("link to an unlisted page") << "link" << "linked.htm" << "linked.htm" << "none" << 4;
        // Bottom is picked from the history menu after tail.htm has been loaded on top of it.
        QTest::newRow("history menu") << "history" << "sub/it's here.htm" << "sub/it's here.htm" << bottom << 9;
        // Back from tail.htm returns to two words.htm and selects its row again.
        QTest::newRow("back") << "back" << "two words.htm" << "two words.htm" << twoWords << 15;
        QTest::newRow("opened on the page") << "open" << "sub/it's here.htm" << "sub/it's here.htm" << bottom << 9;
    }

    void rowSelected()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        QFETCH(QString, row);
        QFETCH(int, rows);
        if (how == QLatin1String("contents")) {
            // Expand all comes first, so the target row exists to be clicked.
            press(viewer->BtnExpand());
            clickContentsRow(target);
            settle();
        } else if (how == QLatin1String("index")) {
            // Setting the Index selection is enough to open the topic.
            viewer->IndexList()->setListIndex(rowTitled(viewer->IndexList(), target));
            settle();
        } else if (how == QLatin1String("link")) {
            follow(target);
        } else if (how == QLatin1String("history")) {
            // Bottom then tail.htm, so the menu lists tail.htm first and Bottom second.
            load(target);
            load(QStringLiteral("tail.htm"));
            QMenu *menu = showHistoryMenu();
            QVERIFY(menu);
            const QList<QAction *> entries = menu->actions();
            // Entry 0 is tail.htm, the newest page.
            QCOMPARE(entries.at(1)->text(), QStringLiteral("Bottom"));
            entries.at(1)->trigger();
            menu->close();
            settle();
        } else if (how == QLatin1String("back")) {
            load(target);
            load(QStringLiteral("tail.htm"));
            press(viewer->BtnBack());
            settle();
        } else {
            // OpenPage with a path opens that page directly instead of the home page.
            viewer->OpenPage(file(target));
            settle();
        }
        // currentFile is the decoded path, whichever encoding the route to it used.
        QCOMPARE(viewer->HelpView()->currentFile(), file(shown));
        QCOMPARE(selectedRow(viewer->HelpList()), row);
        // The row count shows that only the chapters on the way to the row were opened, or all of
        // them after Expand all.
        QCOMPARE(viewer->HelpList()->ListCount(), rows);
        QVERIFY(prompts->shown.isEmpty());
    }

    // Expand all opens nested chapters in one pass; collapse all closes
    // them; other panes leave the list alone.
    void expandAllAndCollapseAll()
    {
        HelpListBox *list = viewer->HelpList();
        // One press opens every chapter at all depths.
        press(viewer->BtnExpand());
        QCOMPARE(rowTitles(list), kAllRows);
        // Each chapter, nested or not, is expanded and shows the open picture.
        for (const char *chapter : {"Getting Started", "Deeper", "Deepest", "Reference"}) {
            const int r = rowTitled(list, QString::fromLatin1(chapter));
            QVERIFY(list->Expanded(r));
            QCOMPARE(list->RowPicture(r), viewer->IconCategoryOpen);
        }
        QCOMPARE(list->Cell(rowTitled(list, "Bottom"), 1),
                 QStringLiteral("helpbook/chapter[1]/chapter[1]/chapter[1]/page[1]"));
        QCOMPARE(list->Cell(rowTitled(list, "Bottom"), 3), QStringLiteral("sub/it's here.htm"));
        QCOMPARE(list->Cell(rowTitled(list, "Capital"), 1), QStringLiteral("helpbook/chapter[2]/page[5]"));
        // Empty is a chapter with no rows of its own and still shows the open picture.
        QCOMPARE(list->RowPicture(rowTitled(list, "Empty")), viewer->IconCategoryOpen);

        // Collapse all closes nested chapters too and leaves the top level only.
        press(viewer->BtnCollapse());
        QCOMPARE(rowTitles(list), (QStringList{"Welcome", "Getting Started", "Reference", "Tail"}));
        QCOMPARE(list->RowPicture(1), viewer->IconCategory);
        QCOMPARE(list->RowPicture(2), viewer->IconCategory);

        // A chapter opened by hand shows its own rows, collapsed.
        list->setExpanded(1, true);
        // Opening row 1, Getting Started, adds only its two direct rows.
        QCOMPARE(rowTitles(list), (QStringList{"Welcome", "Getting Started", "Install", "Deeper", "Reference", "Tail"}));
        QCOMPARE(viewer->RowsAdded, 2);
        // Row 3 is Deeper, which stays closed inside the chapter that was opened.
        QVERIFY(!list->Expanded(3));

        // Pane 1 is the Index. With it selected, Expand all leaves the Contents list at its six
        // rows.
        viewer->TabSelected(1);
        // Calls the button's mouse-down handler directly instead of sending a press.
        viewer->BtnExpand()->onMouseDown();
        QCOMPARE(list->ListCount(), 6);
        QVERIFY(prompts->shown.isEmpty());
    }

    // A chapter row without an element expands with the open picture and
    // no rows; a tag that is no element is reported, one without a tag not.
    void chapterRowWithoutAnElement()
    {
        HelpListBox *list = viewer->HelpList();
        // AddFolder appends a row and LastIndex gives its number. Column 2 marks the row as a
        // chapter, and column 1 gets no element tag.
        list->AddFolder(QStringLiteral("Bare"));
        const int bare = list->LastIndex();
        list->setCell(bare, 2, QStringLiteral("chapter"));
        list->AddFolder(QStringLiteral("Odd"));
        const int odd = list->LastIndex();
        list->setCell(odd, 2, QStringLiteral("chapter"));
        // Column 1 is tagged with text that is no element.
        list->setCellTag(odd, 1, QStringLiteral("not an element"));
        const int rows = list->ListCount();

        // The bare row expands quietly, with no prompt.
        list->setExpanded(bare, true);
        QVERIFY(list->Expanded(bare));
        QCOMPARE(list->RowPicture(bare), viewer->IconCategoryOpen);
        QVERIFY(prompts->shown.isEmpty());
        list->setExpanded(odd, true);
        QVERIFY(list->Expanded(odd));
        QCOMPARE(list->RowPicture(odd), viewer->IconCategoryOpen);
        // Neither row gained any rows.
        QCOMPARE(list->ListCount(), rows);
        // Only one message appears: the bare row reported nothing and the odd row reported once.
        QCOMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
        QCOMPARE(prompts->shown.last().explanation, QString(ContentsLists::kExpandRowError));
    }

    // What a row of the Contents or Index list opens, by its source.
    void listsOpenEveryKind_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withEngine");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("contents page") << 0 << "Install" << true << "page install.htm";
        QTest::newRow("contents page, blank as %20") << 0 << "Two words" << true << "page two words.htm";
        QTest::newRow("contents page, capital Page") << 0 << "Capital" << true << "page capital.htm";
        // A chapter row only expands, so no page loads.
        QTest::newRow("contents chapter") << 0 << "Deeper" << true << "nothing";
        // A web address goes to the desktop opener, not to the view.
        QTest::newRow("contents web address") << 0 << "Web site" << true << "desktop http://example.com/zev";
        // An anchor alone loads nothing.
        QTest::newRow("contents anchor") << 0 << "Anchor" << true << "nothing";
        // With an engine set, the script goes to it, and nothing is shown or reported.
        QTest::newRow("contents script") << 0 << "Script" << true << "nothing";
        // Without an engine, the script row is reported with kRequestedFileError.
        QTest::newRow("contents script, no engine") << 0 << "Script" << false << "error";
        // A source that leaves the help folder is neither opened nor reported.
        QTest::newRow("contents, leaves the folder") << 0 << "Outside" << true << "nothing";
        QTest::newRow("contents, missing file") << 0 << "Missing" << true << "nothing";
        QTest::newRow("index page, apostrophe") << 1 << "Bottom" << true << "page sub/it's here.htm";
        QTest::newRow("index page, ampersand") << 1 << "Amps" << true << "page amps&volts.htm";
        QTest::newRow("index mail address") << 1 << "Mail" << true << "desktop MAILTO:ops@example.org";
        // An Index address with a raw blank is dropped without a prompt.
        QTest::newRow("index address with a blank") << 1 << "Spaced web" << true << "nothing";
        QTest::newRow("index anchor") << 1 << "Anchor" << true << "nothing";
        QTest::newRow("index script") << 1 << "Script" << true << "nothing";
        QTest::newRow("index, leaves the folder") << 1 << "Outside" << true << "nothing";
        QTest::newRow("index, missing file") << 1 << "Missing" << true << "nothing";
    }

    void listsOpenEveryKind()
    {
        QFETCH(int, pane);
        QFETCH(QString, title);
        QFETCH(bool, withEngine);
        QFETCH(QString, outcome);
        // A local engine, made global only for rows that need one; cleanup clears the global
        // afterwards.
        VorUravEngine engine(m_folder, QPoint(0, 0));
        if (withEngine)
            VorUravGlobals::setVorUrav(&engine);
        // Taken before the click, so the cases that load nothing can check that nothing changed.
        const QString before = viewer->HelpView()->currentFile();
        const int entries = viewer->history().count();
        // Pane 0 is Contents and pane 1 is Index.
        viewer->TabSelected(pane);
        if (pane == 0) {
            press(viewer->BtnExpand());
            clickContentsRow(title);
        } else {
            viewer->IndexList()->setListIndex(rowTitled(viewer->IndexList(), title));
        }

        if (outcome.startsWith(QLatin1String("page "))) {
            settle();
            QCOMPARE(viewer->HelpView()->currentFile(), file(outcome.mid(5)));
            QCOMPARE(viewer->history().count(), entries + 1);
            QCOMPARE(viewer->history().file(0), file(outcome.mid(5)));
            QVERIFY(viewer->IsBackHistory());
            QVERIFY(prompts->shown.isEmpty());
            if (pane == 1)
                QCOMPARE(viewer->HelpList()->Text(), title == QLatin1String("Amps") ? "Amps & volts" : title);
            return;
        }
        // These cases have no completion to wait for, so a short wait lets any late load or prompt
        // appear before the checks.
        QTest::qWait(20);
        QCOMPARE(viewer->HelpView()->currentFile(), before);
        QCOMPARE(viewer->history().count(), entries);
        if (outcome.startsWith(QLatin1String("desktop "))) {
            QCOMPARE(prompts->count("desktop"), 1);
            // The desktop receives the source as a URL string.
            QCOMPARE(prompts->shown.last().text, QUrl(outcome.mid(8)).toString());
        } else if (outcome == QLatin1String("error")) {
            QCOMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
            QCOMPARE(prompts->shown.last().explanation, QString(ContentsLists::kRequestedFileError));
        } else {
            QVERIFY(prompts->shown.isEmpty());
        }
    }

    // ------------------------------------------------------------ history

    void historyWalk()
    {
        press(viewer->BtnExpand());
        // Install is reached by a Contents click.
        clickContentsRow(QStringLiteral("Install"));
        settle();
        viewer->TabSelected(1);
        // Two words is reached through the Index.
        viewer->IndexList()->setListIndex(rowTitled(viewer->IndexList(), "Two words"));
        settle();
        follow(QStringLiteral("sub/it's%20here.htm"));
        // ../linked.htm is relative to sub/, so it names linked.htm in the help folder.
        follow(QStringLiteral("../linked.htm"));
        // Pages the contents name carry their names; others their file names.
        QCOMPARE(historyTitles(), (QStringList{"linked.htm", "Bottom", "Two words", "Install", "Welcome"}));
        // 0 1 0: the newest entry is current and only Back is possible.
        QCOMPARE(state(), QStringLiteral("0 1 0"));

        press(viewer->BtnBack());
        settle();
        // Back moves one entry older to HistoryNum 1, which makes Next possible.
        QCOMPARE(state(), QStringLiteral("1 1 1"));
        QCOMPARE(viewer->HelpView()->currentFile(), file("sub/it's here.htm"));
        // Each history step selects the page's Contents row again.
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Bottom"));
        press(viewer->BtnBack());
        settle();
        QCOMPARE(state(), QStringLiteral("2 1 1"));
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Two words"));
        press(viewer->BtnNext());
        settle();
        // Next returns to entry 1.
        QCOMPARE(state(), QStringLiteral("1 1 1"));
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Bottom"));

        // Home goes in at the current place; the pages ahead stay ahead.
        press(viewer->BtnHome());
        // Before Home the list was linked.htm, Bottom, Two words, Install and Welcome, with
        // HistoryNum 1 on Bottom. Home puts Welcome in at 1, moving Bottom and the older entries
        // up, so HistoryNum 1 now points at Welcome.
        settle();
        QCOMPARE(historyTitles(),
                 (QStringList{"linked.htm", "Welcome", "Bottom", "Two words", "Install", "Welcome"}));
        QCOMPARE(state(), QStringLiteral("1 1 1"));
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Welcome"));

        QMenu *menu = showHistoryMenu();
        QVERIFY(menu);
        QStringList texts;
        QList<bool> checks;
        for (QAction *entry : menu->actions()) {
            texts.append(entry->text());
            checks.append(entry->isChecked());
        }
        QCOMPARE(texts, (QStringList{"linked.htm", "Welcome", "Bottom", "Two words", "Install", "Welcome"}));
        // Only the current entry, index 1, is checked.
        QCOMPARE(checks, (QList<bool>{false, true, false, false, false, false}));
        // Entry 4 is Install. Picking it inserts Install at the current place, as Home did, so the
        // list grows to seven.
        menu->actions().at(4)->trigger();
        menu->close();
        settle();
        QCOMPARE(viewer->HelpView()->currentFile(), file("install.htm"));
        QCOMPARE(viewer->HelpList()->Text(), QStringLiteral("Install"));
        QCOMPARE(historyTitles(),
                 (QStringList{"linked.htm", "Install", "Welcome", "Bottom", "Two words", "Install", "Welcome"}));
        QVERIFY(prompts->shown.isEmpty());
    }

    // The menu lists the fifteen newest pages, newest first.
    void historyMenuBound()
    {
        // Twenty loads cycle through five pages, four times each.
        const QStringList pages = {"install.htm", "shared.htm", "tail.htm", "capital.htm", "inout.htm"};
        for (int i = 0; i < 20; ++i)
            load(pages.at(i % pages.size()));
        QMenu *menu = showHistoryMenu();
        QVERIFY(menu);
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 15);
        // The last load, i = 19, is inout.htm (19 % 5 = 4), shown under its contents title In/Out.
        QCOMPARE(entries.first()->text(), QStringLiteral("In/Out"));
        // Listed as a "Page" element, which names no page of the contents.
        QCOMPARE(entries.at(1)->text(), QStringLiteral("capital.htm"));
        // The newest entry is current, so it is checked.
        QVERIFY(entries.first()->isChecked());
        menu->close();
    }

    // ------------------------------------------------------------ index

    // Each text scrolls to the first title that starts with it; nothing is
    // selected or opened.
    void typeAhead()
    {
        viewer->TabSelected(1);
        // A 16-pixel font in a window 200 pixels high leaves the list short enough to scroll;
        // processEvents applies the font and size before the first check.
        viewer->SetFontSize(16);
        viewer->resize(400, 200);
        QCoreApplication::processEvents();
        const struct
        {
            const char *typed;
            int top;
        } steps[] = {{"s", 6}, {"sh", 7}, {"SP", 8}, {"spx", 8}, {"an", 1}, {"tw", 9}, {"", 0}, {"zz 3", 13}};
        for (const auto &step : steps) {
            viewer->IndexField()->setText(QString::fromLatin1(step.typed));
            QCOMPARE(viewer->IndexList()->ScrollPosition(), step.top);
        }
        // Typing never selects a row.
        QCOMPARE(viewer->IndexList()->ListIndex(), -1);
        // Only init's load completed, so nothing was opened.
        QCOMPARE(completes->count(), 1);
    }

    // ------------------------------------------------------------ files

    // A contents or index file that cannot be used is reported once, and
    // no help window opens.
    void unusableFiles_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("reports");
        const QString tocInvalid = QStringLiteral("VorUrav cannot read the uhtoc.xml file. Please make sure that it is "
                                                  "a valid XML file that is compatible with VorUrav's TOC format.");
        const QString tocMissing = QStringLiteral("VorUrav cannot read the uhtoc.xml file. Please make sure that it is "
                                                  "located in the help folder and that it is compatible with VorUrav.");
        const QString indexInvalid = QStringLiteral("VorUrav cannot read the uhindex.xml file. Please make sure that "
                                                    "it is a valid XML file that is compatible with VorUrav's Index "
                                                    "format.");
        const QString indexMissing = QStringLiteral("VorUrav cannot read the uhindex.xml file. Please make sure that "
                                                    "it is located in the help folder and that it is compatible with "
                                                    "VorUrav.");
        // An empty contents file counts as invalid XML, not as a missing one.
        QTest::newRow("empty contents") << "" << "keep" << QStringList{tocInvalid};
        QTest::newRow("contents cut off") << "<helpbook><page name=\"a\" source=\"" << "keep" << QStringList{tocInvalid};
        // &nbsp; is not defined in XML, so the file fails to parse.
        QTest::newRow("undefined entity") << "<helpbook><page name=\"&nbsp;\"/></helpbook>" << "keep"
                                          << QStringList{tocInvalid};
        // "remove" deletes the file, and "folder" puts a folder in its place; both are reported as
        // missing.
        QTest::newRow("no contents") << "remove" << "keep" << QStringList{tocMissing};
        QTest::newRow("contents is a folder") << "folder" << "keep" << QStringList{tocMissing};
        QTest::newRow("index not XML") << "keep" << "<helpindex><topic>" << QStringList{indexInvalid};
        // When both files fail, both are reported, contents first.
        QTest::newRow("neither file") << "remove" << "remove" << QStringList{tocMissing, indexMissing};
        QTest::newRow("both invalid") << "<" << "<" << QStringList{tocInvalid, indexInvalid};
    }

    void unusableFiles()
    {
        QFETCH(QString, contents);
        QFETCH(QString, index);
        QFETCH(QStringList, reports);
        // Drops init's viewer, because this test starts the engine itself.
        cleanup();
        // A fresh record, so prompts from init are not counted.
        prompts = std::make_unique<ScriptedPrompts>();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Help"));
        // A complete book is written first, and put then spoils the named files.
        HelpBook::write(folder);
        // "keep" leaves the written file as it is; any text other than "remove" or "folder"
        // becomes the file's bytes.
        auto put = [&folder](const QString &name, const QString &how) {
            const QString path = QDir(folder).filePath(name);
            if (how == QLatin1String("keep"))
                return;
            // Removed first, so both a folder and new text start from no file.
            QFile::remove(path);
            if (how == QLatin1String("folder"))
                QDir().mkpath(path);
            else if (how != QLatin1String("remove"))
                HelpBook::writeFile(folder, name, how.toUtf8());
        };
        put(QStringLiteral("uhtoc.xml"), contents);
        put(QStringLiteral("uhindex.xml"), index);

        VorUravEngine engine(folder, QPoint(0, 0));
        engine.HomePage = QStringLiteral("home.htm");
        // Run with no page starts the help; an unusable file must stop it before any viewer stays
        // open.
        engine.Run(QString());
        // Delivers pending deleteLater calls, so a viewer being torn down is gone before
        // openViewers is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(VorUravEngine::openViewers().isEmpty());
        QStringList explanations;
        // Prompts other than messages, such as beeps, are skipped here and counted below.
        for (const ScriptedPrompts::Shown &shown : std::as_const(prompts->shown)) {
            if (shown.kind == QLatin1String("message")) {
                QCOMPARE(shown.text, QStringLiteral("The Help System encounted a problem."));
                explanations.append(shown.explanation);
            }
        }
        QCOMPARE(explanations, reports);
        // One beep goes with each report.
        QCOMPARE(prompts->count("beep"), int(reports.size()));
    }
};

// Entry point that runs the private slots of TestViewerLists as tests.
ZEV_TEST_MAIN(TestViewerLists)
#include "tst_viewerlists.moc"
