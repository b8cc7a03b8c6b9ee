// The help window's layout: its controls and their places, the splitter,
// the pane tabs, the painted buttons' pixels.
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
#include <QTemporaryDir>
#include <QToolButton>

using ViewerTestKit::RecordingContents;
using ViewerTestKit::page;
using ViewerTestKit::sendMouse;

namespace {

// Anchor bits, combined with | in the geometry table. The bits are distinct, so geometry() can
// test each edge on its own: L and R together stretch a width, R alone shifts a control, and T, B
// act the same way for heights.
constexpr int L = 1, T = 2, R = 4, B = 8;

// Searches the viewer's controls() list by objectName and returns the first match, or nullptr when
// no control has that name. geometry() checks the result with QVERIFY before using it.
QWidget *control(VorUravViewer *viewer, const QString &name)
{
    for (QWidget *w : viewer->controls()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

// A control's rectangle in window pixels.
QRect windowRect(VorUravViewer *viewer, QWidget *w)
{
    // Maps the control's origin into viewer coordinates so that controls inside TopNavBar or a tab
    // pane compare in window pixels. For example, BtnBack sits at x 9 in TopNavBar, which starts
    // at 108, so it reports x 117.
    return QRect(w->mapTo(viewer, QPoint(0, 0)), w->size());
}

} // namespace

// Relies on the fixture for open(), closeViewer() and the viewer member that most tests below use.
class TestVorUravViewer : public ViewerTestKit::ViewerFixture
{
    Q_OBJECT

private slots:
    // Closes the viewer a test opened, so each test starts from a freshly built window.
    void cleanup() { closeViewer(); }

    // ------------------------------------------------------------ layout

    void windowSettings()
    {
        // Built but never shown, so these are the values the window is constructed with.
        // WA_QuitOnClose is off, so closing this window does not count towards quitting the
        // application.
        std::unique_ptr<VorUravViewer> fresh(ViewerTestKit::makeViewer());
        QCOMPARE(fresh->size(), QSize(700, 400));
        QCOMPARE(fresh->minimumSize(), QSize(400, 200));
        QCOMPARE(fresh->maximumSize(), QSize(32000, 32000));
        QVERIFY(!fresh->isVisible());
        QVERIFY(!fresh->testAttribute(Qt::WA_QuitOnClose));
        // The Contents pane, index 0, is the one chosen at construction.
        QCOMPARE(fresh->HelpTabs()->currentIndex(), 0);
        // The history already holds one entry before any page is loaded.
        QCOMPARE(fresh->history().count(), 1);
        QVERIFY(!fresh->BtnPrint()->isVisibleTo(fresh.get()));
        QVERIFY(!fresh->BtnPrint()->isEnabled());
    }

    // The order controls() returns, which is also the order the geometry and tooltip tables
    // follow.
    void creationOrder()
    {
        std::unique_ptr<VorUravViewer> fresh(ViewerTestKit::makeViewer());
        QStringList names;
        for (QWidget *w : fresh->controls())
            names << w->objectName();
        QCOMPARE(names, (QStringList{"TopNavSpacer", "TopNavBar", "BtnBack", "BtnNext", "BtnHome", "BtnPrint",
                                     "BtnHistory", "HelpTabs", "SearchField", "HelpList", "SearchList", "SearchBtn",
                                     "IndexField", "IndexList", "VertGrabber", "StatusLabel", "HelpView",
                                     "BtnContents", "BtnIndex", "BtnSearch", "BtnSmaller", "BtnLarger", "BtnUp",
                                     "BtnDown", "BtnCollapse", "BtnExpand"}));
    }

    // Each row gives the design rectangle in window pixels at 700 x 400, the anchor bits, and
    // where the control lives. A pane index of 0, 1 or 2 means the control sits on that tab page
    // and the parent name is left empty. A pane of -1 means the parent's objectName is checked
    // instead.
    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("pane");
        QTest::newRow("TopNavSpacer") << "TopNavSpacer" << QRect(0, 0, 240, 4) << 0 << "VorUravViewer" << -1;
        QTest::newRow("TopNavBar") << "TopNavBar" << QRect(108, 4, 132, 32) << (L | T) << "VorUravViewer" << -1;
        QTest::newRow("BtnBack") << "BtnBack" << QRect(117, 5, 21, 27) << (L | T) << "TopNavBar" << -1;
        QTest::newRow("BtnNext") << "BtnNext" << QRect(138, 5, 21, 27) << (L | T) << "TopNavBar" << -1;
        QTest::newRow("BtnHome") << "BtnHome" << QRect(175, 5, 27, 27) << (L | T) << "TopNavBar" << -1;
        QTest::newRow("BtnPrint") << "BtnPrint" << QRect(203, 5, 27, 27) << (L | T) << "TopNavBar" << -1;
        QTest::newRow("BtnHistory") << "BtnHistory" << QRect(159, 18, 15, 14) << (L | T) << "TopNavBar" << -1;
        QTest::newRow("HelpTabs") << "HelpTabs" << QRect(-1, 44, 232, 331) << (L | T | B) << "VorUravViewer" << -1;
        QTest::newRow("SearchField") << "SearchField" << QRect(5, 44, 190, 22) << (L | T) << "" << 2;
        QTest::newRow("HelpList") << "HelpList" << QRect(-1, 44, 231, 326) << (L | T | B) << "" << 0;
        QTest::newRow("SearchList") << "SearchList" << QRect(-1, 72, 231, 298) << (L | T | B) << "" << 2;
        QTest::newRow("SearchBtn") << "SearchBtn" << QRect(200, 44, 30, 22) << 0 << "" << 2;
        QTest::newRow("IndexField") << "IndexField" << QRect(5, 44, 225, 22) << (L | T) << "" << 1;
        QTest::newRow("IndexList") << "IndexList" << QRect(-1, 72, 231, 298) << (L | T | B) << "" << 1;
        QTest::newRow("VertGrabber") << "VertGrabber" << QRect(233, 200, 3, 24) << L << "VorUravViewer" << -1;
        QTest::newRow("StatusLabel") << "StatusLabel" << QRect(243, 375, 442, 20) << (L | R | B) << "VorUravViewer"
                                     << -1;
        QTest::newRow("HelpView") << "HelpView" << QRect(240, 0, 460, 370) << (L | T | R | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnContents") << "BtnContents" << QRect(0, 4, 37, 32) << (L | T) << "VorUravViewer" << -1;
        QTest::newRow("BtnIndex") << "BtnIndex" << QRect(36, 4, 37, 32) << (L | T) << "VorUravViewer" << -1;
        QTest::newRow("BtnSearch") << "BtnSearch" << QRect(72, 4, 37, 32) << (L | T) << "VorUravViewer" << -1;
        QTest::newRow("BtnSmaller") << "BtnSmaller" << QRect(53, 376, 16, 18) << (L | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnLarger") << "BtnLarger" << QRect(69, 376, 17, 18) << (L | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnUp") << "BtnUp" << QRect(10, 376, 16, 18) << (L | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnDown") << "BtnDown" << QRect(26, 376, 17, 18) << (L | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnCollapse") << "BtnCollapse" << QRect(96, 376, 16, 18) << (L | B) << "VorUravViewer" << -1;
        QTest::newRow("BtnExpand") << "BtnExpand" << QRect(112, 376, 17, 18) << (L | B) << "VorUravViewer" << -1;
    }

    // Design places at 700 x 400, and where the locked edges take each
    // control when the window grows by 150 x 90.
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(int, anchors);
        QFETCH(QString, parent);
        QFETCH(int, pane);
        open();
        QWidget *w = control(viewer, name);
        QVERIFY(w);
        // A tab page has no objectName to compare, so pane controls are checked against the page
        // widget itself.
        if (pane >= 0)
            QCOMPARE(w->parentWidget(), viewer->HelpTabs()->widget(pane));
        else
            QCOMPARE(w->parentWidget()->objectName(), parent);
        // Shows the pane that holds the control, or Contents for controls outside the panes,
        // before measuring it.
        viewer->TabSelected(pane < 0 ? 0 : pane);
        QCOMPARE(windowRect(viewer, w), rect);

        // Worked figures for a growth of 150 x 90: StatusLabel (L|R|B) goes from 243,375 442x20 to
        // 243,465 592x20. HelpView (all four edges) becomes 610 x 460. BtnUp (L|B) moves down to y
        // 466.
        viewer->resize(850, 490);
        QRect grown = rect;
        if ((anchors & L) && (anchors & R))
            grown.setWidth(rect.width() + 150);
        else if (anchors & R)
            grown.translate(150, 0);
        if ((anchors & T) && (anchors & B))
            grown.setHeight(rect.height() + 90);
        else if (anchors & B)
            grown.translate(0, 90);
        // VertGrabber is anchored only on the left, but its top follows half the window height
        // instead. At 400 high it sits at y 200, and at 490 high it moves to 245.
        if (name == QLatin1String("VertGrabber"))
            grown.moveTop(490 / 2);
        QCOMPARE(windowRect(viewer, w), grown);
    }

    // Fifteen buttons carry a tip and the eleven other controls carry none. Together the rows
    // cover all 26 names in creationOrder.
    void tooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("BtnBack") << "BtnBack" << "Go Back in the History";
        QTest::newRow("BtnNext") << "BtnNext" << "Go Forward in the History";
        QTest::newRow("BtnHome") << "BtnHome" << "Go to the Home Page";
        QTest::newRow("BtnPrint") << "BtnPrint" << "Print the Selected Page";
        QTest::newRow("BtnHistory") << "BtnHistory" << "History List";
        QTest::newRow("BtnContents") << "BtnContents" << "Contents";
        QTest::newRow("BtnIndex") << "BtnIndex" << "Index";
        QTest::newRow("BtnSearch") << "BtnSearch" << "Search";
        QTest::newRow("BtnSmaller") << "BtnSmaller" << "Make List Text Smaller";
        QTest::newRow("BtnLarger") << "BtnLarger" << "Make List Text Bigger";
        QTest::newRow("BtnUp") << "BtnUp" << "Select the Previous Topic";
        QTest::newRow("BtnDown") << "BtnDown" << "Select the Next Topic";
        QTest::newRow("BtnCollapse") << "BtnCollapse" << "Collapse Contents List";
        QTest::newRow("BtnExpand") << "BtnExpand" << "Expand Contents List";
        QTest::newRow("SearchBtn") << "SearchBtn" << "Find";
        for (const char *none : {"TopNavSpacer", "TopNavBar", "VertGrabber", "HelpList", "IndexList", "SearchList",
                                 "SearchField", "IndexField", "StatusLabel", "HelpView", "HelpTabs"})
            QTest::newRow(none) << QString::fromLatin1(none) << "";
    }

