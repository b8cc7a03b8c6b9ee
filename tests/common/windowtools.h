#pragma once

#include <Qt>
#include <QString>

class QWidget;

// Small helpers for tests that drive the program's windows.
namespace ZevTest {

// Presses key in window, at its focused control when it has one.
void pressKey(QWidget *window, Qt::Key key);
// How many visible top-level windows inherit className.
int visibleCount(const char *className);
// Closes every top-level window and deletes those that asked for it.
void closeAllWindows();
// Whether a visible window shows a label whose text starts with text.
bool messageWindowShows(const QString &text);

} // namespace ZevTest
