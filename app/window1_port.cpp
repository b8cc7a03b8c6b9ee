// Serial port selection, firmware folder setting and the "Configuration"
// page hand-offs of the main window.
#include "app/window1.h"

#include "app/globals.h"
#include "app/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace {
void notAvailable(const QString &what)
{
    Prompts::instance().message(what + QStringLiteral(" is not available in this version."));
}
} // namespace

void Window1::SerialPortMenu_Open() {}
void Window1::SerialPortMenu_Change() {}
void Window1::SerialPortMenu_Close() {}
void Window1::PortCheck_Open() { w_PortCheck->setVisible(true); }
void Window1::PortCheck_Action() {}
void Window1::PortField_Open() { w_PortField->setVisible(true); }
void Window1::PortField_TextChange() {}
void Window1::PortField_LostFocus() {}
void Window1::RefreshPortButton_Action() { notAvailable(QStringLiteral("Refreshing the port list")); }

void Window1::openSavedPort()
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (int i = 0; i < ports.size(); ++i) {
        w_SerialPortMenu->addItem(ports.at(i).portName());
        if (ports.at(i).portName() == m_portName)
            m_Port = i;
    }
    QString path;
    if (Globals::m_PortCheck)
        path = Globals::m_PortField;
    else if (m_Port >= 0)
        path = ports.at(m_Port).systemLocation();
    if (path.isEmpty())
        return;
    w_Serial1->setPortName(path);
    if (!w_Serial1->open(QIODevice::ReadWrite))
        Prompts::instance().message(QStringLiteral("Error opening serial port"));
}

bool Window1::FolderPath_KeyDown(const QString &) { return false; }
void Window1::DefaultButton_Action() { notAvailable(QStringLiteral("Choosing the default folder")); }
void Window1::Browse_Action() { notAvailable(QStringLiteral("Browsing for a folder")); }
void Window1::CheckFolderPath() {}

void Window1::SaveConfig_Action() { notAvailable(QStringLiteral("Saving the configuration")); }
void Window1::RestoreConfig_Action() { notAvailable(QStringLiteral("Restoring the configuration")); }
void Window1::DisplayFaultTable_Action() { notAvailable(QStringLiteral("The fault table")); }
void Window1::EditBannerButton_Action() { notAvailable(QStringLiteral("The power-on banner editor")); }
