/*
 * Turns design sizes into fonts on a copy of the application's or the widget's font. A positive
 * size becomes a pixel size, 0 keeps the base size, and bold is always set or cleared.
 */
#include "dialogs/designfont.h"

#include <QApplication>
#include <QWidget>

namespace DesignFont {

QFont font(int designSize, bool bold)
{
    return font(QApplication::font(), designSize, bold);
}

QFont font(const QFont &base, int designSize, bool bold)
{
    QFont sized = base;
    if (designSize > 0)
        sized.setPixelSize(designSize);
    sized.setBold(bold);
    return sized;
}

void apply(QWidget *widget, int designSize, bool bold)
{
    widget->setFont(font(QApplication::font(widget), designSize, bold));
}

} // namespace DesignFont
