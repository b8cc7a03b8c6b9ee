/*
 * Routes the FTP library's log calls into the program's globals. Lines go to the status text, and
 * the done flag, the error flag and the fetched file name are the Globals that AppFTPHost reads
 * and clears.
 */
#include "app/appftplog.h"

#include "firmware/firmwareserver.h"
#include "foundation/globals.h"

#include <QUrl>

AppFTPLog &AppFTPLog::instance()
{
    static AppFTPLog log;
    return log;
}

void AppFTPLog::writeLine(const QString &text, bool verbose)
{
    Globals::SetStatusText(text, verbose);
}

void AppFTPLog::markDone()
{
    Globals::FTPDone = true;
}

void AppFTPLog::markError()
{
    Globals::FTPError = true;
}

QString AppFTPLog::firmwareServerHost() const
{
    return QUrl(FirmwareServer::m_Address).host();
}

QString AppFTPLog::firmwareFolder() const
{
    return Globals::m_FolderPath;
}

QString AppFTPLog::fetchedFileName() const
{
    return Globals::FTPFile;
}

bool AppFTPLog::claimFirstRetrieval()
{
    // Test and set on mRETR: only the first caller gets true, because nothing here clears the flag
    // again.
    if (Globals::mRETR)
        return false;
    Globals::mRETR = true;
    return true;
}
