// Live status on the main window: serial input, the one-second poll and
// its decoder, page changes, the device check and the "Operate" page's
// actions.
#include "app/window1.h"

#include "app/globals.h"
#include "app/prompts.h"

#include <QTabWidget>

namespace {
void notAvailable(const QString &what)
{
    Prompts::instance().message(what + QStringLiteral(" is not available in this version."));
}
} // namespace

void Window1::Serial1_DataAvailable() {}
void Window1::processZEVdata() {}
void Window1::Timer1_Action() {}

void Window1::TabPanel1_Change()
{
    Globals::m_TabPanel = TabPanel1()->currentIndex();
}

bool Window1::CheckZEVVersion()
{
    Globals::SetStatusText(QStringLiteral("The device check is not available in this version."), false);
    return false;
}

void Window1::TestCommunications_Action() { notAvailable(QStringLiteral("Testing communications")); }
void Window1::OperStby_Action() { notAvailable(QStringLiteral("Operate/Standby")); }
void Window1::OnOff_Action() { notAvailable(QStringLiteral("The power switch")); }
void Window1::BandSelected_Action(int) { notAvailable(QStringLiteral("Band selection")); }
void Window1::ClearCurrentFaultButton_Action() { notAvailable(QStringLiteral("Clearing the fault")); }
