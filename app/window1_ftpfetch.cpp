// The firmware fetch over the program's own FTP routines (module FTP): the
// server's firmware folder listed by names, the newest firmware file and
// the release notes fetched when the server holds a newer file than the
// local folder, then the device checked again as after the curl download.
#include "app/window1.h"

#include "firmware/firmwarefolder.h"
#include "firmware/firmwareserver.h"
#include "foundation/basictext.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"
#include "ftp/ftp.h"
#include "ftp/ftpsessionclass.h"

#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QUrl>

namespace {

// The server's firmware folder as the curl download names it: "/ZEV/firmware"
// below the path of the server setting.
QString serverFirmwareFolder()
{
    QString folder = FirmwareServer::folderUrl(FirmwareServer::m_Address).path(QUrl::FullyDecoded);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

enum class FetchEnd {
    // The FTP part failed and said so in a message box.
    Failed,
    // The listing was read; whatever it offered has been dealt with.
    Listed,
};

// Log-on, folder, listing and the files; the log-off is the caller's, on
// every path.
FetchEnd fetchNewFirmware()
{
    Prompts &prompts = Prompts::instance();
    if (!FTP::FTPLogon()) {
        prompts.message(QStringLiteral("Logon to Quorvane FTP server failed"));
        return FetchEnd::Failed;
    }
    if (!FTP::FTPChangeDir(serverFirmwareFolder())) {
        prompts.message(QStringLiteral("Could not find /ZEV/firmware directory on Quorvane server"));
        return FetchEnd::Failed;
    }
    const QString listing = FTP::FTPGetDirectory();
    if (listing.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0 || !FTP::Session) {
        prompts.message(QStringLiteral("Error getting directory listing from ftp server."));
        return FetchEnd::Failed;
    }
    const QStringList lines = listing.split(QLatin1Char('\n'));
    FTP::Session->SetLocalDirectoryPathName(Globals::m_FolderPath);

    qint64 count = 0;
    if (!FTP::FTPGetNewHexVersion(lines, FirmwareFolder::prefix(), count)) {
        // A newer file was there but no valid copy of it came: the routine
        // has said so, and release notes without their firmware would
        // describe a file that is not in the folder.
        return FetchEnd::Listed;
    }
    if (count < 1) {
        Globals::SetStatusText(QStringLiteral("Your folder has the most recent ZEV firmware files from Quorvane."), false);
        return FetchEnd::Listed;
    }
    if (FTP::FTPGetFile(FTP::releaseNotesName()))
        ++count;
    Globals::SetStatusText(QStringLiteral("Copied ") + BasicText::Str(double(count))
                               + QStringLiteral(" files from Quorvane to \"") + Globals::m_FolderPath
                               + QLatin1Char('"'),
                           false);
    return FetchEnd::Listed;
}

} // namespace

void Window1::DoMacDownload()
{
    if (mMacDownloadRunning || FTP::isWaiting())
        return;
    // Both fetches write the same folder and check the same device.
    if (mFirmwareDownload && mFirmwareDownload->isRunning()) {
        Globals::SetStatusText(QStringLiteral("The firmware fetch was not started: a download from Quorvane is under way."),
                               false);
        return;
    }
    QScopedValueRollback<bool> running(mMacDownloadRunning, true);
    // A close asked for meanwhile waits for the end, as for the
    // configuration tools.
    QScopedValueRollback<bool> busy(mToolRunning, true);

    const FetchEnd end = fetchNewFirmware();
    FTP::FTPLogoff();
    if (end == FetchEnd::Failed) {
        w_CopyNewFilesButton->setEnabled(true);
        return;
    }

    const bool refreshed = senseDevice(2);
    if (refuseWrongDevice())
        return;
    const QString rate = BasicText::Format(Globals::m_dwBaudRate, QStringLiteral("#####"));
    if (Globals::isFirmwareStatus(QStringLiteral("Unknown")))
        Globals::SetStatusText(QStringLiteral("ZEV is not responding."), false);
    else if (Globals::isFirmwareStatus(QStringLiteral("Bootloader")))
        Globals::SetStatusText(QStringLiteral("ZEV waiting for power button or firmware load. RS-232 speed ") + rate
                                   + QStringLiteral(" bit/s"),
                               false);
    else if (Globals::isFirmwareStatus(QStringLiteral("Main")))
        Globals::SetStatusText(QStringLiteral("ZEV Version ") + Globals::m_strMcuVersion + QStringLiteral(". ")
                                   + portNameInUse() + QStringLiteral(" RS232 speed is ") + rate
                                   + QStringLiteral(" bps"),
                               false);
    w_SendZEVButton->setEnabled(sendButtonAllowed());
    if (refreshed)
        w_MCUinstalledText->setText(Globals::m_strMcuVersion);
    // The page shows what the folder now holds whether or not the device
    // answered; only the comparison needs the device's version.
    Checklocalfiles();
    if (refreshed)
        CheckNewVersion();
    w_CopyNewFilesButton->setEnabled(true);
}
