// The help viewer's window events, the splitter, and the events of the
// list panes and the list buttons.
#include "help/voruravviewer.h"

#include "help/helplistbox.h"
#include "help/helppageview.h"
#include "help/paintcanvas.h"
#include "help/viewerhooks.h"
#include "help/voruravglobals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// The splitter's limits: the pane never narrower than at its design place,
// the page view never narrower than 210 pixels when there is room for it.
constexpr int kPaneMin = 230;
constexpr int kPageMargin = 220;

} // namespace

void VorUravViewer::Event_Open()
{
    // The history starts with its one empty entry, at 0, both steps off.
    UseVirtualVolume = false;
    mIsUHLink = false;
    mLightShade = lightShadeFrom(lightBevel());
    mDarkShade = darkShadeFrom(darkBevel());
}

void VorUravViewer::storeBounds()
{
    // The frame's corner, as the engine applies it (VorUravGlobals).
    VorUravGlobals::UHelpLeft = x();
    VorUravGlobals::UHelpTop = y();
    VorUravGlobals::UHelpWidth = width();
    VorUravGlobals::UHelpHeight = height();
}

void VorUravViewer::closeEvent(QCloseEvent *event)
{
    if (!mClosed) {
        mClosed = true;
        // A window that was never shown has no place of its own to keep:
        // its bounds would put the next window at the screen's corner.
        if (isVisible())
            storeBounds();
        VorUravGlobals::UHClosed();
    }
    event->accept();
}

void VorUravViewer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !mClosed)
        storeBounds();
    QWidget::changeEvent(event);
}

void VorUravViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!w_VertGrabber)
        return;
    const QRect grip = currentRect(w_VertGrabber);
    setCurrentRect(w_VertGrabber, QRect(grip.x(), height() / 2, grip.width(), grip.height()));
    // A narrower window must not leave the page view without room: a
    // boundary right of its design place moves back, never left of it.
    if (mSplitter > kPaneMin && width() - mSplitter - 10 < kPageMargin - 10)
        setSplitter(qMax(kPaneMin, width() - kPageMargin));
}

bool VorUravViewer::Event_KeyDown(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_W && (event->modifiers() & Qt::ControlModifier) && !mClosed)
        close();
    return false;
}

void VorUravViewer::keyPressEvent(QKeyEvent *event)
{
    Event_KeyDown(event);
    QWidget::keyPressEvent(event);
}

bool VorUravViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        Event_KeyDown(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool VorUravViewer::IsCursorGrabbing(int x, int y) const
{
    const QRect list = currentRect(w_HelpList);
    return x > list.width() - 1 && x < currentRect(w_HelpView).left() && y > list.top() && y < height();
}

void VorUravViewer::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && IsCursorGrabbing(at.x(), at.y())) {
        mDragging = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VorUravViewer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (mDragging && (event->buttons() & Qt::LeftButton))
        Event_MouseDrag(at.x(), at.y());
    else
        Event_MouseMove(at.x(), at.y());
}

