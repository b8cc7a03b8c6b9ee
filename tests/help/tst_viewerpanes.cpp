// The help window's behaviour: list text sizes and fonts, the list panes
// and list buttons, the toolbar's steps through the history, Control+W,
// the bounds kept for the next window.
#include "zevtest.h"

#include "help/helppageview.h"
#include "help/paintcanvas.h"
#include "help/voruravglobals.h"
#include "viewertestkit.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

using ViewerTestKit::RecordingContents;
using ViewerTestKit::page;
using ViewerTestKit::sendMouse;

// Each slot drives the viewer and the contents recorder that ViewerTestKit::ViewerFixture
// provides, opened through open(); passing true appears to bring the recorder in, since only those
// slots inspect contents->calls.
class TestViewerPanes : public ViewerTestKit::ViewerFixture
{
    Q_OBJECT

private slots:
    // QtTest runs cleanup after every test function and after every data row, so each row opens a
    // fresh viewer instead of inheriting the font, selection or history of the one before.
    void cleanup() { closeViewer(); }

    // ------------------------------------------------------------ fonts

    void fontSizes_data()
    {
        // Sizes from 9 to 16 are kept as asked. Anything outside that range, including 0 and
        // negatives, falls back to 11, the size a new viewer starts with.
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("given");
        QTest::newRow("8") << 8 << 11;
        QTest::newRow("9") << 9 << 9;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("17") << 17 << 11;
        QTest::newRow("0") << 0 << 11;
        QTest::newRow("negative") << -4 << 11;
    }

    void fontSizes()
    {
        QFETCH(int, asked);
        QFETCH(int, given);
        open();
        viewer->SetFontSize(asked);
        // Every list, the status label and both entry fields must end on the same pixel size. The
        // casts give the braced list one element type, so it can be iterated.
        for (QWidget *w : {static_cast<QWidget *>(viewer->HelpList()), static_cast<QWidget *>(viewer->IndexList()),
                           static_cast<QWidget *>(viewer->SearchList()), static_cast<QWidget *>(viewer->StatusLabel()),
                           static_cast<QWidget *>(viewer->IndexField()), static_cast<QWidget *>(viewer->SearchField())})
            QCOMPARE(w->font().pixelSize(), given);
    }

    void smallerAndLarger()
    {
        open();
        QCOMPARE(viewer->StatusLabel()->font().pixelSize(), 11);
        // The press lands at (3,3), just inside the canvas, so the button's mouse-down handler
        // runs without a real pointer.
        auto press = [](PaintCanvas *c) { sendMouse(c, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); };
        // From the starting 11, each Smaller press takes one pixel off: 11→10, then 10→9. The
        // third press is held at the lower bound, so 9 remains.
        press(viewer->BtnSmaller());
        QCOMPARE(viewer->HelpList()->font().pixelSize(), 10);
        press(viewer->BtnSmaller());
        press(viewer->BtnSmaller());
        QCOMPARE(viewer->SearchField()->font().pixelSize(), 9);
        // From 15, Larger gives 16. A second press is held at the upper bound, so every widget
        // stays at 16.
        viewer->SetFontSize(15);
        press(viewer->BtnLarger());
        QCOMPARE(viewer->IndexList()->font().pixelSize(), 16);
        press(viewer->BtnLarger());
        QCOMPARE(viewer->StatusLabel()->font().pixelSize(), 16);
    }

    void fontNames()
    {
        open();
        // Any installed family serves. It is upper-cased so the check must pass without matching
        // the case of the name.
        const QString installed = QFontDatabase::families().value(0);
        QVERIFY(!installed.isEmpty());
        QVERIFY(VorUravViewer::FontCheck(installed.toUpper()));
        QVERIFY(!VorUravViewer::FontCheck(QStringLiteral("No Such Font 123")));
        // With both the asked name and AltFont unknown, the lists are expected to fall back to the
        // application's default family.
        viewer->AltFont = QStringLiteral("No Such Font 456");
        viewer->SetFontName(QStringLiteral("No Such Font 123"));
        QCOMPARE(viewer->HelpList()->font().family(), QApplication::font().family());
    }

