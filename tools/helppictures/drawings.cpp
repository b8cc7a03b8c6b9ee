#include "drawings.h"

#include <QPainter>
#include <QPolygon>

namespace HelpPictureDrawings {

namespace {

// Everything is drawn without anti-aliasing, so that the same Qt draws the
// same pixels on every machine and the shipped files can be checked.
QImage blank(int width, int height, QRgb fill = qRgb(255, 255, 255))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// A mask in the viewer's convention: black where the picture shows, white
// where the window shows through. White in the picture is its background.
QImage maskOf(const QImage &picture)
{
    QImage mask = blank(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != qRgb(255, 255, 255))
                mask.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return mask;
}

void polygon(QImage &image, const QPolygon &shape, QColor fill, QColor outline)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(outline);
    p.setBrush(fill);
    p.drawPolygon(shape);
}

void rect(QImage &image, int x, int y, int w, int h, QColor fill, QColor outline)
{
    QPainter p(&image);
    p.setPen(outline);
    p.setBrush(fill);
    p.drawRect(x, y, w - 1, h - 1);
}

void line(QImage &image, int x1, int y1, int x2, int y2, QColor colour)
{
    QPainter p(&image);
    p.setPen(colour);
    p.drawLine(x1, y1, x2, y2);
}

void fill(QImage &image, int x, int y, int w, int h, QColor colour)
{
    QPainter p(&image);
    p.fillRect(x, y, w, h, colour);
}

// Arrow colours: green when the step is possible, grey when it is not.
struct Tint
{
    QColor fill, outline, shine;
};
const Tint kLive{QColor(46, 139, 87), QColor(24, 84, 50), QColor(120, 200, 150)};
const Tint kDead{QColor(176, 176, 176), QColor(128, 128, 128), QColor(208, 208, 208)};

// A 17 x 19 arrow pointing left (mirrored for forward).
QImage arrow(const Tint &tint, bool forward)
{
    QImage image = blank(17, 19);
    const QPolygon shape{{0, 9}, {8, 1}, {8, 6}, {16, 6}, {16, 12}, {8, 12}, {8, 17}};
    polygon(image, shape, tint.fill, tint.outline);
    line(image, 3, 9, 8, 4, tint.shine);
    line(image, 9, 7, 15, 7, tint.shine);
    return forward ? image.mirrored(true, false) : image;
}

// The small drop-down mark beside the arrows, 9 x 8.
QImage historyMark(const Tint &tint)
{
    QImage image = blank(9, 8);
    polygon(image, QPolygon{{0, 2}, {8, 2}, {4, 6}}, tint.fill, tint.outline);
    return image;
}

QImage home()
{
    QImage image = blank(19, 19);
    const QColor outline(90, 60, 40);
    rect(image, 3, 9, 13, 9, QColor(240, 226, 196), outline);                       // walls
    polygon(image, QPolygon{{0, 10}, {9, 1}, {18, 10}}, QColor(196, 58, 46), outline); // roof
    rect(image, 13, 2, 3, 5, QColor(150, 70, 50), outline);                           // chimney
    rect(image, 8, 12, 4, 6, QColor(120, 80, 40), outline);                           // door
    rect(image, 4, 11, 3, 3, QColor(120, 170, 220), outline);                         // window
    return image;
}

QImage printer()
{
    QImage image = blank(19, 19);
    const QColor outline(70, 70, 70);
    rect(image, 4, 1, 11, 7, QColor(250, 250, 250), outline);  // paper in
    rect(image, 0, 7, 19, 8, QColor(190, 190, 190), outline);  // body
    rect(image, 4, 12, 11, 6, QColor(250, 250, 250), outline); // paper out
    line(image, 6, 14, 12, 14, QColor(120, 120, 120));
    fill(image, 15, 9, 2, 1, QColor(60, 170, 60));
    return image;
}

// Row pictures of the contents: a closed and an open book, a page. White
// is their background: the viewer makes it transparent.
QImage book(bool open)
{
    QImage image = blank(16, 16);
    const QColor cover(40, 80, 170), dark(20, 40, 100), pages(246, 246, 238);
    if (!open) {
        rect(image, 2, 1, 12, 14, cover, dark);
        fill(image, 4, 1, 1, 14, dark);             // spine
        rect(image, 6, 4, 6, 3, QColor(210, 220, 245), dark); // label
        fill(image, 5, 13, 8, 1, pages);             // page edges
        return image;
    }
    polygon(image, QPolygon{{0, 3}, {7, 4}, {7, 14}, {0, 13}}, pages, dark);
    polygon(image, QPolygon{{8, 4}, {15, 3}, {15, 13}, {8, 14}}, pages, dark);
    line(image, 0, 14, 7, 15, cover);
    line(image, 8, 15, 15, 14, cover);
    for (int y = 6; y <= 11; y += 2) {
        line(image, 2, y, 5, y, QColor(150, 150, 170));
        line(image, 10, y, 13, y, QColor(150, 150, 170));
    }
    return image;
}

QImage page()
{
    QImage image = blank(16, 16);
    const QColor outline(110, 110, 120), paper(250, 250, 246);
    polygon(image, QPolygon{{2, 0}, {10, 0}, {13, 3}, {13, 15}, {2, 15}}, paper, outline);
    polygon(image, QPolygon{{10, 0}, {10, 3}, {13, 3}}, QColor(214, 214, 220), outline);
    for (int y = 5; y <= 12; y += 2)
        line(image, 4, y, 11, y, QColor(140, 150, 190));
    return image;
}

// The Index tab: a card with lines and a blue tab on the right.
QImage indexCard()
{
    QImage image = blank(16, 16);
    const QColor outline(90, 90, 100);
    rect(image, 1, 1, 12, 14, QColor(250, 250, 240), outline);
    rect(image, 12, 2, 4, 4, QColor(60, 110, 200), outline);
    rect(image, 12, 6, 4, 4, QColor(220, 160, 40), outline);
    rect(image, 12, 10, 4, 4, QColor(60, 160, 80), outline);
    for (int y = 4; y <= 12; y += 2)
        line(image, 3, y, 9, y, QColor(120, 120, 140));
    return image;
}

// A magnifying glass, for the Search tab and the find button.
QImage magnifier(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int d = size * 9 / 16;
    p.setPen(QColor(40, 40, 60));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(1, 1, d, d);
    QPen handle(QColor(120, 80, 40));
    handle.setWidth(3);
    p.setPen(handle);
    p.drawLine(d, d, size - 2, size - 2);
    p.end();
    line(image, 3, 4, 4, 3, QColor(250, 250, 250).darker(102));
    return image;
}

// The splitter grip: a column of raised dots on white.
QImage grabber()
{
    QImage image = blank(3, 24);
    for (int y = 1; y < 23; y += 3) {
        image.setPixel(0, y, qRgb(110, 110, 110));
        image.setPixel(1, y, qRgb(110, 110, 110));
        image.setPixel(1, y + 1, qRgb(180, 180, 180));
        image.setPixel(2, y + 1, qRgb(180, 180, 180));
    }
    return image;
}

// The six list buttons are drawn without a mask onto a 15 x 16 picture,
// so they carry their own light background.
const QColor kListBack(226, 226, 226);
const QColor kListInk(60, 60, 70);

QImage listButton()
{
    return blank(15, 16, kListBack.rgb());
}

QImage listArrow(bool up)
{
    QImage image = listButton();
    const QPolygon shape = up ? QPolygon{{3, 10}, {11, 10}, {7, 5}} : QPolygon{{3, 6}, {11, 6}, {7, 11}};
    polygon(image, shape, kListInk, kListInk);
    return image;
}

// A letter A of the given height with a small arrow for smaller/larger.
QImage textSize(bool larger)
{
    QImage image = listButton();
    const int top = larger ? 3 : 7, bottom = 13;
    const int half = (bottom - top + 1) / 2;
    const int cx = 5;
    line(image, cx - half, bottom, cx, top, kListInk);
    line(image, cx, top, cx + half, bottom, kListInk);
    line(image, cx - half / 2, (top + bottom) / 2 + 1, cx + half / 2, (top + bottom) / 2 + 1, kListInk);
    const QPolygon tip = larger ? QPolygon{{10, 6}, {14, 6}, {12, 3}} : QPolygon{{10, 3}, {14, 3}, {12, 6}};
    polygon(image, tip, QColor(46, 139, 87), QColor(46, 139, 87));
    return image;
}

// Collapse and expand: a boxed minus or plus above two short rows.
QImage treeSign(bool expand)
{
    QImage image = listButton();
    rect(image, 2, 2, 9, 9, QColor(250, 250, 250), kListInk);
    line(image, 4, 6, 8, 6, kListInk);
    if (expand)
        line(image, 6, 4, 6, 8, kListInk);
    line(image, 8, 13, 13, 13, QColor(130, 130, 140));
    return image;
}

// The program's icon: a lightning bolt on a blue rounded square.
QImage appIcon()
{
    QImage image = blank(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(20, 60, 140));
    p.setBrush(QColor(40, 110, 210));
    p.drawRoundedRect(2, 2, 43, 43, 8, 8);
    p.setPen(QColor(150, 100, 0));
    p.setBrush(QColor(255, 204, 0));
    p.drawPolygon(QPolygon{{27, 7}, {13, 27}, {22, 27}, {18, 41}, {34, 19}, {25, 19}, {30, 7}});
    return image;
}

} // namespace

