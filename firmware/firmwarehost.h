#pragma once

#include <QString>

// What the firmware load reads from and shows on the main window's
// "Firmware" page. app/ implements it and sets it while the main window
// exists.
class FirmwareHost
{
public:
    static FirmwareHost *current() { return s_current; }
    static void setCurrent(FirmwareHost *host) { s_current = host; }

    // The version the page shows as available: the one a load must end with.
    virtual QString availableVersion() const = 0;
    // Shows the version the device reports as installed, at once (a load
    // does not return to the event loop).
    virtual void showInstalledVersion(const QString &version) = 0;

protected:
    ~FirmwareHost() = default;

private:
    static inline FirmwareHost *s_current = nullptr;
};