void VorUravViewer::mouseReleaseEvent(QMouseEvent *event)
{
    mDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void VorUravViewer::Event_MouseMove(int x, int y)
{
    setCursor(IsCursorGrabbing(x, y) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void VorUravViewer::VertGrabber_MouseEnter()
{
    w_VertGrabber->setCursor(Qt::SizeHorCursor);
}

void VorUravViewer::VertGrabber_MouseExit()
{
    w_VertGrabber->setCursor(Qt::ArrowCursor);
}

void VorUravViewer::Event_MouseDrag(int x, int)
{
    const int w = width();
    int p;
    if (kPaneMin <= x && x <= w - kPageMargin)
        p = x;
    else if (x < kPaneMin)
        p = kPaneMin;
    else
        p = w - kPageMargin;
    setSplitter(p);
}

void VorUravViewer::setSplitter(int p)
{
    const int w = width();
    auto setWidth = [this](QWidget *c, int width) {
        QRect r = currentRect(c);
        r.setWidth(width);
        setCurrentRect(c, r);
    };
    auto setLeft = [this](QWidget *c, int left) {
        QRect r = currentRect(c);
        r.moveLeft(left);
        setCurrentRect(c, r);
    };
    setWidth(w_HelpList, p + 1);
    setWidth(w_SearchField, p - 40);
    setLeft(w_SearchBtn, p - 30);
    setWidth(w_SearchList, p + 1);
    setWidth(w_IndexList, p + 1);
    setWidth(w_IndexField, p - 5);
    setWidth(w_HelpTabs, p + 2);
    setLeft(w_VertGrabber, p + 3);
    setLeft(w_HelpView, p + 10);
    setWidth(w_HelpView, w - (p + 10));
    setWidth(w_TopNavSpacer, p + 10);
    setWidth(w_TopNavBar, p + 10 - currentRect(w_TopNavBar).left());
    setLeft(w_StatusLabel, p + 13);
    setWidth(w_StatusLabel, w - (p + 29));
    mSplitter = p;
}

// ------------------------------------------------------------ fonts

bool VorUravViewer::FontCheck(const QString &name)
{
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void VorUravViewer::SetFontName(const QString &name)
{
    QString family;
    if (FontCheck(name))
        family = name;
    else if (FontCheck(AltFont))
        family = AltFont;
    else
        family = QApplication::font().family(); // "System"
    for (QWidget *w : {static_cast<QWidget *>(w_HelpList), static_cast<QWidget *>(w_SearchList),
                       static_cast<QWidget *>(w_SearchField), static_cast<QWidget *>(w_IndexList),
                       static_cast<QWidget *>(w_IndexField), static_cast<QWidget *>(w_StatusLabel)}) {
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    }
}

void VorUravViewer::SetFontSize(qint64 size)
{
    // Sizes are pixels: the design's points were drawn at 72 dpi.
    const int px = size > 8 && size < 17 ? int(size) : 11;
    for (QWidget *w : {static_cast<QWidget *>(w_HelpList), static_cast<QWidget *>(w_IndexList),
                       static_cast<QWidget *>(w_SearchList), static_cast<QWidget *>(w_StatusLabel),
                       static_cast<QWidget *>(w_IndexField), static_cast<QWidget *>(w_SearchField)}) {
        QFont f = w->font();
        f.setPixelSize(px);
        w->setFont(f);
    }
}

// ------------------------------------------------------------ panes

void VorUravViewer::TabSelected(int pane)
{
    if (pane < 0 || pane > 2)
        return;
    w_HelpTabs->setCurrentIndex(pane);
    if (pane == 2)
        w_SearchField->setFocus();
    PaintContents(pane == 0);
    PaintIndex(pane == 1);
    PaintSearch(pane == 2);
    if (pane == 0) {
        w_BtnCollapse->setVisible(true);
        w_BtnCollapse->setEnabled(true);
        w_BtnExpand->setVisible(true);
        w_BtnExpand->setEnabled(true);
    } else {
        w_BtnCollapse->setEnabled(false);
        w_BtnCollapse->setVisible(false);
        w_BtnExpand->setEnabled(false);
        w_BtnExpand->setVisible(false);
    }
}

void VorUravViewer::HelpTabs_Change()
{
    // A status or search message belongs to the pane it was given on.
    w_StatusLabel->setText(QString());
    w_HelpTabs->update();
}

void VorUravViewer::ListTOC(const QString &page)
{
    if (mContents)
        mContents->ListTOC(*this, page);
}

void VorUravViewer::GetSelectedTopic(int row, int pane)
{
    if (mContents)
        mContents->GetSelectedTopic(*this, row, pane);
}

void VorUravViewer::StartSearch()
{
    if (mSearch)
        mSearch->StartSearch(*this);
}

void VorUravViewer::OpenSearch(const QString &term)
{
    if (mSearch)
        mSearch->OpenSearch(*this, term);
}

bool VorUravViewer::HelpList_CellClick(int row, int)
{
    GetSelectedTopic(row, 0);
    return false;
}

void VorUravViewer::HelpList_DoubleClick()
{
    const int r = w_HelpList->ListIndex();
    if (r < 0)
        return;
    w_HelpList->setExpanded(r, !w_HelpList->Expanded(r));
}

void VorUravViewer::HelpList_ExpandRow(int row)
{
    w_HelpList->setRowPicture(row, IconCategoryOpen);
    const QString address = w_HelpList->Cell(row, 1);
    const QVariant chapter = w_HelpList->CellTag(row, 1);
    // The contents code reads RowsAdded as soon as the expansion returns.
    if (chapter.isValid() && mContents)
        RowsAdded = mContents->ListTOCFolder(*this, chapter, address, row);
}

void VorUravViewer::HelpList_CollapseRow(int row)
{
    w_HelpList->setRowPicture(row, IconCategory);
}

void VorUravViewer::IndexList_Change()
{
    GetSelectedTopic(w_IndexList->ListIndex(), 1);
}

void VorUravViewer::SearchList_Change()
{
    GetSelectedTopic(w_SearchList->ListIndex(), 2);
}

void VorUravViewer::IndexField_TextChange()
{
    // Scrolls to the first title that starts with the typed text; the
    // selection stays, so nothing opens until the user picks a row.
    const int n = w_IndexList->ListCount();
    if (n == 0)
        return;
    QStringList titles;
    titles.reserve(n);
    for (int i = 0; i < n; ++i)
        titles.append(w_IndexList->List(i));
    const int row = HelpIndex::typeAheadRow(titles, w_IndexField->text());
    if (row >= 0)
        w_IndexList->setScrollPosition(row);
}

// ------------------------------------------------------------ list buttons

HelpListBox *VorUravViewer::shownList() const
{
    switch (w_HelpTabs->currentIndex()) {
    case 1:
        return w_IndexList;
    case 2:
        return w_SearchList;
    default:
        return w_HelpList;
    }
}

void VorUravViewer::BtnSmaller_MouseDown()
{
    const int s = w_StatusLabel->font().pixelSize();
    if (s > 9)
        SetFontSize(s - 1);
}

void VorUravViewer::BtnLarger_MouseDown()
{
    const int s = w_StatusLabel->font().pixelSize();
    if (s < 16)
        SetFontSize(s + 1);
}

void VorUravViewer::stepTopic(int step)
{
    HelpListBox *list = shownList();
    const int count = list->ListCount();
    if (count == 0)
        return;
    const int r = list->ListIndex();
    const int target = r + step;
    // Past either end, or Up with nothing selected, the selection stays;
    // Down with nothing selected takes the first row.
    if (target < 0 || target >= count)
        return;
    if (r >= 0)
        list->setSelected(r, false);
    list->setSelected(target, true);
    if (list == w_HelpList)
        GetSelectedTopic(list->ListIndex(), 0);
}

void VorUravViewer::expandAll(bool expand)
{
    if (w_HelpTabs->currentIndex() != 0)
        return;
    // The row count changes as chapters open and close; an opened
    // chapter's children come next, so nested chapters open in one pass.
    int last = w_HelpList->ListCount() - 1;
    for (int j = 0; j <= last; ++j) {
        if (w_HelpList->Cell(j, 2).compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0) {
            w_HelpList->setExpanded(j, expand);
            last = w_HelpList->ListCount() - 1;
        }
    }
}
