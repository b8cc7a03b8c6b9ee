// The help window: its controls and their places, the splitter, the pane
// tabs, the painted buttons, the list panes and buttons, the toolbar's
// history steps, Control+W.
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

namespace {

constexpr int L = 1, T = 2, R = 4, B = 8;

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
    return QRect(w->mapTo(viewer, QPoint(0, 0)), w->size());
}

QString page(const QString &name)
{
    return QDir(ViewerTestKit::helpFolder()).filePath(name);
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

class TestVorUravViewer : public QObject
{
    Q_OBJECT

    QPointer<VorUravViewer> viewer;
    RecordingContents *contents = nullptr;

    void open(bool withContents = false)
    {
        viewer = ViewerTestKit::makeViewer();
        if (withContents) {
            auto plugin = std::make_unique<RecordingContents>();
            contents = plugin.get();
            viewer->setContents(std::move(plugin));
        }
        viewer->CustomizeHelp();
        QVERIFY(!viewer->StartError);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        viewer->OpenPage(QString());
    }

private slots:
    void cleanup()
    {
        if (viewer) {
            viewer->close();
            delete viewer;
        }
        contents = nullptr;
    }

    // ------------------------------------------------------------ layout

    void windowSettings()
    {
        std::unique_ptr<VorUravViewer> fresh(ViewerTestKit::makeViewer());
        QCOMPARE(fresh->size(), QSize(700, 400));
        QCOMPARE(fresh->minimumSize(), QSize(400, 200));
        QCOMPARE(fresh->maximumSize(), QSize(32000, 32000));
        QVERIFY(!fresh->isVisible());
        QVERIFY(!fresh->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(fresh->HelpTabs()->currentIndex(), 0);
        QCOMPARE(fresh->history().size(), 1);
        QVERIFY(!fresh->BtnPrint()->isVisibleTo(fresh.get()));
        QVERIFY(!fresh->BtnPrint()->isEnabled());
    }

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
        if (pane >= 0)
            QCOMPARE(w->parentWidget(), viewer->HelpTabs()->widget(pane));
        else
            QCOMPARE(w->parentWidget()->objectName(), parent);
        viewer->TabSelected(pane < 0 ? 0 : pane);
        QCOMPARE(windowRect(viewer, w), rect);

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
        if (name == QLatin1String("VertGrabber"))
            grown.moveTop(490 / 2);
        QCOMPARE(windowRect(viewer, w), grown);
    }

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
        std::unique_ptr<VorUravViewer> fresh(ViewerTestKit::makeViewer());
        QCOMPARE(control(fresh.get(), name)->toolTip(), tip);
    }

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
        do {
            if (w->isVisibleTo(viewer) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
                && !w->objectName().isEmpty() && w->objectName() != QLatin1String("qt_scrollarea_viewport"))
                seen << w->objectName();
            w = w->nextInFocusChain();
        } while (w != viewer->HelpView());
        QCOMPARE(seen, order);
        for (QWidget *c : viewer->controls()) {
            if (qobject_cast<PaintCanvas *>(c) || c == viewer->SearchBtn())
                QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        }
    }

    // The smallest window, with the splitter where it was built.
    void minimumSizeFigures()
    {
        open();
        viewer->resize(100, 100);
        QCOMPARE(viewer->size(), QSize(400, 200));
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
        viewer->Event_MouseDrag(x, 100);
        const int w = width;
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
        QCOMPARE(viewer->BtnBack()->x(), 9);
        QCOMPARE(viewer->HelpList()->y(), 0);
    }

    void dragBackToTheDesignPlace()
    {
        open();
        viewer->Event_MouseDrag(400, 100);
        viewer->Event_MouseDrag(230, 100);
        QCOMPARE(windowRect(viewer, viewer->HelpView()), QRect(240, 0, 460, 370));
        QCOMPARE(windowRect(viewer, viewer->HelpTabs()), QRect(-1, 44, 232, 331));
        QCOMPARE(viewer->StatusLabel()->width(), 441);
    }

    // A press in the gap and a move with the button held drag the boundary.
    void dragWithTheMouse()
    {
        open();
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
        viewer->Event_MouseDrag(480, 100);
        viewer->resize(500, 400);
        QCOMPARE(viewer->HelpView()->x(), 290);
        QCOMPARE(viewer->HelpView()->width(), 210);
        viewer->resize(400, 400);
        QCOMPARE(viewer->HelpView()->x(), 240);
        QCOMPARE(viewer->HelpView()->width(), 160);
    }

    // ------------------------------------------------------------ tabs

    void tabSelectedOutsideTheRangeChangesNothing_data()
    {
        QTest::addColumn<int>("pane");
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void tabSelectedOutsideTheRangeChangesNothing()
    {
        QFETCH(int, pane);
        open();
        viewer->TabSelected(1);
        const QImage contents = viewer->BtnContents()->grab().toImage();
        const QImage index = viewer->BtnIndex()->grab().toImage();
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
        viewer->StatusLabel()->setText(QStringLiteral("Sorry, No Matches Were Found."));
        viewer->TabSelected(2);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 2);
        QVERIFY(viewer->StatusLabel()->text().isEmpty());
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
        sendMouse(viewer->BtnIndex(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 1);
        sendMouse(viewer->BtnSearch(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 2);
        sendMouse(viewer->BtnContents(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(viewer->HelpTabs()->currentIndex(), 0);
    }

    // ------------------------------------------------------------ pixels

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
        const QColor light = viewer->LightShade(), dark = viewer->DarkShade();
        viewer->TabSelected(0);
        const QImage index = viewer->BtnIndex()->grab().toImage();
        const int h = index.height();
        // A closed tab: light fill, dark edges on all four sides, its picture at 10, 8.
        QCOMPARE(index.pixelColor(5, 5).rgba(), light.rgba());
        QCOMPARE(index.pixelColor(0, 10).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(36, 10).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(5, 0).rgba(), dark.rgba());
        QCOMPARE(index.pixelColor(5, h - 1).rgba(), dark.rgba());
        const QImage card = HelpPictures::navindex();
        QCOMPARE(index.pixelColor(10 + 5, 8 + 5).rgba(), card.pixelColor(5, 5).rgba());
        // The open Contents tab: no left and no bottom edge.
        const QImage &open = viewer->BtnContents()->surface();
        QCOMPARE(open.pixelColor(5, 0).rgba(), dark.rgba());
        QCOMPARE(open.pixelColor(36, 10).rgba(), dark.rgba());
        QCOMPARE(qAlpha(open.pixel(0, 10)), 0);
        QCOMPARE(qAlpha(open.pixel(5, h - 1)), 0);
        QCOMPARE(open.pixelColor(10 + 4, 8 + 4).rgba(), HelpPictures::withoutWhite(viewer->IconCategory).pixelColor(4, 4).rgba());
    }

    void toolbarButtonPixels()
    {
        open();
        const QColor bevel = viewer->palette().color(QPalette::Dark);
        QImage back = viewer->BtnBack()->grab().toImage();
        QCOMPARE(back.pixelColor(0, 0).rgba(), bevel.rgba());
        // The arrow's tip row: the grey look while there is no earlier page.
        const QPoint onArrow(2 + 8, 4 + 9);
        QCOMPARE(back.pixelColor(onArrow).rgba(), HelpPictures::navback().pixelColor(8, 9).rgba());
        // Masked out: the bar's colour shows.
        QCOMPARE(back.pixelColor(2 + 16, 4 + 0).rgba(), bevel.rgba());

        viewer->LoadHelpFile(page(QStringLiteral("port.htm")), true, false, QString());
        back = viewer->BtnBack()->grab().toImage();
        QCOMPARE(back.pixelColor(onArrow).rgba(), HelpPictures::navbackcr().pixelColor(8, 9).rgba());

        // Hovering an available button frames it in the light shade; leaving
        // paints the frame over in the bar's colour.
        viewer->repaint();
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(viewer->BtnHome(), &enter);
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), viewer->LightShade().rgba());
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(26, 26).rgba(), viewer->LightShade().rgba());
        // The button showing itself again keeps the frame; the bar being
        // drawn removes it.
        viewer->BtnHome()->repaint();
        QCOMPARE(viewer->BtnHome()->grab().toImage().pixelColor(0, 10).rgba(), viewer->LightShade().rgba());
        viewer->TopNavBar()->repaint();
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), bevel.rgba());
        QApplication::sendEvent(viewer->BtnHome(), &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewer->BtnHome(), &leave);
        QCOMPARE(viewer->BtnHome()->surface().pixelColor(0, 10).rgba(), bevel.rgba());
        // Next has no page to go to: entering draws nothing.
        const QImage before = viewer->BtnNext()->surface();
        QApplication::sendEvent(viewer->BtnNext(), &enter);
        QCOMPARE(viewer->BtnNext()->surface(), before);
    }

    void listButtonPixels()
    {
        open();
        const QColor bevel = viewer->palette().color(QPalette::Dark);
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

    // ------------------------------------------------------------ fonts

    void fontSizes_data()
    {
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
        for (QWidget *w : {static_cast<QWidget *>(viewer->HelpList()), static_cast<QWidget *>(viewer->IndexList()),
                           static_cast<QWidget *>(viewer->SearchList()), static_cast<QWidget *>(viewer->StatusLabel()),
                           static_cast<QWidget *>(viewer->IndexField()), static_cast<QWidget *>(viewer->SearchField())})
            QCOMPARE(w->font().pixelSize(), given);
    }

    void smallerAndLarger()
    {
        open();
        QCOMPARE(viewer->StatusLabel()->font().pixelSize(), 11);
        auto press = [](PaintCanvas *c) { sendMouse(c, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); };
        press(viewer->BtnSmaller());
        QCOMPARE(viewer->HelpList()->font().pixelSize(), 10);
        press(viewer->BtnSmaller());
        press(viewer->BtnSmaller());
        QCOMPARE(viewer->SearchField()->font().pixelSize(), 9);
        viewer->SetFontSize(15);
        press(viewer->BtnLarger());
        QCOMPARE(viewer->IndexList()->font().pixelSize(), 16);
        press(viewer->BtnLarger());
        QCOMPARE(viewer->StatusLabel()->font().pixelSize(), 16);
    }

    void fontNames()
    {
        open();
        const QString installed = QFontDatabase::families().value(0);
        QVERIFY(!installed.isEmpty());
        QVERIFY(VorUravViewer::FontCheck(installed.toUpper()));
        QVERIFY(!VorUravViewer::FontCheck(QStringLiteral("No Such Font 123")));
        viewer->AltFont = QStringLiteral("No Such Font 456");
        viewer->SetFontName(QStringLiteral("No Such Font 123"));
        QCOMPARE(viewer->HelpList()->font().family(), QApplication::font().family());
    }

    // ------------------------------------------------------------ list panes

    void listEventsReachTheContents()
    {
        open(true);
        HelpListBox *list = viewer->HelpList();
        RecordingContents::addRow(*list, QStringLiteral("c:Pages"));
        RecordingContents::addRow(*list, QStringLiteral("Welcome"));
        list->setCell(0, 1, QStringLiteral("helpbook/chapter[1]"));
        contents->children.insert(QStringLiteral("Pages"), {QStringLiteral("Port"), QStringLiteral("c:Deep")});
        contents->calls.clear();

        // Double click toggles the selected chapter; its rows come and go.
        list->setListIndex(0);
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
        const QRect second = list->visualItemRect(list->itemAtRow(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        QCOMPARE(list->ListIndex(), 1);
        QCOMPARE(contents->calls, QStringList{"GetSelectedTopic 1 0"});

        // Index and search selections open their topics.
        contents->calls.clear();
        viewer->IndexList()->AddRow(QStringLiteral("About"));
        viewer->IndexList()->setListIndex(0);
        viewer->SearchList()->AddRow(QStringLiteral("Port"));
        viewer->SearchList()->setListIndex(0);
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

        press(viewer->BtnExpand());
        QStringList titles;
        for (int i = 0; i < list->ListCount(); ++i)
            titles << list->List(i);
        QCOMPARE(titles, (QStringList{"Welcome", "A", "a1", "A2", "a21", "B", "b1"}));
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
        list->setListIndex(selected);
        viewer->TabSelected(pane);
        contents->calls.clear();
        sendMouse(step < 0 ? viewer->BtnUp() : viewer->BtnDown(), QEvent::MouseButtonPress, QPoint(3, 3),
                  Qt::LeftButton);
        QCOMPARE(list->ListIndex(), after);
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
        sendMouse(viewer->BtnDown(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        sendMouse(viewer->BtnUp(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QVERIFY(contents->calls.isEmpty());
    }

    void indexTypeAhead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("top");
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
        viewer->SetFontSize(16);
        viewer->resize(400, 200);
        for (const char *t : {"About", "Band", "Fault", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"})
            viewer->IndexList()->AddRow(QString::fromLatin1(t));
        contents->calls.clear();
        viewer->IndexField()->setText(typed);
        QCOMPARE(viewer->IndexList()->ScrollPosition(), top);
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
        auto files = [this] {
            QStringList out;
            for (int i = 0; i < viewer->history().size(); ++i)
                out << QFileInfo(viewer->history().fileAt(i)).fileName();
            return out;
        };
        auto press = [](PaintCanvas *c) { sendMouse(c, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); };
        auto state = [this] {
            return QStringLiteral("%1 %2 %3").arg(viewer->HistoryNum()).arg(viewer->IsBackHistory()).arg(
                viewer->IsNextHistory());
        };

        QCOMPARE(files(), (QStringList{"ZEV900Utility.html", ""}));
        QCOMPARE(state(), "0 0 0");
        press(viewer->BtnBack());
        QCOMPARE(state(), "0 0 0");
        viewer->LoadHelpFile(a, true, false, QString());
        viewer->LoadHelpFile(b, true, false, QString());
        QCOMPARE(files(), (QStringList{"firmware.htm", "port.htm", "ZEV900Utility.html", ""}));
        QCOMPARE(state(), "0 1 0");
        press(viewer->BtnBack());
        QCOMPARE(state(), "1 1 1");
        QCOMPARE(viewer->HelpView()->currentFile(), a);
        press(viewer->BtnBack());
        QCOMPARE(state(), "2 0 1");
        QCOMPARE(viewer->HelpView()->currentFile(), p);
        press(viewer->BtnNext());
        QCOMPARE(state(), "1 1 1");
        viewer->LoadHelpFile(c, true, false, QString());
        QCOMPARE(files(), (QStringList{"firmware.htm", "operate.htm", "port.htm", "ZEV900Utility.html", ""}));
        press(viewer->BtnBack());
        QCOMPARE(state(), "2 1 1");
        QCOMPARE(viewer->HelpView()->currentFile(), a);
        contents->calls.clear();
        press(viewer->BtnHome());
        QCOMPARE(files(), (QStringList{"firmware.htm", "operate.htm", "ZEV900Utility.html", "port.htm",
                                       "ZEV900Utility.html", ""}));
        QCOMPARE(state(), "2 1 1");
        QCOMPARE(contents->calls, QStringList{"ListTOC ZEV900Utility.html"});
    }

    // At the oldest page Back opens it again without moving.
    void backAtTheLastEntryReopensIt()
    {
        viewer = ViewerTestKit::makeViewer();
        viewer->CustomizeHelp();
        viewer->show();
        const QString a = page(QStringLiteral("port.htm"));
        viewer->LoadHelpFile(a, true, false, QString());
        QCOMPARE(viewer->history().size(), 2);
        QVERIFY(viewer->IsBackHistory());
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
        QVERIFY(!viewer->UHistoryMenu());
        viewer->LoadHelpFile(page(QStringLiteral("port.htm")), true, false, QString());
        sendMouse(viewer->BtnHistory(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QMenu *menu = viewer->UHistoryMenu();
        QVERIFY(menu);
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("port.htm"));
        QVERIFY(entries.at(0)->isChecked());
        QVERIFY(!entries.at(1)->isChecked());
        entries.at(1)->trigger();
        menu->close();
        QCOMPARE(viewer->HelpView()->currentFile(), page(QStringLiteral("ZEV900Utility.html")));
        QCOMPARE(viewer->history().size(), 4);
    }

    // ------------------------------------------------------------ keys

    void boundsKeptWhenDeactivated()
    {
        open();
        viewer->setGeometry(QRect(120, 90, 610, 330));
        VorUravGlobals::UHelpLeft = VorUravGlobals::UHelpWidth = 0;
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QWidget other;
        other.show();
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
        QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("control and shift") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("w alone") << Qt::KeyboardModifiers(Qt::NoModifier) << false;
    }

    void controlW()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        open();
        viewer->setGeometry(QRect(150, 120, 640, 380));
        VorUravGlobals::UHelpLeft = VorUravGlobals::UHelpTop = 0;
        for (QWidget *target : {static_cast<QWidget *>(viewer->HelpView()), static_cast<QWidget *>(viewer->HelpList())}) {
            if (!viewer)
                break;
            QTest::keyClick(target, Qt::Key_W, modifiers);
        }
        QCoreApplication::processEvents();
        QCOMPARE(viewer.isNull() || viewer->isClosed(), closes);
        if (closes) {
            QCOMPARE(VorUravGlobals::UHelpLeft, 150);
            QCOMPARE(VorUravGlobals::UHelpTop, 120);
            QCOMPARE(VorUravGlobals::UHelpWidth, 640);
            QCOMPARE(VorUravGlobals::UHelpHeight, 380);
        }
    }
};

ZEV_TEST_MAIN(TestVorUravViewer)
#include "tst_voruravviewer.moc"
