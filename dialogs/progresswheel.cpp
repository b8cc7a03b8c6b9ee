/*
 * Draws twelve spokes around the centre with graded opacity and moves the gradient on by one spoke
 * every 80 ms, so a full cycle takes 960 ms. The timer runs only between showEvent and hideEvent.
 */
#include "dialogs/progresswheel.h"

#include <QPainter>
#include <QTimer>

#include <chrono>

ProgressWheel::ProgressWheel(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
{
    using namespace std::chrono_literals;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    mTimer->setInterval(80ms);
    connect(mTimer, &QTimer::timeout, this, [this] {
        mStep = (mStep + 1) % kSpokes;
        update();
    });
}

QSize ProgressWheel::sizeHint() const
{
    return QSize(32, 32);
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    // For a 32-pixel square the pen is 3.2 pixels wide and each spoke runs from 7.04 to 13.44
    // pixels out.
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the others fade behind it.
        QColor colour = pen.color();
        // Example with mStep 3: spoke 3 gets opacity 0.15, spoke 4 about 0.23, and spoke 2, the
        // one just behind it, gets 0.15 + 0.85 * 11 / 11 = 1.0.
        colour.setAlphaF(0.15 + 0.85 * double((i - mStep + kSpokes) % kSpokes) / double(kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.42));
        painter.rotate(360.0 / kSpokes);
    }
}

void ProgressWheel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    mTimer->start();
}

void ProgressWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    mTimer->stop();
}
