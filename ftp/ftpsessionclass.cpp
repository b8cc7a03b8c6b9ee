/*
 * Holds one FTP session's settings and shared state: log-on details, queued file names (kept by
 * mFileNames), local and server folders, the active-mode port range, timeout, status object and
 * session clock. Construction sets the port range to 30003 through 30100, draws a random first
 * port, creates the connection timer and status object and starts the clock. Destruction detaches
 * every socket, current or retired. Small helpers check log-on emptiness, test final texts for
 * success and hide secrets in logged commands.
 */
#include "ftp/ftpsessionclass.h"

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpconnectiontimer.h"
#include "ftp/ftpdatasocket.h"
#include "ftp/ftplogsink.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace {

// A port drawn from start up to (not including) end, as the session's
// first active-mode port; end itself is reached only by NextDataPort.
qint64 drawPort(qint64 start, qint64 end)
{
    const double r = QRandomGenerator::global()->generateDouble();
    // generateDouble is in [0, 1). Example: r = 0.5 with 30003 and 30100 gives 30003 + trunc(48.5)
    // = 30051, and the largest result possible is 30099.
    return start + qint64(std::trunc(r * double(end - start)));
}

} // namespace

FTPSessionClass::FTPSessionClass(FTPLogSink *sink, QObject *parent)
    : QObject(parent)
    , mSink(sink ? sink : FTPLogSink::defaultSink())
{
    mDataPortStart = 30003;
    mDataPortEnd = 30100;
    DataPort = drawPort(mDataPortStart, mDataPortEnd);
    mConnectionTimer = new FTPConnectionTimer(this);
    FTPStatusInstance = std::make_shared<FTPStatusClass>(this);
    mSessionStartTime.start();
}

FTPSessionClass::FTPSessionClass(const QString &id, FTPLogSink *sink, QObject *parent)
    : FTPSessionClass(sink, parent)
{
    ID = id;
}

FTPSessionClass::~FTPSessionClass()
{
    // The sockets are children and die with the session; nothing they emit
    // on the way may reach a half-destroyed session.
    if (mCommandSocket)
        mCommandSocket->detach();
    if (mDataSocket)
        mDataSocket->detach();
    // Retired sockets are held by QPointer, so a socket already destroyed reads as null, matches
    // neither cast and is skipped.
    for (const QPointer<QObject> &socket : std::as_const(mRetired)) {
        if (auto *command = qobject_cast<FTPCommandSocket *>(socket))
            command->detach();
        else if (auto *data = qobject_cast<FTPDataSocket *>(socket))
            data->detach();
    }
}

void FTPSessionClass::SetLoginInfo(const QString &server, const QString &user, const QString &password)
{
    ServerAddress = server;
    ServerUserID = user;
    ServerPassword = password;
}

void FTPSessionClass::AddFileName(const QString &name)
{
    mFileNames.AddFileName(name);
}

QString FTPSessionClass::GetNextFileName()
{
    return mFileNames.GetNextFileName();
}

qint64 FTPSessionClass::GetFileCount() const
{
    return mFileNames.GetFileCount();
}

void FTPSessionClass::DeleteFileName(const QString &name)
{
    mFileNames.DeleteFileName(name);
}

void FTPSessionClass::AddFile(const QString &path)
{
    mFileNames.AddFile(path);
}

QString FTPSessionClass::GetNextFolderItem()
{
    return mFileNames.GetNextFolderItem();
}

bool FTPSessionClass::CheckFileNames(QString *errorText) const
{
    return mFileNames.CheckFileNames(errorText);
}

void FTPSessionClass::SetLocalDirectoryPathName(const QString &path)
{
    mLocalDirectory = path;
}

void FTPSessionClass::SetServerDirectoryPathName(const QString &path)
{
    mServerDirectory = path;
}

QString FTPSessionClass::GetLocalDirectoryPathName() const
{
    return mLocalDirectory;
}

QString FTPSessionClass::GetServerDirectoryPathName() const
{
    return mServerDirectory;
}

// For a file, the folder part is kept with its trailing separator and the file name is queued.
// Example: "/home/a/b.txt" gives "/home/a/" and queues "b.txt".
void FTPSessionClass::SetLocalFolderItem(const QString &path)
{
    const QFileInfo item(path);
    const QString absolute = item.absoluteFilePath();
    if (item.isDir()) {
        // A folder is the local folder itself; its path carries no trailing
        // separator on Linux, so the folder part of it would be its parent.
        mLocalDirectory = absolute.endsWith(QLatin1Char('/')) ? absolute : absolute + QLatin1Char('/');
        return;
    }
    mLocalDirectory = GetDirFromPath(absolute);
    AddFileName(item.fileName());
}

