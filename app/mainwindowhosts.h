#pragma once

#include "config/confighost.h"
#include "dialogs/dialogshost.h"
#include "firmware/firmwarehost.h"

class Window1;

// The main window's side of what the rooms below app/ need of it: the
// answers the dialogs hand back, the command macros, the banner editor's
// button and the version labels of the "Firmware" page, and (through
// MainWindowHandle and DeviceLink) the window itself and its port. Window1
// registers its instance here for exactly as long as it exists.
class MainWindowHosts final : public DialogsHost, public ConfigHost, public FirmwareHost
{
public:
    // Hands window to the rooms below; nullptr takes everything back.
    static void registerWindow(Window1 *window);

    void setAgreed(bool agreed) override;
    bool yesAnswer() const override;
    void setYesAnswer(bool yes) override;
    QString macroLabel(int index) const override;
    QString macroCommand(int index) const override;
    void setMacro(int index, const QString &label, const QString &command) override;

    void bannerWindowClosed() override;

    QString availableVersion() const override;
    void showInstalledVersion(const QString &version) override;

private:
    MainWindowHosts() = default;

    Window1 *m_window = nullptr;
};
