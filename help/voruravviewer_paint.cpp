// The help viewer's painted controls: toolbar, pane tabs, list buttons.
#include "help/voruravviewer.h"

#include "help/helppictures.h"
#include "help/paintcanvas.h"

#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Each colour part drops by the same amount, alpha ignored: (60, 30, 200) lowered by 50 gives (10,
// 0, 150).
QColor lowered(const QColor &c, int by)
{
    // A shade below black stays black rather than wrapping round.
    return QColor(qMax(0, c.red() - by), qMax(0, c.green() - by), qMax(0, c.blue() - by));
}

// The button's look for its state, cut to the size of its first look and
// masked. Null when a picture it needs is missing: the button is then
// drawn without it.
QImage composite(const QImage &look, const QImage &size, const QImage &mask)
{
    if (look.isNull() || size.isNull())
        return QImage();
    // The canvas takes its size from size, not from look: a larger look is cut at the right and
    // bottom, a smaller one leaves transparent edges.
    QImage image(size.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(0, 0, look);
    p.end();
    return HelpPictures::masked(image, mask);
}

} // namespace

// A light bevel of (240, 240, 240) gives (190, 190, 190).
QColor VorUravViewer::lightShadeFrom(const QColor &lightBevel)
{
    return lowered(lightBevel, 50);
}

// A dark bevel of (64, 64, 64) gives (24, 24, 24); (30, 64, 64) stays as it is, because red is
// below 40, so no part is lowered when any one is too dark.
QColor VorUravViewer::darkShadeFrom(const QColor &darkBevel)
{
    if (darkBevel.red() >= 40 && darkBevel.green() >= 40 && darkBevel.blue() >= 40)
        return lowered(darkBevel, 40);
    return QColor(darkBevel.red(), darkBevel.green(), darkBevel.blue());
}

QColor VorUravViewer::darkBevel() const
{
    return palette().color(QPalette::Dark);
}

QColor VorUravViewer::lightBevel() const
{
    return palette().color(QPalette::Light);
}

void VorUravViewer::paintButton(PaintCanvas *button, const QImage &look, const QImage &size, const QImage &mask,
                                QPoint at)
{
    PaintCanvas::Graphics g(button);
    // Filling the whole canvas also covers any hover frame left by hoverFrame.
    g.fill(darkBevel());
    g.picture(at.x(), at.y(), composite(look, size, mask));
}

void VorUravViewer::PaintBack()
{
    // The plain look always sets the size, so the look shown while a step back is possible is cut
    // to the plain look's size.
    paintButton(w_BtnBack, IsBackHistory() ? HelpPictures::navbackcr() : HelpPictures::navback(),
                HelpPictures::navback(), HelpPictures::navbackmask(), QPoint(2, 4));
}

void VorUravViewer::PaintNext()
{
    paintButton(w_BtnNext, IsNextHistory() ? HelpPictures::navnextcr() : HelpPictures::navnext(),
                HelpPictures::navnext(), HelpPictures::navnextmask(), QPoint(4, 4));
}

void VorUravViewer::PaintHome()
{
    paintButton(w_BtnHome, HelpPictures::navhome(), HelpPictures::navhome(), HelpPictures::navhomemask(),
                QPoint(4, 4));
}

void VorUravViewer::PaintPrint()
{
    if (!ShowPrintButton)
        return;
    paintButton(w_BtnPrint, HelpPictures::navprint(), HelpPictures::navprint(), HelpPictures::navprintmask(),
                QPoint(4, 4));
}

void VorUravViewer::PaintHistory()
{
    paintButton(w_BtnHistory,
                mHistory.menuAvailable() ? HelpPictures::navhistorycr() : HelpPictures::navhistory(),
                HelpPictures::navhistory(), HelpPictures::navhistorymask(), QPoint(3, 4));
}

void VorUravViewer::TopNavSpacer_Paint()
{
    PaintCanvas::Graphics(w_TopNavSpacer).fill(darkBevel());
}

void VorUravViewer::TopNavBar_Paint()
{
    {
        // Kept in its own scope so the bar's Graphics ends before the buttons are drawn.
        PaintCanvas::Graphics g(w_TopNavBar);
        const int w = w_TopNavBar->width(), h = w_TopNavBar->height();
        g.fill(darkBevel());
        // Only the left and bottom edges are drawn, in the dark shade.
        g.line(0, 0, 0, h, mDarkShade);
        g.line(0, h - 1, w, h - 1, mDarkShade);
    }
    PaintBack();
    PaintHistory();
    PaintNext();
    PaintHome();
    if (ShowPrintButton)
        PaintPrint();
}

