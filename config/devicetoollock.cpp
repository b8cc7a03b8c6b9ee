/*
 * Disables the main window's page panel, its menu bar and each enabled menu action while a device
 * tool runs, recording only what it changed, and holds a SerialExchange on the main window's port
 * for as long as the lock lives. Without a main window it holds an exchange on no port and
 * disables nothing. The destructor enables the recorded actions, then the widgets.
 */
#include "config/devicetoollock.h"

#include "app/menubar1.h"
#include "app/window1.h"
#include "device/serialexchange.h"

#include <QAction>
#include <QTabWidget>

DeviceToolLock::DeviceToolLock()
{
    if (!Window1::exists()) {
        m_busy = std::make_unique<SerialExchange>(nullptr);
        return;
    }
    Window1 *window = Window1::instance();
    m_busy = std::make_unique<SerialExchange>(window->Serial1());
    // Only what is enabled now is disabled, and only that is enabled again.
    for (QWidget *widget : {static_cast<QWidget *>(window->TabPanel1()), static_cast<QWidget *>(window->menuBar1())}) {
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            m_disabledWidgets.append(widget);
        }
    }
    if (window->menuBar1()) {
        // Shortcuts belong to the entries, so each entry is disabled too.
        for (QAction *action : window->menuBar1()->findChildren<QAction *>()) {
            if (action->isEnabled()) {
                action->setEnabled(false);
                m_disabledActions.append(action);
            }
        }
    }
}

DeviceToolLock::~DeviceToolLock()
{
    // A QPointer becomes null when its object was deleted while the tool ran, so such entries are
    // skipped rather than touched.
    for (const QPointer<QAction> &action : std::as_const(m_disabledActions)) {
        if (action)
            action->setEnabled(true);
    }
    for (const QPointer<QWidget> &widget : std::as_const(m_disabledWidgets)) {
        if (widget)
            widget->setEnabled(true);
    }
}
