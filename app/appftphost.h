#pragma once

#include "ftp/ftp.h"

// The program's side of its FTP routines: the log and completion flags of
// AppFTPLog, the firmware server and password settings, the firmware
// folder with the newest version the "Firmware" page found in it, and the
// firmware rules of the curl download, so that both ways of fetching
// firmware accept the same names and the same files.
class AppFTPHost : public FTP::Host
{
public:
    // The one instance the program hands to the FTP routines at start.
    static AppFTPHost &instance();

    FTPLogSink *logSink() override;
    void clearCompletionFlags() override;
    bool doneFlag() const override;
    bool errorFlag() const override;
    void setFetchedFileName(const QString &name) override;
    Server firmwareServer() const override;
    QString firmwareFolder() const override;
    QString newestLocalVersion() const override;
    bool isFirmwareFileName(const QString &name) const override;
    QString newerServerFile(const QStringList &lines, const QString &prefix, const QString &extension,
                            const QString &heldDigits) const override;
    bool checkFirmwareFile(const QString &path, QString *errorText) const override;
};
