#pragma once

// What the configuration windows tell the main window. app/ implements it
// and sets it while the main window exists.
class ConfigHost
{
public:
    static ConfigHost *current() { return s_current; }
    static void setCurrent(ConfigHost *host) { s_current = host; }

    // The banner editor has closed: its button on the "Configuration" page
    // may be pressed again.
    virtual void bannerWindowClosed() = 0;

protected:
    ~ConfigHost() = default;

private:
    static inline ConfigHost *s_current = nullptr;
};
