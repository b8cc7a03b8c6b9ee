#include "help/paintcanvas.h"

#include <QMouseEvent>
#include <QPainter>

PaintCanvas::PaintCanvas(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

PaintCanvas::Graphics::Graphics(PaintCanvas *canvas)
    : mCanvas(canvas)
{
    if (mCanvas->mSurface.size() != mCanvas->size()) {
        mCanvas->mSurface = QImage(mCanvas->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        mCanvas->mSurface.fill(Qt::transparent);
    }
    mPainter = new QPainter(&mCanvas->mSurface);
}

PaintCanvas::Graphics::~Graphics()
{
    delete mPainter;
    // Drawn from its own paint event, the canvas shows the result at once;
    // asking for another paint there would repaint it for ever.
    if (!mCanvas->mInPaint)
        mCanvas->update();
}

void PaintCanvas::Graphics::fill(const QColor &colour)
{
    mPainter->fillRect(mCanvas->mSurface.rect(), colour);
}

void PaintCanvas::Graphics::clear()
{
    mPainter->setCompositionMode(QPainter::CompositionMode_Clear);
    mPainter->fillRect(mCanvas->mSurface.rect(), Qt::transparent);
    mPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void PaintCanvas::Graphics::line(int x1, int y1, int x2, int y2, const QColor &colour)
{
    mPainter->setPen(colour);
    mPainter->drawLine(x1, y1, x2, y2);
}

void PaintCanvas::Graphics::picture(int x, int y, const QImage &image)
{
    if (!image.isNull())
        mPainter->drawImage(x, y, image);
}

void PaintCanvas::setOpaque(bool opaque)
{
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void PaintCanvas::setBackdrop(const QImage &image)
{
    mBackdrop = image;
    update();
}

void PaintCanvas::paintEvent(QPaintEvent *)
{
    // The handler draws onto the surface; the widget only shows it.
    if (onPaint) {
        mInPaint = true;
        onPaint();
        mInPaint = false;
    }
    QPainter p(this);
    if (mSurface.isNull() && testAttribute(Qt::WA_OpaquePaintEvent))
        p.fillRect(rect(), palette().window());
    if (!mBackdrop.isNull())
        p.drawImage(0, 0, mBackdrop);
    if (!mSurface.isNull())
        p.drawImage(0, 0, mSurface);
}

void PaintCanvas::resizeEvent(QResizeEvent *event)
{
    // A new size starts a clear surface; the paint that follows fills it.
    mSurface = QImage();
    QWidget::resizeEvent(event);
}

void PaintCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!onMouseDown || !isEnabled()) {
        event->ignore();
        return;
    }
    // The press is taken whole: no release or drag follows for it.
    event->accept();
    onMouseDown();
}

void PaintCanvas::enterEvent(QEnterEvent *event)
{
    if (onMouseEnter)
        onMouseEnter();
    QWidget::enterEvent(event);
}

void PaintCanvas::leaveEvent(QEvent *event)
{
    if (onMouseExit)
        onMouseExit();
    QWidget::leaveEvent(event);
}
