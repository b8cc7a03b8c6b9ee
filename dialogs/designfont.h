#pragma once

#include <QFont>

class QWidget;

// The one place where a window's design font sizes become fonts.
//
// The windows were drawn on a 72-dot-per-inch screen, where a size of 12
// points is 12 pixels, and their fixed control rectangles were sized for
// that. Taken as points on a 96-dpi screen the same size is 16 pixels and
// the text no longer fits its control, so every design size is used as a
// pixel size. Size 0 stands for the system's default size.
namespace DesignFont {

// The system font at a design size, bold or not.
QFont font(int designSize, bool bold = false);
// The same, starting from base (its family and style kept).
QFont font(const QFont &base, int designSize, bool bold = false);
// Gives widget the system font at a design size.
void apply(QWidget *widget, int designSize, bool bold = false);

} // namespace DesignFont