QString FTPSessionClass::GetDirFromPath(const QString &path) const
{
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'));
    // Keeps the trailing separator: "/x/y" gives "/x/", and a path with no '/' gives an empty
    // string.
    return separator < 0 ? QString() : path.left(separator + 1);
}

void FTPSessionClass::NextDataPort()
{
    ++DataPort;
    // The end of the range is used before wrapping. Example: 30099 becomes 30100, and 30100
    // becomes 30101, which is past the end, so it wraps to 30003.
    if (DataPort > mDataPortEnd)
        DataPort = mDataPortStart;
}

void FTPSessionClass::SetDataPortRange(qint64 start, qint64 end)
{
    mDataPortStart = start;
    mDataPortEnd = end;
    // The current port is redrawn inside the new range.
    DataPort = drawPort(start, end);
}

void FTPSessionClass::SetTimeoutSeconds(qint64 seconds)
{
    // Timeout is held in milliseconds, so 30 seconds is stored as 30000.
    Timeout = seconds * 1000;
}

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (on)
        FTPStatusInstance = std::make_shared<FTPStatusClass>(this);
}

void FTPSessionClass::SetServerEncoding(QStringConverter::Encoding encoding)
{
    ServerTextEncoding = encoding;
}

double FTPSessionClass::CalcSessionTime() const
{
    // Gives the seconds since construction as a fraction, for example 1.5 after 1500 ms.
    return double(mSessionStartTime.nsecsElapsed()) / 1e9;
}

bool FTPSessionClass::VerifyNoLogin() const
{
    // Returns true only when the address, user and password are all empty.
    return ServerUserID.isEmpty() && ServerPassword.isEmpty() && ServerAddress.isEmpty();
}

FTPCommandSocket *FTPSessionClass::commandSocket() const
{
    return mCommandSocket;
}

FTPDataSocket *FTPSessionClass::dataSocket() const
{
    return mDataSocket;
}

QString FTPSessionClass::GetFTPSessionType() const
{
    return FTPOperations::name(mOperation);
}

QString FTPSessionClass::connectingText() const
{
    // The sink's host name, when it gives one, is shown in place of the configured address.
    QString host = mSink ? mSink->firmwareServerHost() : QString();
    if (host.isEmpty())
        host = ServerAddress;
    return QStringLiteral("Connecting to ") + host + QStringLiteral(". Please be patient, this takes a few seconds.");
}

bool FTPSessionClass::SuccessfulMessage(const QString &text)
{
    static const char *const texts[] = {
        "File has been deleted.",
        "The file list has been transferred.",
        "File Transfer Complete.",
        "File Rename Complete.",
        "The directory has been deleted.",
        "Directory Transfer Complete.",
        "Directory Change Complete.",
        "Empty Directory Removed.",
        "Directory Created.",
        "The working directory has been transferred.",
        "Connected to Quorvane server.",
        "Logoff Complete.",
        "Chmod Command Complete.",
        "System information received.",
    };
    for (const char *success : texts) {
        // A text counts as success only when it equals one of these entries in full, ignoring
        // case, so a text with more words after it does not match.
        if (text.compare(QLatin1String(success), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FTPParsedDirListLineClass FTPSessionClass::ParseDirListLine(const QString &line)
{
    return FTPParsedDirListLineClass::ParseDirListLine(line);
}

qint64 FTPSessionClass::GetCurrentDirectoryIndex(const QString &path) const
{
    return FTPDirectoryClass::GetCurrentDirectoryIndex(DirList, path);
}

QString FTPSessionClass::maskCommand(const QString &command)
{
    // By the command's verb, not by a search: "RETR pass.txt" is shown as
    // it is, "PASS secret" and "ACCT secret" lose everything after the verb.
    static const QRegularExpression verbPattern(QStringLiteral("^\\s*(\\S+)"));
    const QString verb = verbPattern.match(command).captured(1);
    if (verb.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0
        || verb.compare(QLatin1String("ACCT"), Qt::CaseInsensitive) == 0)
        return verb.toUpper();
    return command;
}
