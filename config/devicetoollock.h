#pragma once

#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QWidget;
class SerialExchange;

// Keeps the main window from starting anything else while a device tool
// works through several exchanges: the page panel and every menu entry
// (Quit included, with its shortcut) are disabled, and the port counts as
// busy for the whole tool rather than only during each exchange, so a close
// of the window waits until the tool has ended. Everything is put back as it
// was when the lock goes out of scope.
class DeviceToolLock
{
public:
    DeviceToolLock();
    ~DeviceToolLock();
    DeviceToolLock(const DeviceToolLock &) = delete;
    DeviceToolLock &operator=(const DeviceToolLock &) = delete;

private:
    std::unique_ptr<SerialExchange> m_busy;
    QList<QPointer<QWidget>> m_disabledWidgets;
    QList<QPointer<QAction>> m_disabledActions;
};
