/*
 * Places widgets at rectangles given in the content widget's design coordinates, then moves or
 * stretches them by how far the content's size differs from the design size. place records a
 * widget and watches its parent; a resize, move or show of a watched container relayouts that
 * container's children, and placeItem turns each computed rectangle into the parent's coordinates.
 */
#include "foundation/designlayout.h"

#include <QEvent>
#include <QWidget>

DesignLayout::DesignLayout(QWidget *content, QSize designSize)
    : QObject(content)
    , mContent(content)
    , mDesignSize(designSize)
{
    watch(content);
}

void DesignLayout::place(QWidget *widget, const QRect &designRect, int anchors)
{
    mItems.insert(widget, Item{widget, designRect, anchors});
    if (QWidget *parent = widget->parentWidget())
        watch(parent);
    placeItem(mItems.value(widget));
}

void DesignLayout::setDesignRect(QWidget *widget, const QRect &designRect)
{
    auto it = mItems.find(widget);
    if (it == mItems.end())
        return;
    it->rect = designRect;
    placeItem(*it);
}

QRect DesignLayout::designRect(QWidget *widget) const
{
    return mItems.value(widget).rect;
}

QRect DesignLayout::currentRect(QWidget *widget) const
{
    const auto it = mItems.constFind(widget);
    if (it == mItems.constEnd())
        return QRect();
    const int dw = mContent->width() - mDesignSize.width();
    const int dh = mContent->height() - mDesignSize.height();
    QRect r = it->rect;
    const int a = it->anchors;
    // Left with Right stretches, Right alone moves: design width 400, content 500, a
    // right-anchored rect at x 300 goes to 400.
    if ((a & Right) && (a & Left))
        r.setWidth(r.width() + dw);
    else if (a & Right)
        r.translate(dw, 0);
    if ((a & Bottom) && (a & Top))
        r.setHeight(r.height() + dh);
    else if (a & Bottom)
        r.translate(0, dh);
    return r;
}

void DesignLayout::relayout(QWidget *container)
{
    for (const Item &item : std::as_const(mItems)) {
        if (item.widget && (!container || item.widget->parentWidget() == container))
            placeItem(item);
    }
}

void DesignLayout::watch(QWidget *container)
{
    // The property lets a container shared by many widgets get the filter once.
    if (container->property("designLayoutWatched").toBool())
        return;
    container->setProperty("designLayoutWatched", true);
    container->installEventFilter(this);
}

void DesignLayout::placeItem(const Item &item)
{
    if (!item.widget)
        return;
    QWidget *parent = item.widget->parentWidget();
    // Rects are in content coordinates, so a nested parent's offset within the content is
    // subtracted.
    const QPoint origin = parent == mContent || !parent ? QPoint() : parent->mapTo(mContent, QPoint(0, 0));
    item.widget->setGeometry(currentRect(item.widget).translated(-origin));
}

bool DesignLayout::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        relayout(qobject_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
