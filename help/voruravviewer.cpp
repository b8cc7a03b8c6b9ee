/*
 * Builds the help window's controls on a fixed 700 by 400 design. Each control is placed through
 * DesignLayout together with the edges it stays locked to, and the layout moves and stretches it
 * as the window resizes. Painted canvases serve as the navigation, tab and list buttons, and their
 * paint and mouse callbacks are bound to the window's handlers. A stacked widget holds the
 * Contents, Index and Search panes, whose lists and fields are wired to handlers named after them.
 * Contents and search work goes to owned hook objects, which start as defaults and can be replaced
 * through setContents and setSearch.
 */
#include "help/voruravviewer.h"

#include "foundation/designlayout.h"
#include "help/contentslists.h"
#include "help/helplistbox.h"
#include "help/helppageview.h"
#include "help/helppictures.h"
#include "help/paintcanvas.h"
#include "help/searchpane.h"
#include "help/viewerhooks.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// The window as it was drawn; every control position below is in pixels
// of this content area.
constexpr QSize kDesignSize(700, 400);
// A pixel size rather than a point size, so the text keeps the design's proportions to the control
// rectangles.
constexpr int kDesignFontPx = 11;

// Short names for the anchor bits; a control's anchors are an OR of these, with 0 for none.
constexpr int L = DesignLayout::Left;
constexpr int T = DesignLayout::Top;
constexpr int R = DesignLayout::Right;
constexpr int B = DesignLayout::Bottom;

// Starts from the widget's current font, so only the size changes and the family and other
// attributes stay.
void setPixelFont(QWidget *widget, int px)
{
    QFont font = widget->font();
    font.setPixelSize(px);
    widget->setFont(font);
}

} // namespace

VorUravViewer::VorUravViewer()
    : mContents(std::make_unique<ContentsLists>())
    , mSearch(std::make_unique<SearchPane>())
{
    setObjectName(QStringLiteral("VorUravViewer"));
    setWindowTitle(QStringLiteral("Help"));
    // A help window is never what keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Qt deletes the window once it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignSize);
    // The engine also adds this minimum, plus the frame, as the floor when it fits the window onto
    // a screen.
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    setMouseTracking(true);
    // rect().center() is relative to the widget, so the difference is the top-left corner that
    // centres the design-sized window on the screen's available area; the engine may move it later
    // to the remembered bounds.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The layout must exist before createControls, because every place() call goes through it.
    mLayout = new DesignLayout(this, kDesignSize);
    createControls();
    // Runs only after all controls exist, so the open handler can reach any of them.
    Event_Open();
}

VorUravViewer::~VorUravViewer() = default;

void VorUravViewer::setContents(std::unique_ptr<ViewerContents> contents)
{
    // The move assignment destroys the previous hook here, together with any state it kept.
    mContents = std::move(contents);
}

void VorUravViewer::setSearch(std::unique_ptr<ViewerSearch> search)
{
    mSearch = std::move(search);
}

void VorUravViewer::place(QWidget *widget, const QRect &rect, int anchors)
{
    // Stored on the widget so that setCurrentRect can read the anchors back later.
    widget->setProperty("anchors", anchors);
    mLayout->place(widget, rect, anchors);
    // mControls gathers every placed control in the order it was placed.
    mControls.append(widget);
}

QRect VorUravViewer::currentRect(QWidget *widget) const
{
    return mLayout->currentRect(widget);
}

void VorUravViewer::setCurrentRect(QWidget *widget, const QRect &rect)
{
    // The layout keeps design rectangles and moves them by the locked
    // edges; the rectangle wanted now is turned back into design terms.
    const int a = widget->property("anchors").toInt();
    // dw and dh are how far the window is from its design size; at 900 by 500 they are 200 and
    // 100.
    const int dw = width() - kDesignSize.width();
    const int dh = height() - kDesignSize.height();
    QRect design = rect;
    // A control locked left and right has been stretched by dw, so its design width is the current
    // width less dw (660 becomes 460). A control locked right only has been shifted by dw, so it
    // is moved back. A control locked left only, or to no edge, already has its x in design terms.
    if ((a & L) && (a & R))
        design.setWidth(rect.width() - dw);
    else if (a & R)
        design.translate(-dw, 0);
    // The same rule applies vertically, with dh and the top and bottom bits.
    if ((a & T) && (a & B))
        design.setHeight(rect.height() - dh);
    else if (a & B)
        design.translate(0, -dh);
    mLayout->setDesignRect(widget, design);
}