    void tooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        // Tips are set at construction, so an unshown viewer with no page is enough.
        std::unique_ptr<VorUravViewer> fresh(ViewerTestKit::makeViewer());
        QCOMPARE(control(fresh.get(), name)->toolTip(), tip);
    }

    // Each row names the pane to show and the controls the tab key visits from HelpView onwards.
    void focusOrder_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("contents") << 0 << QStringList{"HelpView", "HelpList"};
        QTest::newRow("index") << 1 << QStringList{"HelpView", "IndexField", "IndexList"};
        QTest::newRow("search") << 2 << QStringList{"HelpView", "SearchField", "SearchList"};
    }

    // The tab key's round from the page view through the shown pane.
    void focusOrder()
    {
        QFETCH(int, pane);
        QFETCH(QStringList, order);
        open();
        viewer->TabSelected(pane);
        QStringList seen;
        QWidget *w = viewer->HelpView();
        // Walks the focus chain once around, from HelpView back to HelpView. It keeps only
        // controls that are visible, enabled, accept tab focus and have a name. The scroll area's
        // own viewport is dropped, because it appears in the chain without being one of the
        // viewer's controls.
        do {
            if (w->isVisibleTo(viewer) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
                && !w->objectName().isEmpty() && w->objectName() != QLatin1String("qt_scrollarea_viewport"))
                seen << w->objectName();
            w = w->nextInFocusChain();
        } while (w != viewer->HelpView());
        QCOMPARE(seen, order);
        // The painted canvases and the Find button must never take focus, so tabbing skips them.
        for (QWidget *c : viewer->controls()) {
            if (qobject_cast<PaintCanvas *>(c) || c == viewer->SearchBtn())
                QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        }
    }

    // The smallest window, with the splitter where it was built.
    void minimumSizeFigures()
    {
        open();
        // The request is smaller than the minimum, so the window is held at 400 x 200.
        viewer->resize(100, 100);
        QCOMPARE(viewer->size(), QSize(400, 200));
        // Each figure is the design value less the 300 x 200 the window lost. HelpView goes from
        // 460 x 370 to 160 x 170, HelpTabs height from 331 to 131, HelpList from 326 to 126, the
        // index and search lists from 298 to 98, StatusLabel from 442 wide at y 375 to 142 wide at
        // y 175, and the list buttons from y 376 to 176.
        QCOMPARE(viewer->HelpView()->size(), QSize(160, 170));
        QCOMPARE(viewer->HelpTabs()->size(), QSize(232, 131));
        QCOMPARE(viewer->HelpList()->height(), 126);
        viewer->TabSelected(1);
        QCOMPARE(viewer->IndexList()->height(), 98);
        viewer->TabSelected(2);
        QCOMPARE(viewer->SearchList()->height(), 98);
        QCOMPARE(viewer->StatusLabel()->width(), 142);
        QCOMPARE(viewer->StatusLabel()->y(), 175);
        for (QWidget *b : {viewer->BtnUp(), viewer->BtnDown(), viewer->BtnSmaller(), viewer->BtnLarger()})
            QCOMPARE(b->y(), 176);
    }

    // ------------------------------------------------------------ splitter

    void splitterZone_data()
    {
        // The grab zone is the gap between the list's right edge and the page view, x 231 to 239
        // inclusive. It runs from just below the panes' top at y 44 down to the window's last row,
        // y 399.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("inZone");
        QTest::newRow("gap start") << QPoint(231, 100) << true;
        QTest::newRow("gap end") << QPoint(239, 100) << true;
        QTest::newRow("on the list") << QPoint(230, 100) << false;
        QTest::newRow("on the page view") << QPoint(240, 100) << false;
        QTest::newRow("pane's top edge") << QPoint(235, 44) << false;
        QTest::newRow("just below it") << QPoint(235, 45) << true;
        QTest::newRow("bottom row") << QPoint(235, 399) << true;
    }

    void splitterZone()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, inZone);
        open();
        QCOMPARE(viewer->IsCursorGrabbing(at.x(), at.y()), inZone);
    }

    void splitterDrag_data()
    {
        // Each row gives a window width, a drag x and the boundary P that results. P is x held
        // between 230 and width minus 220, but an x under 230 gives 230 even when width minus 220
        // is lower. At 440 wide, x 100 gives 230 while x 230 gives 220, and at 400 wide x 300
        // gives 180.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("p");
        QTest::newRow("far left") << 700 << 100 << 230;
        QTest::newRow("at the left limit") << 700 << 230 << 230;
        QTest::newRow("inside") << 700 << 300 << 300;
        QTest::newRow("at the right limit") << 700 << 480 << 480;
        QTest::newRow("beyond the right limit") << 700 << 650 << 480;
        QTest::newRow("wide window") << 1000 << 700 << 700;
        QTest::newRow("below 450: left of 230") << 440 << 100 << 230;
        QTest::newRow("below 450: from 230 on") << 440 << 230 << 220;
        QTest::newRow("minimum width") << 400 << 300 << 180;
    }

    // The fourteen values a drag sets from the boundary P.
    void splitterDrag()
    {
        QFETCH(int, width);
        QFETCH(int, x);
        QFETCH(int, p);
        open();
        viewer->resize(width, 400);
        QCOMPARE(viewer->width(), width);
        // The y of 100 plays no part in any of the fourteen figures checked below.
        viewer->Event_MouseDrag(x, 100);
        const int w = width;
        // Worked at P 230 and width 700: HelpList 231, SearchField 190, SearchBtn left edge 200,
        // IndexField 225, HelpTabs 232, VertGrabber x 233, HelpView at 240 and 460 wide,
        // TopNavSpacer 240, TopNavBar 132, StatusLabel at 243 and 441 wide.
        QCOMPARE(viewer->HelpList()->width(), p + 1);
        QCOMPARE(viewer->SearchField()->width(), p - 40);
        QCOMPARE(windowRect(viewer, viewer->SearchBtn()).left(), p - 30);
        QCOMPARE(viewer->SearchList()->width(), p + 1);
        QCOMPARE(viewer->IndexList()->width(), p + 1);
        QCOMPARE(viewer->IndexField()->width(), p - 5);
        QCOMPARE(viewer->HelpTabs()->width(), p + 2);
        QCOMPARE(viewer->VertGrabber()->x(), p + 3);
        QCOMPARE(viewer->HelpView()->x(), p + 10);
        QCOMPARE(viewer->HelpView()->width(), w - (p + 10));
        QCOMPARE(viewer->TopNavSpacer()->width(), p + 10);
        QCOMPARE(viewer->TopNavBar()->width(), p + 10 - 108);
        QCOMPARE(viewer->StatusLabel()->x(), p + 13);
        QCOMPARE(viewer->StatusLabel()->width(), w - (p + 29));
        // Nothing else moves.
        QCOMPARE(viewer->TopNavBar()->x(), 108);
        // These two are parent coordinates. BtnBack's 9 inside the bar is window x 117, and
        // HelpList's 0 inside its pane is window y 44.
        QCOMPARE(viewer->BtnBack()->x(), 9);
        QCOMPARE(viewer->HelpList()->y(), 0);
    }

    void dragBackToTheDesignPlace()
    {
        open();
        // Dragging away and then back to 230 must restore the design rectangles.
        viewer->Event_MouseDrag(400, 100);
        viewer->Event_MouseDrag(230, 100);
        QCOMPARE(windowRect(viewer, viewer->HelpView()), QRect(240, 0, 460, 370));
        QCOMPARE(windowRect(viewer, viewer->HelpTabs()), QRect(-1, 44, 232, 331));
        // The drag formula, width minus (P + 29), gives 441 here, one less than the 442 in the
        // design table.
        QCOMPARE(viewer->StatusLabel()->width(), 441);
    }

    // A press in the gap and a move with the button held drag the boundary.
    void dragWithTheMouse()
    {
        open();
        // The press at 235 lies in the gap, so the move to 350 sets P to 350, and HelpView sits at
        // P + 10.
        sendMouse(viewer, QEvent::MouseButtonPress, QPoint(235, 150), Qt::LeftButton);
        sendMouse(viewer, QEvent::MouseMove, QPoint(350, 150), Qt::LeftButton);
        sendMouse(viewer, QEvent::MouseButtonRelease, QPoint(350, 150), Qt::NoButton);
        QCOMPARE(viewer->HelpView()->x(), 360);
        // A press outside the gap moves nothing.
        sendMouse(viewer, QEvent::MouseButtonPress, QPoint(500, 20), Qt::LeftButton);
        sendMouse(viewer, QEvent::MouseMove, QPoint(300, 20), Qt::LeftButton);
        sendMouse(viewer, QEvent::MouseButtonRelease, QPoint(300, 20), Qt::NoButton);
        QCOMPARE(viewer->HelpView()->x(), 360);
    }

    // A narrower window never leaves the page view without room.
    void resizeKeepsThePageView()
    {
        open();
        // Sets P to its right limit for 700 wide, which is 480.
        viewer->Event_MouseDrag(480, 100);
        // At 500 wide, P is pulled in to 500 minus 220, giving 280, so HelpView sits at 290 with
        // 210 left.
        viewer->resize(500, 400);
        QCOMPARE(viewer->HelpView()->x(), 290);
        QCOMPARE(viewer->HelpView()->width(), 210);
        // At 400 wide, 400 minus 220 would be 180, which is under 230. A resize takes 230, putting
        // HelpView at 240 and 160 wide, whereas a drag at this width gives 180.
        viewer->resize(400, 400);
        QCOMPARE(viewer->HelpView()->x(), 240);
        QCOMPARE(viewer->HelpView()->width(), 160);
    }

    // ------------------------------------------------------------ tabs

    void tabSelectedOutsideTheRangeChangesNothing_data()
    {
        // One index past the last pane and one before the first.
        QTest::addColumn<int>("pane");
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void tabSelectedOutsideTheRangeChangesNothing()
    {
        QFETCH(int, pane);
        open();
        // Starts from the Index pane, so the Contents-only buttons are hidden or disabled and both
        // tab pictures are in a known state.
        viewer->TabSelected(1);
        const QImage contents = viewer->BtnContents()->grab().toImage();
        const QImage index = viewer->BtnIndex()->grab().toImage();
        // An index out of range must keep the current pane and the tab buttons as they were, down
        // to their pixels.
        viewer->TabSelected(pane);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 1);
        QVERIFY(!viewer->BtnCollapse()->isVisible());
        QVERIFY(!viewer->BtnExpand()->isEnabled());
        QCOMPARE(viewer->BtnContents()->grab().toImage(), contents);
        QCOMPARE(viewer->BtnIndex()->grab().toImage(), index);
    }

    void tabsShowTheirPane()
    {
        open();
        // Any status text, such as a search result, is cleared when the pane changes.
        viewer->StatusLabel()->setText(QStringLiteral("Sorry, No Matches Were Found."));
        viewer->TabSelected(2);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 2);
        QVERIFY(viewer->StatusLabel()->text().isEmpty());
        // The collapse and expand buttons belong only to the Contents pane. They hide on other
        // panes and come back both visible and enabled.
        QVERIFY(!viewer->BtnCollapse()->isVisible());
        QVERIFY(!viewer->BtnExpand()->isVisible());
        QVERIFY(viewer->SearchField()->isVisible());
        QVERIFY(!viewer->HelpList()->isVisible());
        viewer->TabSelected(0);
        QVERIFY(viewer->BtnCollapse()->isVisible() && viewer->BtnCollapse()->isEnabled());
        QVERIFY(viewer->BtnExpand()->isVisible() && viewer->BtnExpand()->isEnabled());
    }

    void tabPressesChooseThePane()
    {
        open();
        // A press alone chooses the pane; no release is sent.
        sendMouse(viewer->BtnIndex(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 1);
        sendMouse(viewer->BtnSearch(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 2);
        sendMouse(viewer->BtnContents(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 0);
    }

    // ------------------------------------------------------------ pixels

    // Without its pictures the window still opens and draws its buttons'
    // backgrounds and edges.
    void missingPicturesAreLeftOut()
    {
        QTemporaryDir empty;
        // Drops any pictures already cached before the viewer is built.
        HelpPictures::forget();
        viewer = ViewerTestKit::makeViewer();
        // The cache is dropped again after the folder changes, so the pictures CustomizeHelp asks
        // for come from the empty folder. The category icon is cleared by hand.
        HelpPictures::setFolder(empty.path());
        HelpPictures::forget();
        viewer->IconCategory = QImage();
        viewer->CustomizeHelp();
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        viewer->OpenPage(QString());
        // Loads a page so the buttons are drawn in their page-loaded state, still without
        // pictures.
        viewer->LoadHelpFile(ViewerTestKit::page(QStringLiteral("port.htm")), true, false, QString());
        const QImage bar = viewer->TopNavBar()->grab().toImage();
        const QColor bevel = viewer->palette().color(QPalette::Dark);
        // Where the back arrow would be, the bar's bevel colour shows because no picture was
        // drawn.
        QCOMPARE(viewer->BtnBack()->grab().toImage().pixelColor(2 + 8, 4 + 9).rgba(), bevel.rgba());
        QCOMPARE(bar.pixelColor(0, 10).rgba(), viewer->DarkShade().rgba());
        QCOMPARE(viewer->BtnContents()->grab().toImage().pixelColor(5, 0).rgba(), viewer->DarkShade().rgba());
        QVERIFY(viewer->SearchBtn()->icon().isNull());
        // Points the pictures back at the help folder for the tests that follow.
        HelpPictures::setFolder(ViewerTestKit::helpFolder());
    }

    // Each row gives a light colour and a dark colour with the shades expected from each. The
    // light shade is 50 off each channel, stopping at 0: 255 becomes 205, 60 becomes 10 and 49
    // becomes 0. The dark shade is 40 off each channel in the first and last rows, so 128 becomes
    // 88 and 40 becomes 0. In the second row, a colour with a 30 channel comes back unchanged.
    void shades_data()
    {
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("lightShade");
        QTest::addColumn<QColor>("darkShade");
        QTest::newRow("white and mid grey") << QColor(255, 255, 255) << QColor(128, 128, 128)
                                            << QColor(205, 205, 205) << QColor(88, 88, 88);
        QTest::newRow("dark with a low part stays") << QColor(200, 100, 60) << QColor(30, 128, 128)
                                                    << QColor(150, 50, 10) << QColor(30, 128, 128);
        QTest::newRow("light below 50 stops at 0") << QColor(30, 60, 49) << QColor(40, 40, 40) << QColor(0, 10, 0)
                                                   << QColor(0, 0, 0);
    }

    void shades()
    {
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QFETCH(QColor, lightShade);
        QFETCH(QColor, darkShade);
        QCOMPARE(VorUravViewer::lightShadeFrom(light), lightShade);
        QCOMPARE(VorUravViewer::darkShadeFrom(dark), darkShade);
    }

    void tabPixels()
    {
        open();
        // Taken from the viewer, so the checks follow whatever palette the platform gives.
        const QColor light = viewer->LightShade(), dark = viewer->DarkShade();
        viewer->TabSelected(0);
        // With Contents open, Index is drawn as a closed tab 37 pixels wide, so x 36 is its right
        // edge.
        const QImage index = viewer->BtnIndex()->grab().toImage();
        const int h = index.height();
        // A closed tab: light fill, dark edges on all four sides, its picture at 10, 8.
        QCOMPARE(index.pixelColor(5, 5).rgba(), light.rgba());
        QCOMPARE(index.pixelColor(0, 10).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(36, 10).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(5, 0).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(5, h - 1).rgba(), dark.rgba());
        const QImage card = HelpPictures::navindex();
        // The tab picture is drawn at offset 10, 8, so picture pixel 5,5 lands at 15,13.
        QCOMPARE(index.pixelColor(10 + 5, 8 + 5).rgba(), card.pixelColor(5, 5).rgba());
        // The open Contents tab: no left and no bottom edge.
        const QImage &open = viewer->BtnContents()->surface();
        QCOMPARE(open.pixelColor(5, 0).rgba(), dark.rgba());
        QCOMPARE(open.pixelColor(36, 10).rgba(), dark.rgba());
        QCOMPARE(qAlpha(open.pixel(0, 10)), 0);
        QCOMPARE(qAlpha(open.pixel(5, h - 1)), 0);
        // The open Contents tab shows the category icon with its white removed.
        QCOMPARE(open.pixelColor(10 + 4, 8 + 4).rgba(), HelpPictures::withoutWhite(viewer->IconCategory).pixelColor(4, 4).rgba());
    }

    void toolbarButtonPixels()
    {
        open();
        const QColor bevel = viewer->palette().color(QPalette::Dark);
        QImage back = viewer->BtnBack()->grab().toImage();
        // The button's corner shows the bar's bevel colour.
        QCOMPARE(back.pixelColor(0, 0).rgba(), bevel.rgba());
        // The arrow's tip row: the grey look while there is no earlier page.
        const QPoint onArrow(2 + 8, 4 + 9);
        // The picture sits at 2, 4 inside the button, so picture pixel 8,9 is button pixel 10,13.
        QCOMPARE(back.pixelColor(onArrow).rgba(), HelpPictures::navback().pixelColor(8, 9).rgba());
        // Masked out: the bar's colour shows.
        QCOMPARE(back.pixelColor(2 + 16, 4 + 0).rgba(), bevel.rgba());

        // After a page loads there is an earlier page to go back to, and the back button switches
        // to its available picture.
        viewer->LoadHelpFile(page(QStringLiteral("port.htm")), true, false, QString());
        back = viewer->BtnBack()->grab().toImage();
        QCOMPARE(back.pixelColor(onArrow).rgba(), HelpPictures::navbackcr().pixelColor(8, 9).rgba());

        // Hovering an available button frames it in the light shade; leaving
        // paints the frame over in the bar's colour.
        viewer->repaint();
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(viewer->BtnHome(), &enter);
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), viewer->LightShade().rgba());
        // The button is 27 wide, so 26,26 is the frame's bottom-right corner.
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(26, 26).rgba(), viewer->LightShade().rgba());
        // The button showing itself again keeps the frame; the bar being
        // drawn removes it.
        viewer->BtnHome()->repaint();
        QCOMPARE(viewer->BtnHome()->grab().toImage().pixelColor(0, 10).rgba(), viewer->LightShade().rgba());
        viewer->TopNavBar()->repaint();
        // Drawing the bar paints over its buttons' frames, back to the bevel colour.
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), bevel.rgba());
        QApplication::sendEvent(viewer->BtnHome(), &enter);
        QEvent leave(QEvent::Leave);
        // Leaving a framed button paints the frame back in the bevel colour.
        QApplication::sendEvent(viewer->BtnHome(), &leave);
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), bevel.rgba());
        // Next has no page to go to: entering draws nothing.
        const QImage before = viewer->BtnNext()->surface();
        QApplication::sendEvent(viewer->BtnNext(), &enter);
        // Comparing the whole surface shows the enter event drew nothing at all.
        QCOMPARE(viewer->BtnNext()->surface(), before);
    }

    void listButtonPixels()
    {
        open();
        const QColor bevel = viewer->palette().color(QPalette::Dark);
        // BtnUp and BtnDown form one pair: BtnUp is 16 x 18 and BtnDown is 17 x 18, so row 17 is
        // the bottom row and BtnDown's column 16 is its right edge.
        const QImage up = viewer->BtnUp()->grab().toImage();
        const QImage down = viewer->BtnDown()->grab().toImage();
        // Left-hand: bevel on top and left, dark shade at the bottom.
        QCOMPARE(up.pixelColor(0, 8).rgba(), bevel.rgba());
        QCOMPARE(up.pixelColor(8, 0).rgba(), bevel.rgba());
        QCOMPARE(up.pixelColor(8, 17).rgba(), viewer->DarkShade().rgba());
        // Right-hand: the divider, right side and bottom in the dark shade.
        QCOMPARE(down.pixelColor(0, 8).rgba(), viewer->DarkShade().rgba());
        QCOMPARE(down.pixelColor(16, 8).rgba(), viewer->DarkShade().rgba());
        QCOMPARE(down.pixelColor(8, 0).rgba(), bevel.rgba());
        // The picture sits at 1, 1, cut to 15 x 16.
        for (const QPoint at : {QPoint(7, 7), QPoint(14, 15), QPoint(0, 0)})
            QCOMPARE(up.pixelColor(at + QPoint(1, 1)).rgba(), HelpPictures::navlstup().pixelColor(at).rgba());
    }

};

// The class is declared with Q_OBJECT in this .cpp file, so the moc output is included after the
// main.
ZEV_TEST_MAIN(TestVorUravViewer)
#include "tst_voruravviewer.moc"
