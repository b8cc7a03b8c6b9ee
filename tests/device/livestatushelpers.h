#pragma once

// Shared steps of the live status tests: a main window on the simulator,
// and looks at what the simulator heard and what the page shows.

#include "app/window1.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "dialogs/mymsgboxwin.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "simulator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSerialPort>
#include <QTabWidget>
#include <QWidget>

namespace LiveStatus {

constexpr int kOperatePage = 2;

// Starts the simulator with arguments and a main window whose saved port is
// the simulator's device and whose saved page is page.
inline Window1 *startOnSimulator(SimulatorProcess &sim, const QStringList &arguments, int page = 0)
{
    DeviceLink::reset();
    RadioState::reset();
    if (!sim.start(arguments))
        return nullptr;
    return ZevTest::startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                     {QStringLiteral("PortField"), sim.devicePath()},
                                     {QStringLiteral("Tab"), QString::number(page)}});
}

// The window title of an identified device (serial as the title shows it,
// five digits).
inline QString identityTitle(const QString &serial, const QString &port, const QString &rate)
{
    return QStringLiteral("Quorvane ZEV Utility v") + QCoreApplication::applicationVersion() + QStringLiteral(" - S/N ")
        + serial + QStringLiteral(" on ") + port + QStringLiteral(" at ") + rate + QStringLiteral(" bps");
}

// How often the simulator has read a command, counted in everything it
// received (writes may reach it in one chunk or several).
inline int timesReceived(const SimulatorProcess &sim, const QByteArray &command)
{
    return sim.received().count(command);
}

// The read-outs show grey text (the device has stopped answering).
inline bool isGreyed(const QLineEdit *field)
{
    const QPalette &p = field->palette();
    return p.color(QPalette::Active, QPalette::Text) == p.color(QPalette::Disabled, QPalette::Text);
}

inline int logCount(Window1 *w, const QString &text)
{
    return w->StatusField()->toPlainText().count(text);
}

// The text of the (non-modal) message window, empty when none is open.
inline QString messageWindowText()
{
    if (!MyMsgBoxWin::exists() || !MyMsgBoxWin::instance()->isVisible())
        return QString();
    return MyMsgBoxWin::instance()->MyMsgBoxText()->text();
}

inline void closeMessageWindows()
{
    if (MyMsgBoxWin::exists())
        MyMsgBoxWin::instance()->close();
}

inline bool isBold(const QWidget *widget)
{
    return widget->font().bold();
}

} // namespace LiveStatus
