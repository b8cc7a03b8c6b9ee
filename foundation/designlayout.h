#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Places controls at their design positions, given in pixels of the
// window's content area (also for controls inside pages and group boxes),
// and keeps them there as the window is resized: a control anchored to an
// edge keeps its distance to that edge, measured at the design size.
class DesignLayout : public QObject
{
    Q_OBJECT
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8, LeftTop = Left | Top };

    DesignLayout(QWidget *content, QSize designSize);

    // Registers a control with its rectangle in content coordinates.
    void place(QWidget *widget, const QRect &designRect, int anchors = 0);
    // Changes a control's design rectangle (the open-time adjustments).
    void setDesignRect(QWidget *widget, const QRect &designRect);
    QRect designRect(QWidget *widget) const;
    // Where the control belongs now, in content coordinates.
    QRect currentRect(QWidget *widget) const;

    // Places every registered child of container (all when null).
    void relayout(QWidget *container = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        QPointer<QWidget> widget;
        QRect rect;
        int anchors = 0;
    };

    void watch(QWidget *container);
    void placeItem(const Item &item);

    QWidget *mContent;
    QSize mDesignSize;
    QHash<QWidget *, Item> mItems;
};
