#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

// A hand-painted control of the help viewer. It owns a drawing surface of
// its own size: the viewer draws onto it "at once" (outside any paint
// event) whenever a button's state changes, and the widget shows the
// surface. What is drawn stays until it is drawn over, so a hover frame
// lives only in the surface's pixels, as the toolbar expects. Parts left
// clear are transparent and the window shows through.
class PaintCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit PaintCanvas(QWidget *parent = nullptr);

    // A painter on the surface; the widget is updated when it ends.
    class Graphics
    {
    public:
        explicit Graphics(PaintCanvas *canvas);
        ~Graphics();
        QPainter &painter() { return *mPainter; }
        // Fills the whole surface, clears it to transparent.
        void fill(const QColor &colour);
        void clear();
        // A line from (x1, y1) to (x2, y2), both ends drawn.
        void line(int x1, int y1, int x2, int y2, const QColor &colour);
        void picture(int x, int y, const QImage &image);

    private:
        PaintCanvas *mCanvas;
        QPainter *mPainter;
    };

    // The handler that draws the canvas when it must be shown afresh
    // (its paint event); none for canvases drawn only by others.
    std::function<void()> onPaint;
    // A press on the canvas; none lets the press go on to the window.
    std::function<void()> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    // An opaque canvas covers all of itself whenever it is drawn, so the
    // window beneath it is not painted again when it is: a toolbar button's
    // hover frame then survives its own repaint, which would otherwise
    // repaint the bar, and the bar redraws its buttons.
    void setOpaque(bool opaque);

    // A backdrop drawn under the surface (the splitter grip's picture).
    void setBackdrop(const QImage &image);
    QImage backdrop() const { return mBackdrop; }

    // The surface as it is now.
    const QImage &surface() const { return mSurface; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage mSurface;
    QImage mBackdrop;
    bool mInPaint = false;
};
