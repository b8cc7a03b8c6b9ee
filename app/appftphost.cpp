/*
 * Adapts the program's globals and firmware helpers to the FTP::Host interface that the FTP
 * routines call. The completion flags and the fetched file name live in Globals, where AppFTPLog's
 * markDone and markError set the same two flags that clearCompletionFlags resets here. The server
 * comes from the FirmwareServer settings, and name and file checks defer to FirmwareFolder and
 * IntelHexFile.
 */
#include "app/appftphost.h"

#include "app/appftplog.h"
#include "app/window1.h"
#include "firmware/firmwarefolder.h"
#include "firmware/firmwareserver.h"
#include "firmware/intelhexfile.h"
#include "foundation/globals.h"

#include <QUrl>

AppFTPHost &AppFTPHost::instance()
{
    // Created on the first call and kept for the whole run; App::Event_Open hands it to
    // FTP::setHost.
    static AppFTPHost host;
    return host;
}

FTPLogSink *AppFTPHost::logSink()
{
    return &AppFTPLog::instance();
}

void AppFTPHost::clearCompletionFlags()
{
    Globals::FTPDone = false;
    Globals::FTPError = false;
}

bool AppFTPHost::doneFlag() const
{
    return Globals::FTPDone;
}

bool AppFTPHost::errorFlag() const
{
    return Globals::FTPError;
}

void AppFTPHost::setFetchedFileName(const QString &name)
{
    Globals::FTPFile = name;
}

FTP::Host::Server AppFTPHost::firmwareServer() const
{
    Server server;
    // The same setting, and the same rules for it, as the curl download.
    QString problem;
    const QUrl folder = FirmwareServer::folderUrl(FirmwareServer::m_Address, &problem);
    if (!folder.isValid()) {
        // A Server carrying only problem tells the caller that the setting cannot be used; host,
        // port and password stay as the Server was built.
        server.problem = problem;
        return server;
    }
    server.host = folder.host();
    server.port = quint16(folder.port(21));
    server.password = FirmwareServer::m_AnonymousPassword;
    return server;
}

QString AppFTPHost::firmwareFolder() const
{
    return Globals::m_FolderPath;
}

QString AppFTPHost::newestLocalVersion() const
{
    // Empty while no main window exists, so asking never creates one; instance() would build the
    // window and run its start-up.
    return Window1::exists() ? Window1::instance()->hmcuVersion : QString();
}

bool AppFTPHost::isFirmwareFileName(const QString &name) const
{
    return FirmwareFolder::isFetchableServerName(name, FirmwareFolder::prefix(), FirmwareFolder::extension());
}

QString AppFTPHost::newerServerFile(const QStringList &lines, const QString &prefix, const QString &extension,
                                    const QString &heldDigits) const
{
    return FirmwareFolder::newerServerFile(lines, prefix, extension, heldDigits);
}

bool AppFTPHost::checkFirmwareFile(const QString &path, QString *errorText) const
{
    return IntelHexFile::isValidFile(path, errorText);
}
