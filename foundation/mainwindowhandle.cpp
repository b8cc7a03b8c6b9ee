/*
 * Holds the main window in a QPointer, so widget() returns nullptr once that window is destroyed.
 */
#include "foundation/mainwindowhandle.h"

#include <QPointer>
#include <QWidget>

namespace MainWindowHandle {

namespace {
QPointer<QWidget> s_window;
} // namespace

QWidget *widget()
{
    return s_window.data();
}

void set(QWidget *window)
{
    s_window = window;
}

} // namespace MainWindowHandle
