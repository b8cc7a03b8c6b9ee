// Serial port selection, firmware folder setting and the "Configuration"
// page hand-offs of the main window.
#include "app/window1.h"

#include "config/bannerwindow.h"
#include "config/faulttablewindow.h"
#include "config/saverestoreq8config.h"
#include "device/radiostate.h"
#include "device/serialexchange.h"
#include "device/serialline.h"
#include "dialogs/myyeswindow.h"
#include "foundation/designlayout.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSerialPort>
#include <QTabWidget>
#include <QTimer>

#include <utility>

namespace {

QString defaultFirmwareFolder()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("Quorvane/ZEV_Firmware"));
}

// Every ":" of a stored path is shown as "/".
QString displayForm(const QString &path)
{
    return QString(path).replace(QLatin1Char(':'), QLatin1Char('/'));
}

} // namespace

// ------------------------------------------------------------ serial port

bool Window1::switchPort(const QString &path)
{
    // The device shown is the one on the port open now: the same port
    // opened again keeps it, any other port (or none) does not.
    const bool hadPort = w_Serial1->isOpen();
    const bool samePort = hadPort && path == mSerialLine->path();
    // The line closes the port in use first and sets the new one up (RTS
    // and DTR off, low latency).
    if (!mSerialLine->open(path)) {
        if (hadPort)
            forgetDevice();
        // The message boxes keep their short texts; the log says why.
        Globals::SetStatusText(mSerialLine->openFailureText(), false);
        return false;
    }
    if (hadPort && !samePort)
        forgetDevice();
    if (mPortLost) {
        mPortLost = false;
        resumeAfterLoss();
    }
    return true;
}

void Window1::Serial1_Lost(const QString &path, const QString &reason)
{
    // Nothing may go on talking to a device that is gone: the line has
    // closed the port (dropping every queued write), the poll stops, and
    // the window shows what it shows when no device is known.
    mPortLost = true;
    mMenuChangeAwaitsActivation = false;
    showNoDevice();
    // The last values stay readable, in the grey of a silent device.
    setReadoutsStale(true);
    Globals::SetStatusText(SerialLine::lossText(path, reason)
                               + QStringLiteral(" Connect the ZEV900 again and press \"Refresh Port List\"."),
                           false);
}

void Window1::closePort()
{
    if (!w_Serial1->isOpen())
        return;
    mSerialLine->close();
    forgetDevice();
}

void Window1::forgetDevice()
{
    // What the window shows of the device on the port just closed would
    // pass for the device on the next one, which may run at another speed
    // or be another unit. Nothing is sent to the new port here: its device
    // is known once "Test Communications" (or the next start) checks it.
    mMainLineSpeed = 0;
    clearReadouts();
    showNoDevice();
}

void Window1::showNoDevice()
{
    w_Timer1->stop();
    Globals::m_ZEVdata.clear();
    mLinkWatch.reset();
    RadioState::setStatus(QStringLiteral("Unknown"));
    w_MCUinstalledText->setText(QStringLiteral("---"));
    setWindowTitle(versionTitle());
    // Not only on the shown page: the button on the "Firmware" page would
    // otherwise still offer a load into a device that is not known.
    w_SendZEVButton->setEnabled(sendButtonAllowed());
    setUpShownPage();
}

void Window1::resumeAfterLoss()
{
    // A port changed in the ordinary way talks to nobody; one that comes
    // back after a loss is checked as at start-up, so that the shown page
    // (the poll of "Operate" with it) carries on where it stopped.
    {
        QScopedValueRollback<bool> guard(mStartup, true);
        CheckZEVVersion();
        CheckNewVersion();
    }
    setUpShownPage();
}