// The frame exists only in the button's pixels until it is next drawn.
void VorUravViewer::hoverFrame(PaintCanvas *button, bool available)
{
    // Buttons that cannot act get no frame.
    if (!available)
        return;
    PaintCanvas::Graphics g(button);
    const int w = button->width(), h = button->height();
    g.line(0, 0, 0, h, mLightShade);
    g.line(0, 0, w, 0, mLightShade);
    g.line(w - 1, 0, w - 1, h, mLightShade);
    g.line(0, h - 1, w, h - 1, mLightShade);
}

// The dark bevel is the colour paintButton fills with, so these four lines erase the hover frame
// without redrawing the picture.
void VorUravViewer::unhoverFrame(PaintCanvas *button)
{
    PaintCanvas::Graphics g(button);
    const int w = button->width(), h = button->height();
    const QColor c = darkBevel();
    g.line(0, 0, 0, h, c);
    g.line(0, 0, w, 0, c);
    g.line(w - 1, 0, w - 1, h, c);
    g.line(0, h - 1, w, h - 1, c);
}

void VorUravViewer::paintTab(PaintCanvas *tab, const QImage &image, const QImage &mask, bool leftEdge, bool selected)
{
    PaintCanvas::Graphics g(tab);
    const int w = tab->width(), h = tab->height();
    // The unselected tab is filled with the light shade and gets a bottom line; the selected one
    // is cleared and left open at the bottom.
    if (selected) {
        // The open tab has no bottom edge: it opens into the pane below.
        g.clear();
    } else {
        g.fill(mLightShade);
    }
    g.line(0, 0, w, 0, mDarkShade);
    g.line(w - 1, 0, w - 1, h, mDarkShade);
    // The Contents tab is the only one drawn without a left edge.
    if (leftEdge)
        g.line(0, 0, 0, h, mDarkShade);
    if (!selected)
        g.line(0, h - 1, w, h - 1, mDarkShade);
    // The tab's picture is its own size source, so it is never cut by composite.
    g.picture(10, 8, composite(image, image, mask));
}

void VorUravViewer::PaintContents(bool selected)
{
    // Uses the window's category icon, so the tab shows whatever ConfigureGraphics has made of
    // that icon.
    paintTab(w_BtnContents, IconCategory, HelpPictures::contentsmask(), false, selected);
}

void VorUravViewer::PaintIndex(bool selected)
{
    paintTab(w_BtnIndex, HelpPictures::navindex(), HelpPictures::navindexmask(), true, selected);
}

void VorUravViewer::PaintSearch(bool selected)
{
    paintTab(w_BtnSearch, HelpPictures::navsearch(), HelpPictures::navsearchmask(), true, selected);
}

void VorUravViewer::paintListButton(PaintCanvas *button, const QImage &picture, bool rightHand)
{
    PaintCanvas::Graphics g(button);
    const int w = button->width(), h = button->height();
    // The face is the light bevel lowered by 20: (240, 240, 240) gives (220, 220, 220).
    const QColor face = lowered(lightBevel(), 20);
    g.fill(face);
    if (!picture.isNull()) {
        // The picture shows through a 15 x 16 window: anything larger is cut.
        QImage cut(15, 16, QImage::Format_ARGB32);
        cut.fill(face);
        QPainter p(&cut);
        p.drawImage(0, 0, picture);
        p.end();
        g.picture(1, 1, cut);
    }
    const QColor bevel = darkBevel();
    // A right-hand button gets a top in the bevel colour and its other three edges in the dark
    // shade; a left-hand one gets left and top in the bevel colour, a dark bottom and no right
    // edge.
    if (rightHand) {
        g.line(0, 0, w, 0, bevel);
        g.line(0, 0, 0, h, mDarkShade);
        g.line(w - 1, 0, w - 1, h, mDarkShade);
        g.line(0, h - 1, w, h - 1, mDarkShade);
    } else {
        g.line(0, 0, 0, h, bevel);
        g.line(0, 0, w, 0, bevel);
        g.line(0, h - 1, w, h - 1, mDarkShade);
    }
}

void VorUravViewer::ConfigureGraphics()
{
    // A picture that is missing is left out; the control shows without it.
    HelpPictures::makeTransparent(QStringLiteral("grabber.bmp"));
    w_VertGrabber->setBackdrop(HelpPictures::grabber());
    HelpPictures::makeTransparent(QStringLiteral("navfind.bmp"));
    const QImage find = HelpPictures::navfind();
    w_SearchBtn->setIcon(find.isNull() ? QIcon() : QIcon(QPixmap::fromImage(find)));
    // withoutWhite replaces the window's icons themselves, so each later call works on the already
    // changed icons.
    IconCategory = HelpPictures::withoutWhite(IconCategory);
    IconCategoryOpen = HelpPictures::withoutWhite(IconCategoryOpen);
    IconPage = HelpPictures::withoutWhite(IconPage);
}