QList<Drawing> all()
{
    const QImage back = arrow(kDead, false), backLive = arrow(kLive, false);
    const QImage next = arrow(kDead, true), nextLive = arrow(kLive, true);
    const QImage hist = historyMark(kDead), histLive = historyMark(kLive);
    const QImage homePic = home(), printPic = printer();
    const QImage closedBook = book(false), openBook = book(true), pagePic = page();
    const QImage indexPic = indexCard(), searchPic = magnifier(16);
    const QImage icon = appIcon();

    return {
        {QStringLiteral("icon-48.png"), icon},
        {QStringLiteral("icon-48-mask.png"), maskOf(icon)},
        {QStringLiteral("navback.bmp"), back},
        {QStringLiteral("navbackcr.bmp"), backLive},
        {QStringLiteral("navbackmask.bmp"), maskOf(back)},
        {QStringLiteral("navnext.bmp"), next},
        {QStringLiteral("navnextcr.bmp"), nextLive},
        {QStringLiteral("navnextmask.bmp"), maskOf(next)},
        {QStringLiteral("navhistory.bmp"), hist},
        {QStringLiteral("navhistorycr.bmp"), histLive},
        {QStringLiteral("navhistorymask.bmp"), maskOf(hist)},
        {QStringLiteral("navhome.bmp"), homePic},
        {QStringLiteral("navhomemask.bmp"), maskOf(homePic)},
        {QStringLiteral("navprint.bmp"), printPic},
        {QStringLiteral("navprintmask.bmp"), maskOf(printPic)},
        {QStringLiteral("contentsmask.bmp"), maskOf(closedBook)},
        {QStringLiteral("navindex.bmp"), indexPic},
        {QStringLiteral("navindexmask.bmp"), maskOf(indexPic)},
        {QStringLiteral("navsearch.bmp"), searchPic},
        {QStringLiteral("navsearchmask.bmp"), maskOf(searchPic)},
        {QStringLiteral("navfind.bmp"), magnifier(16)},
        {QStringLiteral("grabber.bmp"), grabber()},
        {QStringLiteral("navtssmall.bmp"), textSize(false)},
        {QStringLiteral("navtslarge.bmp"), textSize(true)},
        {QStringLiteral("navlstup.bmp"), listArrow(true)},
        {QStringLiteral("navlstdown.bmp"), listArrow(false)},
        {QStringLiteral("navlstcoll.bmp"), treeSign(false)},
        {QStringLiteral("navlstexp.bmp"), treeSign(true)},
        {QStringLiteral("bookblue.bmp"), closedBook},
        {QStringLiteral("bookblueopen.bmp"), openBook},
        {QStringLiteral("docwhite.bmp"), pagePic},
    };
}

} // namespace HelpPictureDrawings