PaintCanvas *VorUravViewer::canvas(const char *name, QWidget *parent, const QRect &rect, int anchors,
                                   const QString &tip)
{
    // The canvas is created on the given parent, named, given its tip and placed like any other
    // control; the caller binds its callbacks.
    auto *c = new PaintCanvas(parent);
    c->setObjectName(QLatin1String(name));
    c->setToolTip(tip);
    place(c, rect, anchors);
    return c;
}

void VorUravViewer::createControls()
{
    // No edge is locked, so setCurrentRect treats its rectangle as already in design terms.
    w_TopNavSpacer = canvas("TopNavSpacer", this, QRect(0, 0, 240, 4), 0, QString());
    w_TopNavSpacer->onPaint = [this] { TopNavSpacer_Paint(); };

    // The Back, Next, Home, Print and History buttons below are created as children of this bar.
    w_TopNavBar = canvas("TopNavBar", this, QRect(108, 4, 132, 32), L | T, QString());
    w_TopNavBar->onPaint = [this] { TopNavBar_Paint(); };

    w_BtnBack = canvas("BtnBack", w_TopNavBar, QRect(117, 5, 21, 27), L | T, QStringLiteral("Go Back in the History"));
    w_BtnBack->onMouseDown = [this] { BtnBack_MouseDown(); };
    // The second argument to hoverFrame is whether the button has anything to act on now: history
    // behind, history ahead, true for Home and Print, and mHistory.menuAvailable() for History.
    w_BtnBack->onMouseEnter = [this] { hoverFrame(w_BtnBack, IsBackHistory()); };
    w_BtnBack->onMouseExit = [this] { unhoverFrame(w_BtnBack); };

    w_BtnNext = canvas("BtnNext", w_TopNavBar, QRect(138, 5, 21, 27), L | T,
                       QStringLiteral("Go Forward in the History"));
    w_BtnNext->onMouseDown = [this] { BtnNext_MouseDown(); };
    w_BtnNext->onMouseEnter = [this] { hoverFrame(w_BtnNext, IsNextHistory()); };
    w_BtnNext->onMouseExit = [this] { unhoverFrame(w_BtnNext); };

    w_BtnHome = canvas("BtnHome", w_TopNavBar, QRect(175, 5, 27, 27), L | T, QStringLiteral("Go to the Home Page"));
    w_BtnHome->onMouseDown = [this] { BtnHome_MouseDown(); };
    w_BtnHome->onMouseEnter = [this] { hoverFrame(w_BtnHome, true); };
    w_BtnHome->onMouseExit = [this] { unhoverFrame(w_BtnHome); };

    w_BtnPrint = canvas("BtnPrint", w_TopNavBar, QRect(203, 5, 27, 27), L | T,
                        QStringLiteral("Print the Selected Page"));
    w_BtnPrint->onMouseDown = [this] { BtnPrint_MouseDown(); };
    w_BtnPrint->onMouseEnter = [this] { hoverFrame(w_BtnPrint, true); };
    w_BtnPrint->onMouseExit = [this] { unhoverFrame(w_BtnPrint); };
    // Print starts disabled and hidden, and nothing in this code shows it.
    w_BtnPrint->setEnabled(false);
    w_BtnPrint->setVisible(false);

    w_BtnHistory = canvas("BtnHistory", w_TopNavBar, QRect(159, 18, 15, 14), L | T, QStringLiteral("History List"));
    w_BtnHistory->onMouseDown = [this] { ShowUHistoryMenu(); };
    w_BtnHistory->onMouseEnter = [this] { hoverFrame(w_BtnHistory, mHistory.menuAvailable()); };
    w_BtnHistory->onMouseExit = [this] { unhoverFrame(w_BtnHistory); };
    for (PaintCanvas *b : {w_BtnBack, w_BtnNext, w_BtnHome, w_BtnPrint, w_BtnHistory})
        b->setOpaque(true);

    w_HelpTabs = new QStackedWidget(this);
    w_HelpTabs->setObjectName(QStringLiteral("HelpTabs"));
    // Pages are added in the order Contents, Index, Search, so their indexes 0, 1 and 2 match the
    // pane numbers that TabSelected and the tab painters use.
    for (int i = 0; i < 3; ++i)
        w_HelpTabs->addWidget(new QWidget(w_HelpTabs));
    w_HelpTabs->setCurrentIndex(0);
    // Locked left, top and bottom, the pane grows with the window's height but keeps its width.
    place(w_HelpTabs, QRect(-1, 44, 232, 331), L | T | B);
    QWidget *contentsPage = w_HelpTabs->widget(0);
    QWidget *indexPage = w_HelpTabs->widget(1);
    QWidget *searchPage = w_HelpTabs->widget(2);
    connect(w_HelpTabs, &QStackedWidget::currentChanged, this, [this] { HelpTabs_Change(); });

    w_SearchField = new QLineEdit(searchPage);
    w_SearchField->setObjectName(QStringLiteral("SearchField"));
    place(w_SearchField, QRect(5, 44, 190, 22), L | T);
    // Return here and the Find button both run StartSearch.
    connect(w_SearchField, &QLineEdit::returnPressed, this, [this] { StartSearch(); });

    w_HelpList = new HelpListBox(contentsPage);
    w_HelpList->setObjectName(QStringLiteral("HelpList"));
    place(w_HelpList, QRect(-1, 44, 231, 326), L | T | B);
    // The Contents list reports clicks, double-clicks and row expansion or collapse to the
    // window's handlers.
    connect(w_HelpList, &HelpListBox::CellClick, this, &VorUravViewer::HelpList_CellClick);
    connect(w_HelpList, &HelpListBox::CollapseRow, this, &VorUravViewer::HelpList_CollapseRow);
    connect(w_HelpList, &HelpListBox::DoubleClick, this, &VorUravViewer::HelpList_DoubleClick);
    connect(w_HelpList, &HelpListBox::ExpandRow, this, &VorUravViewer::HelpList_ExpandRow);

    w_SearchList = new HelpListBox(searchPage);
    w_SearchList->setObjectName(QStringLiteral("SearchList"));
    place(w_SearchList, QRect(-1, 72, 231, 298), L | T | B);
    connect(w_SearchList, &HelpListBox::Change, this, &VorUravViewer::SearchList_Change);

    w_SearchBtn = new QToolButton(searchPage);
    w_SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    w_SearchBtn->setIcon(QIcon(QPixmap::fromImage(HelpPictures::navfind())));
    w_SearchBtn->setIconSize(QSize(16, 16));
    w_SearchBtn->setToolTip(QStringLiteral("Find"));
    // A button with no focus leaves the keyboard focus in SearchField when it is clicked, and
    // stays out of the tab chain.
    w_SearchBtn->setFocusPolicy(Qt::NoFocus);
    // No anchors, so it keeps its design position next to the field.
    place(w_SearchBtn, QRect(200, 44, 30, 22), 0);
    connect(w_SearchBtn, &QToolButton::clicked, this, [this] { StartSearch(); });

    w_IndexField = new QLineEdit(indexPage);
    w_IndexField->setObjectName(QStringLiteral("IndexField"));
    place(w_IndexField, QRect(5, 44, 225, 22), L | T);
    // Runs on every change to the text, including each keystroke.
    connect(w_IndexField, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });

    w_IndexList = new HelpListBox(indexPage);
    w_IndexList->setObjectName(QStringLiteral("IndexList"));
    place(w_IndexList, QRect(-1, 72, 231, 298), L | T | B);
    connect(w_IndexList, &HelpListBox::Change, this, &VorUravViewer::IndexList_Change);

    // Locked left only, so it gets no vertical adjustment and stays at design height 200.
    w_VertGrabber = canvas("VertGrabber", this, QRect(233, 200, 3, 24), L, QString());
    w_VertGrabber->setBackdrop(HelpPictures::grabber());
    w_VertGrabber->onMouseEnter = [this] { VertGrabber_MouseEnter(); };
    w_VertGrabber->onMouseExit = [this] { VertGrabber_MouseExit(); };

    w_StatusLabel = new QLabel(this);
    w_StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // The background is filled so the label paints its own backdrop under the grey text.
    w_StatusLabel->setAutoFillBackground(true);
    w_StatusLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette grey = w_StatusLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    w_StatusLabel->setPalette(grey);
    // It stretches across with the window's width and follows the bottom edge.
    place(w_StatusLabel, QRect(243, 375, 442, 20), L | R | B);

    w_HelpView = new HelpPageView(this);
    w_HelpView->setObjectName(QStringLiteral("HelpView"));
    w_HelpView->setFocusPolicy(Qt::StrongFocus);
    // Tab moves the focus onward instead of being taken by the view, which the tab chain below
    // relies on.
    w_HelpView->setTabChangesFocus(true);
    place(w_HelpView, QRect(240, 0, 460, 370), L | T | R | B);
    // Each link URL goes to HelpView_CancelLoad, and its answer is returned to the view.
    w_HelpView->linkFilter = [this](const QString &url) { return HelpView_CancelLoad(url); };
    connect(w_HelpView, &HelpPageView::DocumentComplete, this, &VorUravViewer::HelpView_DocumentComplete);
    connect(w_HelpView, &HelpPageView::StatusChanged, this, &VorUravViewer::HelpView_StatusChanged);
    connect(w_HelpView, &HelpPageView::Error, this, &VorUravViewer::HelpView_Error);

    // The three tab buttons sit 36 pixels apart but are 37 wide, so neighbours overlap by one
    // pixel; each paints itself as selected when its page is current.
    w_BtnContents = canvas("BtnContents", this, QRect(0, 4, 37, 32), L | T, QStringLiteral("Contents"));
    w_BtnContents->onMouseDown = [this] { TabSelected(0); };
    w_BtnContents->onPaint = [this] { PaintContents(w_HelpTabs->currentIndex() == 0); };
    w_BtnIndex = canvas("BtnIndex", this, QRect(36, 4, 37, 32), L | T, QStringLiteral("Index"));
    w_BtnIndex->onMouseDown = [this] { TabSelected(1); };
    w_BtnIndex->onPaint = [this] { PaintIndex(w_HelpTabs->currentIndex() == 1); };
    w_BtnSearch = canvas("BtnSearch", this, QRect(72, 4, 37, 32), L | T, QStringLiteral("Search"));
    w_BtnSearch->onMouseDown = [this] { TabSelected(2); };
    w_BtnSearch->onPaint = [this] { PaintSearch(w_HelpTabs->currentIndex() == 2); };

    struct ListButton
    {
        // A reference to the member pointer, so the loop below fills w_BtnSmaller and the others
        // in place.
        PaintCanvas *&canvas;
        const char *name;
        QRect rect;
        const char *tip;
        QImage (*picture)();
        bool rightHand;
        std::function<void()> press;
    };
    // The buttons come in left and right pairs, and rightHand marks the second of each pair for
    // paintListButton.
    const ListButton listButtons[] = {
        {w_BtnSmaller, "BtnSmaller", {53, 376, 16, 18}, "Make List Text Smaller", HelpPictures::navtssmall, false,
         [this] { BtnSmaller_MouseDown(); }},
        {w_BtnLarger, "BtnLarger", {69, 376, 17, 18}, "Make List Text Bigger", HelpPictures::navtslarge, true,
         [this] { BtnLarger_MouseDown(); }},
        {w_BtnUp, "BtnUp", {10, 376, 16, 18}, "Select the Previous Topic", HelpPictures::navlstup, false,
         [this] { stepTopic(-1); }},
        {w_BtnDown, "BtnDown", {26, 376, 17, 18}, "Select the Next Topic", HelpPictures::navlstdown, true,
         [this] { stepTopic(1); }},
        {w_BtnCollapse, "BtnCollapse", {96, 376, 16, 18}, "Collapse Contents List", HelpPictures::navlstcoll, false,
         [this] { expandAll(false); }},
        {w_BtnExpand, "BtnExpand", {112, 376, 17, 18}, "Expand Contents List", HelpPictures::navlstexp, true,
         [this] { expandAll(true); }},
    };
    for (const ListButton &b : listButtons) {
        // Locked left and bottom, the row stays at the window's bottom edge as it grows.
        b.canvas = canvas(b.name, this, b.rect, L | B, QString::fromLatin1(b.tip));
        PaintCanvas *c = b.canvas;
        const auto picture = b.picture;
        const bool rightHand = b.rightHand;
        // The values are copied into the lambda because listButtons is local to this function and
        // b would dangle once it returns.
        c->onPaint = [this, c, picture, rightHand] { paintListButton(c, picture(), rightHand); };
        c->onMouseDown = b.press;
        c->setOpaque(true);
    }

    // The lists, fields and label start in the design's 11-pixel system font.
    for (QWidget *w : {static_cast<QWidget *>(w_HelpList), static_cast<QWidget *>(w_SearchList),
                       static_cast<QWidget *>(w_IndexList), static_cast<QWidget *>(w_SearchField),
                       static_cast<QWidget *>(w_IndexField), static_cast<QWidget *>(w_StatusLabel)})
        setPixelFont(w, kDesignFontPx);

    // The page view first, then the pane's controls; Qt skips those of the
    // pages not shown.
    setTabOrder(w_HelpView, w_SearchField);
    // This chain fixes the tab order between the panes' controls; Qt skips any control on a hidden
    // page.
    setTabOrder(w_SearchField, w_HelpList);
    setTabOrder(w_HelpList, w_SearchList);
    setTabOrder(w_SearchList, w_IndexField);
    setTabOrder(w_IndexField, w_IndexList);

    // Control+W closes the window from whichever control has the focus.
    for (QWidget *w : {static_cast<QWidget *>(w_HelpView), static_cast<QWidget *>(w_SearchField),
                       static_cast<QWidget *>(w_HelpList), static_cast<QWidget *>(w_SearchList),
                       static_cast<QWidget *>(w_IndexField), static_cast<QWidget *>(w_IndexList)})
        w->installEventFilter(this);
}
