#pragma once

#include "ftp/ftplogsink.h"

// The program's side of the FTP library's log: lines go to the activity log
// through Globals::SetStatusText, the completion flags and the firmware
// names are the Globals the program's FTP routines use, and the connecting
// text names the host of the firmware server setting.
class AppFTPLog : public FTPLogSink
{
public:
    // The one instance the program hands to the library at start.
    static AppFTPLog &instance();

    void writeLine(const QString &text, bool verbose) override;
    void markDone() override;
    void markError() override;
    QString firmwareServerHost() const override;
    QString firmwareFolder() const override;
    QString fetchedFileName() const override;
    bool claimFirstRetrieval() override;
};
