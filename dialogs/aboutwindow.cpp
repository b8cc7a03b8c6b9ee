#include "dialogs/aboutwindow.h"

#include "dialogs/mymsgboxwin.h"

#include <QCoreApplication>

namespace AboutWindow {

void showWindow()
{
    MyMsgBoxWin::showMessage(QStringLiteral("ZEV Utility\nVersion ") + QCoreApplication::applicationVersion());
}

} // namespace AboutWindow
