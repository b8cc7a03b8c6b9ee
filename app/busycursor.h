#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the busy cursor over every window of the program for as long as it
// lives. For a synchronous exchange with the device that holds the event
// loop for seconds (a device check), so that the window does not look
// merely frozen. Guards nest; each gives back what it set. Keep a modal
// question outside its scope: the user must see a normal cursor there.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
