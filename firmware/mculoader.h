#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class IntelHexFile;
class QSerialPort;

// The firmware loader: checks a firmware file, takes the device into its
// boot loader, sends the image in 68-byte blocks with their one-letter
// acknowledgements, completes it with the final block, restarts the device
// with "P;" and checks the version it then reports.
//
// It shows nothing itself: progress, the installed-version text and
// repaints go to handlers set by the window that runs the load (LoadWindow),
// and reports go to the log through Globals::SetStatusText. The boot-loader
// link runs on the port it is given, through SerialExchange.
//
// Boot-loader protocol, at 38400 bit/s: "D" is echoed "D" when the boot
// loader listens; each 68-byte block is answered with one letter, "A" for
// an accepted block and "B" for the accepted final block. After a wrong or
// missing answer the boot loader may hold part of a block, so filler bytes
// (0xAA) are sent one at a time until it answers a completed block; then
// the block is sent again, at most ten sends in all.
class MCULoader
{
public:
    // The waits of the link. The defaults are what the device needs; tests
    // shorten them to reach the failure paths quickly.
    struct Timing
    {
        // After "^LDM;" until the boot loader listens.
        std::chrono::milliseconds bootLoaderStart{2000};
        // For the "D" echo: 1200 ticks of 1/60 s.
        std::chrono::milliseconds echoTimeout{20000};
        // For the letter that answers a block: 150 ticks.
        std::chrono::milliseconds blockReplyTimeout{2500};
        // For an answer after each filler byte: 10 ticks.
        std::chrono::milliseconds fillerReplyTimeout{167};
        // After "P;" until the main firmware answers.
        std::chrono::milliseconds resetPause{4000};
    };

    static constexpr quint8 FillerByte = 0xAA;
    static constexpr quint32 MaximumSends = 10;
    static constexpr int DeviceRefreshRetries = 10;

    // The port is the main window's Serial1 in the program.
    explicit MCULoader(QSerialPort *port);

    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }
    // Progress as value of maximum; a maximum of 0 asks for a busy bar.
    void setProgressHandler(std::function<void(int value, int maximum)> handler) { m_progress = std::move(handler); }
    // The device's firmware version as the "Installed" label should show it.
    void setInstalledVersionHandler(std::function<void(const QString &)> handler)
    {
        m_installedVersion = std::move(handler);
    }
    // Repaints the windows that follow the load, at once.
    void setRepaintHandler(std::function<void()> handler) { m_repaint = std::move(handler); }
    // The file's version as the "Available" label shows it ("01.35"); the
    // device must report this version after its restart.
    void setExpectedVersion(const QString &version) { m_expectedVersion = version; }
    // Senses the device after its restart; RadioState::Refresh unless set.
    void setDeviceRefresh(std::function<bool(int retries)> refresh) { m_deviceRefresh = std::move(refresh); }

    // ---- the load ----

    // Checks VersionedFilename::m_mstrPath in Globals::m_FolderPath and
    // loads it. True only when the device came back with the file's version.
    bool Load();
    // Loads the named file from Globals::m_FolderPath: reads and checks it
    // whole and builds every block before anything is sent.
    bool Load2(const QString &fileName);

    // ---- the reader ----

    // True when the file at path is a complete Intel HEX file (its
    // end-of-file record included). A read error is reported once: in the
    // log, a bad character in a message box.
    static bool Verify(const QString &path);
    // Verify on the named file in Globals::m_FolderPath, with the outcome
    // logged.
    static bool ValidateIntelHex(const QString &fileName);

    // ---- the boot-loader link ----

    // Restarts the device into its boot loader (unless it is there already),
    // switches the port to 38400 bit/s and waits for the echo of "D".
    bool EnterDownloadMode();
    // (256 - sum of the first count bytes mod 256) mod 256.
    static quint8 ComputeBlockChecksum(const QByteArray &block, int count);
    // Sends the first n bytes of block until the boot loader answers
    // expectedReply (letter case ignored), at most ten times, resynchronising
    // after every wrong or missing answer. False when it was never accepted
    // or the boot loader no longer answers at all.
    bool WriteBlockToRadio(const QByteArray &block, quint32 n, const QByteArray &expectedReply);
    // SynchronizeCommon with the filler byte 0xAA.
    bool SynchronizeToBlockBoundary(quint32 n, quint32 &fillerBytesSent, QByteArray &reply);
    // Sends up to n filler bytes, one at a time, until the boot loader
    // answers; fillerBytesSent and reply (one letter, empty when none) say
    // how it went. True when it answered (and for n = 0).
    bool SynchronizeCommon(quint8 filler, quint32 n, quint32 &fillerBytesSent, QByteArray &reply);

    // How many times the block written last was sent again.
    quint32 m_dwCurrentBlockRetries = 0;
    // The character read last while waiting for the echo.
    QByteArray tcResponse;
    // The length in bytes of the file checked last by Load.
    qint64 m_dwcbSumOfAllFiles = 0;

private:
    static bool readChecked(const QString &path, IntelHexFile *file);
    static bool validate(const QString &fileName, IntelHexFile *file);
    static void trace(const QString &line);
    void setProgressValue(int value);
    void setProgressMaximum(int maximum);
    void showInstalledVersion(const QString &text);
    void repaintAndHandleEvents();
    bool sendImage(const QString &fileName, bool *deviceInBootLoader);

    QSerialPort *m_port;
    Timing m_timing;
    std::function<void(int, int)> m_progress;
    std::function<void(const QString &)> m_installedVersion;
    std::function<void()> m_repaint;
    std::function<bool(int)> m_deviceRefresh;
    QString m_expectedVersion;
    int m_progressValue = 0;
    int m_progressMaximum = 100;
};