void Window1::setUpShownPage()
{
    QPointer<QWidget> focus = QApplication::focusWidget();
    TabPanel1_Change();
    if (focus && focus != QApplication::focusWidget() && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
}

void Window1::fillPortMenu()
{
    // Filling the pop-up must not look like a choice: Qt reports the
    // selection of the first row added and of no row after clearing.
    const QSignalBlocker block(w_SerialPortMenu);
    w_SerialPortMenu->clear();
    mPorts = PortList::available();
    for (const SerialPortEntry &port : std::as_const(mPorts))
        w_SerialPortMenu->addItem(port.name);
    w_SerialPortMenu->setCurrentIndex(-1);
}

void Window1::openSavedPort()
{
    fillPortMenu();
    m_Port = PortList::indexOfName(mPorts, m_portName);

    // A typed path that was in use is opened whatever the list holds: a
    // device on a path the system does not list is still a device.
    if (Globals::m_PortCheck) {
        w_PortField->setText(Globals::m_PortField);
        w_PortCheck->setChecked(true);
        if (!switchPort(Globals::m_PortField)) {
            Prompts::instance().beep();
            Prompts::instance().message(QStringLiteral("Error opening serial port"));
        }
        return;
    }
    if (mPorts.isEmpty()) {
        Prompts::instance().beep();
        Prompts::instance().message(QStringLiteral("System has no serial ports!  No way to communicate with ZEV!"));
        return;
    }
    if (m_Port < 0)
        return;
    if (mPorts.at(m_Port).name.compare(QLatin1String("modem"), Qt::CaseInsensitive) == 0)
        return;
    w_PortField->setText(Globals::m_PortField);
    if (!switchPort(mPorts.at(m_Port).path)) {
        Prompts::instance().beep();
        Prompts::instance().message(QStringLiteral("Error opening serial port"));
    }
}

void Window1::SerialPortMenu_Open()
{
    QRect r = mDesign->designRect(w_SerialPortMenu);
    r.setHeight(30);
    mDesign->setDesignRect(w_SerialPortMenu, r);
}

void Window1::SerialPortMenu_Change()
{
    if (mStartup)
        return;
    mMenuChangeAwaitsActivation = true;
    if (Globals::m_PortCheck) {
        // Choosing a listed port switches the typed path off; the box's
        // handler must not reopen anything meanwhile.
        const QSignalBlocker block(w_PortCheck);
        w_PortCheck->setChecked(false);
        Globals::m_PortCheck = false;
    }
    m_Port = w_SerialPortMenu->currentIndex();
    if (m_Port < 0 || m_Port >= mPorts.size()) {
        m_Port = -1;
        return;
    }
    m_portName = mPorts.at(m_Port).name;
    if (!switchPort(mPorts.at(m_Port).path))
        Prompts::instance().message(QStringLiteral("Unable to open serial port ") + m_portName);
}

void Window1::SerialPortMenu_Activated(int index)
{
    // A change of row raised its own handler just before this.
    if (std::exchange(mMenuChangeAwaitsActivation, false))
        return;
    if (mStartup || !mPortLost || w_Serial1->isOpen() || index != w_SerialPortMenu->currentIndex())
        return;
    SerialPortMenu_Change();
    mMenuChangeAwaitsActivation = false;
}

void Window1::SerialPortMenu_Close()
{
    m_Port = w_SerialPortMenu->currentIndex();
}

void Window1::PortCheck_Open()
{
    w_PortCheck->setVisible(true);
}

void Window1::PortCheck_Action()
{
    Globals::m_PortCheck = w_PortCheck->isChecked();
    if (mStartup)
        return;
    if (Globals::m_PortCheck) {
        openTypedPath();
        return;
    }
    // Unticked: the pop-up's chosen port is the one to use again.
    if (m_Port >= 0 && m_Port < mPorts.size()) {
        if (!switchPort(mPorts.at(m_Port).path))
            Prompts::instance().message(QStringLiteral("Unable to open serial port ") + mPorts.at(m_Port).name);
    } else {
        closePort();
    }
}

void Window1::PortField_Open()
{
    w_PortField->setVisible(true);
}

void Window1::PortField_TextChange()
{
    bPortFieldChange = true;
    Globals::m_PortField = w_PortField->text();
}

void Window1::PortField_LostFocus()
{
    if (!bPortFieldChange)
        return;
    // With the box unticked the field only holds a path for later; the
    // port in use stays open.
    if (!w_PortCheck->isChecked() || mStartup) {
        bPortFieldChange = false;
        return;
    }
    openTypedPath();
}

void Window1::openTypedPath()
{
    // An empty field opens nothing and keeps the edit pending.
    const QString path = w_PortField->text();
    if (path.isEmpty())
        return;
    if (!switchPort(path))
        Prompts::instance().message(QStringLiteral("Unable to open serial port ") + path);
    bPortFieldChange = false;
}

void Window1::RefreshPortButton_Action()
{
    {
        QScopedValueRollback<bool> guard(mStartup, true);
        fillPortMenu();
    }
    // The saved port is looked up by name in the new list: the same
    // position may now name another device. Gone: nothing is selected and
    // nothing is opened.
    const int index = m_portName.isEmpty() ? -1 : PortList::indexOfName(mPorts, m_portName);
    // A typed path in use that was lost is what the refresh brings back.
    const bool reopenTypedPath = Globals::m_PortCheck && mPortLost && !w_Serial1->isOpen();
    if (index < 0) {
        m_Port = -1;
        if (!Globals::m_PortCheck)
            closePort();
        else if (reopenTypedPath)
            openTypedPath();
        return;
    }
    {
        const QSignalBlocker block(w_SerialPortMenu);
        w_SerialPortMenu->setCurrentIndex(index);
    }
    // Then as a choice of that row: a typed path in use is switched off and
    // the listed port is opened, with the message when it does not open.
    // No activation follows a change made here, so none may be awaited.
    SerialPortMenu_Change();
    mMenuChangeAwaitsActivation = false;
}

// ---------------------------------------------------------- firmware folder

void Window1::storeFolderPath(const QString &absoluteFolder)
{
    QString path = QDir::cleanPath(absoluteFolder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    Globals::m_FolderPath = path;
    w_FolderPath->setText(displayForm(path));
}

bool Window1::FolderPath_KeyDown(const QString &key)
{
    if (key == QLatin1String("\r") || key == QLatin1String("\x03")) {
        if (w_FolderPath->text().compare(Globals::m_FolderPath, Qt::CaseInsensitive) != 0)
            CheckFolderPath();
        w_TabPanel1->setFocus();
        return true;
    }
    if (key == QLatin1String("\t")) {
        if (w_FolderPath->text().compare(Globals::m_FolderPath, Qt::CaseInsensitive) != 0)
            CheckFolderPath();
        return false;
    }
    return false;
}

void Window1::DefaultButton_Action()
{
    if (!QDir::homePath().isEmpty())
        storeFolderPath(defaultFirmwareFolder());
    Checklocalfiles();
    CheckZEVVersion();
    CheckNewVersion();
}

void Window1::Browse_Action()
{
    const QString chosen = Prompts::instance().chooseFolder(QString(), Globals::m_FolderPath, QStringLiteral("Select"));
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        storeFolderPath(QFileInfo(chosen).absoluteFilePath());
    Checklocalfiles();
    CheckNewVersion();
}

void Window1::CheckFolderPath()
{
    const QString typed = w_FolderPath->text();
    const auto restoreField = [this] { w_FolderPath->setText(displayForm(Globals::m_FolderPath)); };

    // An empty field means the default folder, as an empty saved path does.
    if (typed.trimmed().isEmpty()) {
        storeFolderPath(defaultFirmwareFolder());
        Checklocalfiles();
        return;
    }
    // A path is taken as typed; a relative one (or one starting with "~")
    // names a folder in the home folder, never one at the file system's root.
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    const QFileInfo info(QDir(QDir::homePath()).absoluteFilePath(path));

    if (info.exists() && !info.isDir()) {
        MyMsgBox(QStringLiteral("The path entered is a file, not a folder:\n") + info.absoluteFilePath());
        restoreField();
        return;
    }
    if (info.isDir()) {
        storeFolderPath(info.absoluteFilePath());
        Checklocalfiles();
        return;
    }

    if (!MyYesWindow::ask(QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"),
                          info.absoluteFilePath())) {
        restoreField();
        return;
    }
    if (!QDir().mkpath(info.absoluteFilePath()) || !QFileInfo(info.absoluteFilePath()).isDir()) {
        MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
        restoreField();
        return;
    }
    storeFolderPath(info.absoluteFilePath());
    Checklocalfiles();
}

// ---------------------------------------------------- configuration tools

void Window1::runConfigurationTool(bool flushFirst, const std::function<void()> &tool)
{
    // While a tool writes to the device neither the pages nor the menus
    // (Quit among them) may start anything else.
    QScopedValueRollback<bool> busy(mToolRunning, true);
    w_TabPanel1->setEnabled(false);
    menuBar()->setEnabled(false);
    if (flushFirst) {
        SerialExchange exchange(w_Serial1);
        exchange.flushInput();
    }
    tool();
    menuBar()->setEnabled(true);
    w_TabPanel1->setEnabled(true);
}

void Window1::SaveConfig_Action()
{
    runConfigurationTool(true, [] { SaveRestoreQ8Config::Save(); });
}

void Window1::RestoreConfig_Action()
{
    runConfigurationTool(true, [] { SaveRestoreQ8Config::Restore(); });
}

void Window1::DisplayFaultTable_Action()
{
    // The window is modal by itself; the page panel stays as it is.
    QPointer<FaultTableWindow> window = FaultTableWindow::instance();
    window->Event_Open();
    if (window)
        Prompts::instance().runModal(window);
}

void Window1::EditBannerButton_Action()
{
    runConfigurationTool(false, [] {
        // The window enables this button again when it closes.
        QPointer<BannerWindow> window = BannerWindow::instance();
        window->Event_Open();
        if (window)
            Prompts::instance().runModal(window);
    });
}
