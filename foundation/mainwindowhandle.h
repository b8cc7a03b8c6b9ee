#pragma once

class QWidget;

// The main window as the rooms below app/ may see it: a plain widget to
// make a window's parent, to place a window by or to repaint. app/ sets it
// when it has made the main window and clears it when the window goes, so
// that no room below app/ needs the main window's class.
namespace MainWindowHandle {

// The main window, or nullptr while there is none. Never makes one.
QWidget *widget();
void set(QWidget *window);

} // namespace MainWindowHandle