    // ------------------------------------------------------------ list panes

    void listEventsReachTheContents()
    {
        open(true);
        HelpListBox *list = viewer->HelpList();
        // A "c:" prefix makes a chapter row. The prefix does not show in the title
        // (expandAndCollapseAll expects "A" for "c:A"), and the row carries the category icon.
        RecordingContents::addRow(*list, QStringLiteral("c:Pages"));
        RecordingContents::addRow(*list, QStringLiteral("Welcome"));
        // Column 1 holds the path that is passed back to ListTOCFolder when the chapter opens.
        list->setCell(0, 1, QStringLiteral("helpbook/chapter[1]"));
        // Children are keyed by the shown chapter title; the "c:Deep" child would itself be a
        // chapter.
        contents->children.insert(QStringLiteral("Pages"), {QStringLiteral("Port"), QStringLiteral("c:Deep")});
        contents->calls.clear();

        // Double click toggles the selected chapter; its rows come and go.
        list->setListIndex(0);
        // Opening the chapter inserts its two children after it: 2 rows + 2 = 4, and RowsAdded
        // records the 2. A second double click removes them again and restores the closed icon.
        emit list->DoubleClick();
        QCOMPARE(list->ListCount(), 4);
        QCOMPARE(viewer->RowsAdded, 2);
        QCOMPARE(list->RowPicture(0), viewer->IconCategoryOpen);
        QCOMPARE(contents->calls, QStringList{"ListTOCFolder helpbook/chapter[1]"});
        emit list->DoubleClick();
        QCOMPARE(list->ListCount(), 2);
        QCOMPARE(list->RowPicture(0), viewer->IconCategory);

        // A click on a row selects it, then asks for its topic.
        contents->calls.clear();
        // Clicks go to the viewport at the row's centre, as a real mouse click would.
        const QRect second = list->visualItemRect(list->itemAtRow(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        QCOMPARE(list->ListIndex(), 1);
        // The recorded call reads "GetSelectedTopic <row> <pane>", with pane 0 for contents, 1 for
        // index and 2 for search.
        QCOMPARE(contents->calls, QStringList{"GetSelectedTopic 1 0"});

        // Index and search selections open their topics.
        contents->calls.clear();
        viewer->IndexList()->AddRow(QStringLiteral("About"));
        viewer->IndexList()->setListIndex(0);
        viewer->SearchList()->AddRow(QStringLiteral("Port"));
        viewer->SearchList()->setListIndex(0);
        // Clearing the selection is reported too, as row -1.
        viewer->SearchList()->setListIndex(-1);
        QCOMPARE(contents->calls, (QStringList{"GetSelectedTopic 0 1", "GetSelectedTopic 0 2",
                                               "GetSelectedTopic -1 2"}));
    }

    void expandAndCollapseAll()
    {
        open(true);
        HelpListBox *list = viewer->HelpList();
        RecordingContents::addRow(*list, QStringLiteral("Welcome"));
        RecordingContents::addRow(*list, QStringLiteral("c:A"));
        RecordingContents::addRow(*list, QStringLiteral("c:B"));
        contents->children.insert(QStringLiteral("A"), {QStringLiteral("a1"), QStringLiteral("c:A2")});
        contents->children.insert(QStringLiteral("A2"), {QStringLiteral("a21")});
        contents->children.insert(QStringLiteral("B"), {QStringLiteral("b1")});
        auto press = [](PaintCanvas *c) { sendMouse(c, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); };

        // Expand opens every chapter, nested ones included: A2 sits inside A. Each chapter's rows
        // follow directly after it.
        press(viewer->BtnExpand());
        QStringList titles;
        for (int i = 0; i < list->ListCount(); ++i)
            titles << list->List(i);
        QCOMPARE(titles, (QStringList{"Welcome", "A", "a1", "A2", "a21", "B", "b1"}));
        // Collapse closes the nested chapters as well, leaving only the three top rows.
        press(viewer->BtnCollapse());
        QCOMPARE(list->ListCount(), 3);

        // On another pane the two do nothing, even when called.
        viewer->TabSelected(1);
        contents->calls.clear();
        viewer->BtnExpand()->onMouseDown();
        QCOMPARE(list->ListCount(), 3);
        QVERIFY(contents->calls.isEmpty());
    }

    void upAndDown_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("after");
        // Rows 0 to 5 exist. Step -1 is Up and +1 is Down. Both ends are held rather than wrapped,
        // Down with no selection takes row 0, and Up with none keeps -1.
        QTest::newRow("index up") << 1 << 4 << -1 << 3;
        QTest::newRow("index down") << 1 << 3 << 1 << 4;
        QTest::newRow("up on the first row keeps it") << 1 << 0 << -1 << 0;
        QTest::newRow("down on the last row keeps it") << 1 << 5 << 1 << 5;
        QTest::newRow("down with none takes the first") << 1 << -1 << 1 << 0;
        QTest::newRow("up with none selects none") << 2 << -1 << -1 << -1;
        QTest::newRow("contents down") << 0 << 2 << 1 << 3;
    }

    void upAndDown()
    {
        QFETCH(int, pane);
        QFETCH(int, selected);
        QFETCH(int, step);
        QFETCH(int, after);
        open(true);
        HelpListBox *lists[] = {viewer->HelpList(), viewer->IndexList(), viewer->SearchList()};
        HelpListBox *list = lists[pane];
        for (int i = 0; i < 6; ++i)
            RecordingContents::addRow(*list, QStringLiteral("row %1").arg(i));
        // The selection is set before the pane is shown, so the button acts on an already selected
        // row.
        list->setListIndex(selected);
        viewer->TabSelected(pane);
        contents->calls.clear();
        sendMouse(step < 0 ? viewer->BtnUp() : viewer->BtnDown(), QEvent::MouseButtonPress, QPoint(3, 3),
                  Qt::LeftButton);
        QCOMPARE(list->ListIndex(), after);
        // A topic is asked for only when the selection moved, and then for the new row in this
        // pane.
        if (after != selected)
            QCOMPARE(contents->calls.last(), QStringLiteral("GetSelectedTopic %1 %2").arg(after).arg(pane));
        else
            QVERIFY(contents->calls.isEmpty());
    }

    void upAndDownOnAnEmptyList()
    {
        open(true);
        viewer->TabSelected(2);
        contents->calls.clear();
        // On an empty list neither button may select a row or ask for a topic.
        sendMouse(viewer->BtnDown(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        sendMouse(viewer->BtnUp(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QVERIFY(contents->calls.isEmpty());
    }

    void indexTypeAhead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("top");
        // Typing scrolls the index so that the first row starting with the text, in any case, is
        // on top: "fa" puts Fault (row 2) on top. With no match or an empty field the list returns
        // to 0.
        QTest::newRow("b") << "b" << 1;
        QTest::newRow("B") << "B" << 1;
        QTest::newRow("fa") << "fa" << 2;
        QTest::newRow("no match stays") << "z" << 0;
        QTest::newRow("Abou") << "Abou" << 0;
        QTest::newRow("cleared") << "" << 0;
    }

    void indexTypeAhead()
    {
        QFETCH(QString, typed);
        QFETCH(int, top);
        open(true);
        viewer->TabSelected(1);
        // A large font and a short window give the twelve rows room to scroll, so a top row other
        // than 0 can be reached.
        viewer->SetFontSize(16);
        viewer->resize(400, 200);
        for (const char *t : {"About", "Band", "Fault", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"})
            viewer->IndexList()->AddRow(QString::fromLatin1(t));
        contents->calls.clear();
        viewer->IndexField()->setText(typed);
        QCOMPARE(viewer->IndexList()->ScrollPosition(), top);
        // Type-ahead only scrolls. It never selects a row, so no topic opens.
        QCOMPARE(viewer->IndexList()->ListIndex(), -1);
        QVERIFY(contents->calls.isEmpty());
    }

    // ------------------------------------------------------------ toolbar

    // The worked example of the history: lists newest first, the empty
    // entry last; Back moves towards the oldest page, Next towards 0.
    void backAndNext()
    {
        open(true);
        const QString p = page(QStringLiteral("ZEV900Utility.html"));
        const QString a = page(QStringLiteral("port.htm"));
        const QString b = page(QStringLiteral("firmware.htm"));
        const QString c = page(QStringLiteral("operate.htm"));
        // fileName() drops the folder. The last, empty entry stands for the end of the history.
        auto files = [this] {
            QStringList out;
            for (int i = 0; i < viewer->history().count(); ++i)
                out << QFileInfo(viewer->history().file(i)).fileName();
            return out;
        };
        auto press = [](PaintCanvas *c) { sendMouse(c, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); };
        // The state reads as HistoryNum, then Back and Next as 0 or 1.
        auto state = [this] {
            return QStringLiteral("%1 %2 %3").arg(viewer->HistoryNum()).arg(viewer->IsBackHistory()).arg(
                viewer->IsNextHistory());
        };

        QCOMPARE(files(), (QStringList{"ZEV900Utility.html", ""}));
        QCOMPARE(state(), "0 0 0");
        press(viewer->BtnBack());
        // With only the home page and the empty entry, Back does nothing.
        QCOMPARE(state(), "0 0 0");
        viewer->LoadHelpFile(a, true, false, QString());
        viewer->LoadHelpFile(b, true, false, QString());
        QCOMPARE(files(), (QStringList{"firmware.htm", "port.htm", "ZEV900Utility.html", ""}));
        QCOMPARE(state(), "0 1 0");
        press(viewer->BtnBack());
        // Back moves HistoryNum towards the older end: 0→1 shows port, and 1→2 shows the home
        // page. Back is off at 2 because only the empty entry follows.
        QCOMPARE(state(), "1 1 1");
        QCOMPARE(viewer->HelpView()->currentFile(), a);
        press(viewer->BtnBack());
        QCOMPARE(state(), "2 0 1");
        QCOMPARE(viewer->HelpView()->currentFile(), p);
        press(viewer->BtnNext());
        QCOMPARE(state(), "1 1 1");
        // Loading while at 1 inserts the new page at position 1 rather than dropping firmware,
        // which is newer. Back from there therefore reaches port at 2.
        viewer->LoadHelpFile(c, true, false, QString());
        QCOMPARE(files(), (QStringList{"firmware.htm", "operate.htm", "port.htm", "ZEV900Utility.html", ""}));
        press(viewer->BtnBack());
        QCOMPARE(state(), "2 1 1");
        QCOMPARE(viewer->HelpView()->currentFile(), a);
        contents->calls.clear();
        // Home inserts the home page at the current position, leaves HistoryNum at 2, and reloads
        // the contents for it.
        press(viewer->BtnHome());
        QCOMPARE(files(), (QStringList{"firmware.htm", "operate.htm", "ZEV900Utility.html", "port.htm",
                                       "ZEV900Utility.html", ""}));
        QCOMPARE(state(), "2 1 1");
        QCOMPARE(contents->calls, QStringList{"ListTOC ZEV900Utility.html"});
    }

    // At the oldest page Back opens it again without moving.
    void backAtTheLastEntryReopensIt()
    {
        // Made without open(), so the history holds only this load and the empty entry, yet Back
        // is still offered.
        viewer = ViewerTestKit::makeViewer();
        viewer->CustomizeHelp();
        viewer->show();
        const QString a = page(QStringLiteral("port.htm"));
        viewer->LoadHelpFile(a, true, false, QString());
        QCOMPARE(viewer->history().count(), 2);
        QVERIFY(viewer->IsBackHistory());
        // Back at the oldest page stays at 0, turns both flags off and loads the same page again.
        sendMouse(viewer->BtnBack(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QCOMPARE(viewer->HistoryNum(), 0);
        QVERIFY(!viewer->IsBackHistory());
        QVERIFY(!viewer->IsNextHistory());
        QCOMPARE(viewer->HelpView()->currentFile(), a);
    }

    void historyMenu()
    {
        open();
        sendMouse(viewer->BtnHistory(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        // With a single page in the history no menu is made.
        QVERIFY(!viewer->UHistoryMenu());
        viewer->LoadHelpFile(page(QStringLiteral("port.htm")), true, false, QString());
        sendMouse(viewer->BtnHistory(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QMenu *menu = viewer->UHistoryMenu();
        QVERIFY(menu);
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 2);
        // Titled as the contents name the pages.
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Port"));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Welcome"));
        QVERIFY(entries.at(0)->isChecked());
        QVERIFY(!entries.at(1)->isChecked());
        // Choosing an entry loads that page as a new visit, so the history grows from 3 to 4
        // instead of moving the position.
        entries.at(1)->trigger();
        menu->close();
        QCOMPARE(viewer->HelpView()->currentFile(), page(QStringLiteral("ZEV900Utility.html")));
        QCOMPARE(viewer->history().count(), 4);
    }

    // ------------------------------------------------------------ keys

    void boundsKeptWhenDeactivated()
    {
        open();
        // Kept as the frame's corner and the content's size.
        viewer->move(120, 90);
        viewer->resize(610, 330);
        // Zeroing the globals means the checks below can pass only if the viewer writes them when
        // it loses activation.
        VorUravGlobals::UHelpLeft = VorUravGlobals::UHelpWidth = 0;
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QWidget other;
        other.show();
        // Activating another window deactivates the viewer. Activation arrives asynchronously,
        // hence QTRY_COMPARE.
        other.activateWindow();
        QTRY_COMPARE(VorUravGlobals::UHelpLeft, 120);
        QCOMPARE(VorUravGlobals::UHelpTop, 90);
        QCOMPARE(VorUravGlobals::UHelpWidth, 610);
        QCOMPARE(VorUravGlobals::UHelpHeight, 330);
    }


    void controlW_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("closes");
        // Shift does not stop Control+W from closing; W alone must not close.
        QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("control and shift") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("w alone") << Qt::KeyboardModifiers(Qt::NoModifier) << false;
    }

    void controlW()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        open();
        viewer->move(150, 120);
        viewer->resize(640, 380);
        // Zeroing the position lets the checks show that closing writes the bounds.
        VorUravGlobals::UHelpLeft = VorUravGlobals::UHelpTop = 0;
        // The key goes to the page view and then to the list. The QPointer goes null if the first
        // key already destroyed the viewer, and the loop stops.
        for (QWidget *target : {static_cast<QWidget *>(viewer->HelpView()), static_cast<QWidget *>(viewer->HelpList())}) {
            if (!viewer)
                break;
            QTest::keyClick(target, Qt::Key_W, modifiers);
        }
        QCoreApplication::processEvents();
        // A destroyed viewer or one that is only closed both count as closed.
        QCOMPARE(viewer.isNull() || viewer->isClosed(), closes);
        if (closes) {
            // Closing stores the same bounds as deactivation: the frame's corner and the content's
            // size.
            QCOMPARE(VorUravGlobals::UHelpLeft, 150);
            QCOMPARE(VorUravGlobals::UHelpTop, 120);
            QCOMPARE(VorUravGlobals::UHelpWidth, 640);
            QCOMPARE(VorUravGlobals::UHelpHeight, 380);
        }
    }
};

ZEV_TEST_MAIN(TestViewerPanes)
#include "tst_viewerpanes.moc"
