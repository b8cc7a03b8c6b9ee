/*
 * Exposes parts of Window1 to the dialogs, configuration and firmware code through three host
 * interfaces. One hidden instance serves all three, and registerWindow points it at the current
 * window. Each accessor reads or writes the window's fields or widgets directly, so it may be used
 * only while a window is registered.
 */
#include "app/mainwindowhosts.h"

#include "app/window1.h"
#include "device/devicelink.h"
#include "foundation/mainwindowhandle.h"

#include <QLabel>
#include <QPushButton>

void MainWindowHosts::registerWindow(Window1 *window)
{
    // One object for the whole run: only its window pointer changes, and the interfaces get
    // nullptr instead of it while no window is set.
    static MainWindowHosts hosts;
    hosts.m_window = window;
    MainWindowHosts *current = window ? &hosts : nullptr;
    MainWindowHandle::set(window);
    // Window1's destructor calls this with nullptr, so the port and the hosts are taken back
    // before the window's members are gone.
    DeviceLink::setMainWindowPort(window ? window->Serial1() : nullptr);
    DialogsHost::setCurrent(current);
    ConfigHost::setCurrent(current);
    FirmwareHost::setCurrent(current);
}

void MainWindowHosts::setAgreed(bool agreed)
{
    m_window->m_Agree = agreed;
}

bool MainWindowHosts::yesAnswer() const
{
    return m_window->m_MyYesWindowResponse;
}

void MainWindowHosts::setYesAnswer(bool yes)
{
    m_window->m_MyYesWindowResponse = yes;
}

QString MainWindowHosts::macroLabel(int index) const
{
    return m_window->mCommandMacroButtonText.value(index);
}

QString MainWindowHosts::macroCommand(int index) const
{
    return m_window->mCommandMacroCommandText.value(index);
}

void MainWindowHosts::setMacro(int index, const QString &label, const QString &command)
{
    QStringList &labels = m_window->mCommandMacroButtonText;
    QStringList &commands = m_window->mCommandMacroCommandText;
    // Grows both lists with empty entries so that index may lie past their end; for example, index
    // 17 on 15 entries adds three entries to each list.
    while (labels.size() <= index)
        labels.append(QString());
    while (commands.size() <= index)
        commands.append(QString());
    labels[index] = label;
    commands[index] = command;
    m_window->CommandMacroButton(index)->setText(label);
}

void MainWindowHosts::bannerWindowClosed()
{
    m_window->EditBannerButton()->setEnabled(true);
}

QString MainWindowHosts::availableVersion() const
{
    return m_window->MCUavailableText()->text();
}

void MainWindowHosts::showInstalledVersion(const QString &version)
{
    QLabel *installed = m_window->MCUinstalledText();
    installed->setText(version);
    // repaint draws the label at once rather than at a later pass of the event loop, so the
    // version shows even while the caller holds the loop.
    installed->repaint();
}
