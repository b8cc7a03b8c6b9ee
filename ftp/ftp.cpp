#include "ftp/ftp.h"

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpleftovers.h"
#include "ftp/ftplogsink.h"
#include "ftp/ftppaths.h"
#include "ftp/ftpsessionclass.h"
#include "ftp/ftptransferrate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace FTP {

QPointer<FTPSessionClass> Session;
QString strFileName;
qint64 TimeoutSeconds = 60;

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 5ms;
// How long past the session's own inactivity time-out a wait goes on
// without the operation moving on before it gives the session up.
constexpr auto kWaitGrace = 5s;
// A wait lasts no longer than this many time-outs (and the grace): each
// exchange of a routine's operation ends within one, and the longest, a
// fetch, has five (PASV, TYPE, RETR, the file, its closing reply). Only a
// transfer that still moves at a usable rate goes on past that: a firmware
// file on a slow link must not be cut off and fetched again from its
// start, while a server that trickles is stopped.
constexpr int kWaitTimeouts = 5;
// The usable rate, in bytes a second, averaged over the last time-out.
constexpr qint64 kUsableBytesPerSecond = 1024;
constexpr int kAttempts = 3;

Host *s_host = nullptr;
bool s_waiting = false;

// The session's log passes through here on its way to the program, so
// that a session reaches whatever log the host has now. A log line is no
// sign that an operation moves on: a server can send lines without end.
class ActivitySink : public FTPLogSink
{
public:
    void writeLine(const QString &text, bool verbose) override
    {
        if (FTPLogSink *sink = target())
            sink->writeLine(text, verbose);
    }
    void markDone() override
    {
        if (FTPLogSink *sink = target())
            sink->markDone();
    }
    void markError() override
    {
        if (FTPLogSink *sink = target())
            sink->markError();
    }
    QString firmwareServerHost() const override
    {
        const FTPLogSink *sink = target();
        return sink ? sink->firmwareServerHost() : QString();
    }
    QString firmwareFolder() const override
    {
        const FTPLogSink *sink = target();
        return sink ? sink->firmwareFolder() : QString();
    }
    QString fetchedFileName() const override
    {
        const FTPLogSink *sink = target();
        return sink ? sink->fetchedFileName() : QString();
    }
    bool claimFirstRetrieval() override
    {
        FTPLogSink *sink = target();
        return sink && sink->claimFirstRetrieval();
    }

private:
    static FTPLogSink *target() { return s_host ? s_host->logSink() : nullptr; }
};

ActivitySink &activity()
{
    static ActivitySink sink;
    return sink;
}

// A fetched file not yet in place: it lies in a hidden folder inside the
// folder it is meant for, so that putting it in place is one rename. The
// folder is locked while it is held, so that one a program that died left
// behind is known for a leftover and removed (FTPLeftovers).
struct HeldFile
{
    QString folder;
    int lock = -1;
    QString name;
    QString destination;

    QString path() const { return folder.isEmpty() ? QString() : QDir(folder).filePath(name); }
};

HeldFile &held()
{
    static HeldFile file;
    return file;
}

void dropHeldFile()
{
    HeldFile &file = held();
    if (!file.folder.isEmpty()) {
        const QFileInfo folder(file.folder);
        FTPLeftovers::removeFolder(folder.path(), folder.fileName());
    }
    if (file.lock >= 0)
        ::close(file.lock);
    file.folder.clear();
    file.lock = -1;
    file.name.clear();
    file.destination.clear();
}

// Makes the hidden folder for a file fetched into folder; false with
// *errorText (the system's reason).
bool makeHeldFolder(const QString &folder, QString *errorText)
{
    FTPLeftovers::sweep(folder);
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(FTPLeftovers::heldFolderTemplate()));
    if (!::mkdtemp(pattern.data())) {
        *errorText = FTPPaths::SystemError(errno);
        return false;
    }
    HeldFile &file = held();
    file.folder = QFile::decodeName(pattern);
    file.lock = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.lock >= 0)
        FTPLeftovers::hold(file.lock);
    return true;
}

void log(const QString &text, bool verbose = false)
{
    if (s_host) {
        if (FTPLogSink *sink = s_host->logSink())
            sink->writeLine(text, verbose);
    }
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool refusedWhileWaiting(const char *routine)
{
    if (!s_waiting)
        return false;
    log(QStringLiteral("Error: ") + QLatin1String(routine)
        + QStringLiteral(" was not started: another FTP routine is waiting for the server."));
    return true;
}

bool haveSession(const char *routine)
{
    if (Session)
        return true;
    log(QStringLiteral("Error: ") + QLatin1String(routine)
        + QStringLiteral(" needs an FTP session: log on to the firmware server first."));
    return false;
}

// Lets a session that is no longer wanted end quietly: its reports would
// set the completion flags another routine is waiting on.
void retire(FTPSessionClass *session)
{
    if (!session)
        return;
    session->FTPStatusInstance.reset();
    const auto deleteAfterEnd = [session] {
        QObject::connect(session, &FTPSessionClass::finished, session, &QObject::deleteLater);
        // Its own inactivity timer ends whatever it runs; this is only a
        // net under that.
        QTimer::singleShot(std::chrono::seconds(TimeoutSeconds) + kWaitGrace, session, &QObject::deleteLater);
    };
    if (session->isBusy()) {
        deleteAfterEnd();
        return;
    }
    FTPCommandSocket *control = session->commandSocket();
    if (control && control->state() == QAbstractSocket::ConnectedState && session->Logoff()) {
        deleteAfterEnd();
        return;
    }
    session->deleteLater();
}

// Waits for the operation just started on Session (see the header).
// Returns true when it reported success.
bool waitForOperation()
{
    QPointer<FTPSessionClass> session = Session;
    QScopedValueRollback<bool> waiting(s_waiting, true);
    bool ended = false;
    bool endedWell = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollInterval);
    const auto settled = [&] {
        return s_host->doneFlag() || s_host->errorFlag() || ended || !session;
    };
    // The operation moves on when it takes a step or moves data, as the
    // session's own inactivity timer sees it.
    const std::chrono::milliseconds quietLimit = std::chrono::seconds(TimeoutSeconds) + kWaitGrace;
    const std::chrono::milliseconds totalLimit = kWaitTimeouts * std::chrono::seconds(TimeoutSeconds) + kWaitGrace;
    QElapsedTimer started;
    QElapsedTimer lastMove;
    started.start();
    lastMove.start();
    QString lastStep = session ? session->GetCurrentFTPStep() : QString();
    FTPTransferRate rate(std::chrono::seconds(TimeoutSeconds), kUsableBytesPerSecond);
    enum class Limit { None, Quiet, Total, Slow } limit = Limit::None;
    // Some data has moved. Past the total bound, an operation whose data
    // does not keep the usable rate is cut as too slow, which tells the
    // user why, even when it was that slow from its first byte; one that
    // moved no data at all simply did not end.
    bool moved = false;
    if (session) {
        QObject::connect(session, &FTPSessionClass::finished, &loop, [&](bool success, const QString &) {
            ended = true;
            endedWell = success;
            loop.quit();
        });
        QObject::connect(session, &FTPSessionClass::progress, &loop, [&](qint64 count) {
            lastMove.restart();
            moved = moved || count > 0;
            rate.report(count);
        });
    }
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (session && session->GetCurrentFTPStep() != lastStep) {
            lastStep = session->GetCurrentFTPStep();
            lastMove.restart();
        }
        const qint64 now = started.elapsed();
        rate.sample(now);
        if (!settled() && now > totalLimit.count() && !rate.usable(now))
            limit = moved ? Limit::Slow : Limit::Total;
        if (!settled() && limit == Limit::None && lastMove.elapsed() > quietLimit.count())
            limit = Limit::Quiet;
        if (settled() || limit != Limit::None)
            loop.quit();
    });
    poll.start();
    bool interrupted = false;
    if (!settled()) {
        // exec() returns at once when the program is quitting.
        const int code = loop.exec(QEventLoop::ExcludeUserInputEvents);
        interrupted = code != 0 && !settled() && limit == Limit::None;
    }
    poll.stop();

    if (s_host->errorFlag())
        return false;
    if (s_host->doneFlag())
        return true;
    if (ended)
        return endedWell;
    if (limit != Limit::None || interrupted) {
        const auto seconds = [](std::chrono::milliseconds span) {
            return std::chrono::duration_cast<std::chrono::seconds>(span).count();
        };
        if (limit == Limit::Quiet)
            log(QStringLiteral("Error: The FTP operation made no progress for %1 seconds. Ending session.")
                    .arg(seconds(quietLimit)));
        else if (limit == Limit::Total)
            log(QStringLiteral("Error: The FTP operation did not end within %1 seconds. Ending session.")
                    .arg(seconds(totalLimit)));
        else if (limit == Limit::Slow)
            log(QStringLiteral("Error: The FTP transfer moved less than %1 bytes a second for %2 seconds. "
                               "Ending session.")
                    .arg(kUsableBytesPerSecond)
                    .arg(TimeoutSeconds));
        else
            log(QStringLiteral("Error: The FTP operation was cut short: the program is closing."));
        if (session) {
            // Nothing of it may report later, into another routine's wait.
            session->FTPStatusInstance.reset();
            session->deleteLater();
        }
        Session = nullptr;
        dropHeldFile();
    }
    return false;
}

// Starts an operation with the flags cleared and waits for it.
template<typename Start>
bool runOperation(Start start)
{
    s_host->clearCompletionFlags();
    if (!start()) {
        // Refused by the session, which has logged why.
        return false;
    }
    return waitForOperation();
}

// Where a file fetched now is to land: the session's local folder when it
// lies inside the firmware folder, the firmware folder when none is set.
QString destinationFolder(QString *errorText)
{
    const QString firmwareFolder = s_host->firmwareFolder();
    if (firmwareFolder.isEmpty() || !QFileInfo(firmwareFolder).isDir()) {
        *errorText = QStringLiteral("the firmware folder ") + quoted(firmwareFolder) + QStringLiteral(" is not a folder");
        return QString();
    }
    QString folder = Session->GetLocalDirectoryPathName();
    if (folder.isEmpty())
        folder = firmwareFolder;
    if (!QFileInfo(folder).isDir() || !FTPPaths::IsLocalPathInside(firmwareFolder, folder)) {
        *errorText = QStringLiteral("the folder ") + quoted(folder) + QStringLiteral(" is not inside the firmware folder");
        return QString();
    }
    return folder;
}

// Puts the held file in place, replacing an older copy in one step.
bool putHeldFileInPlace(QString *errorText)
{
    HeldFile &file = held();
    const QString target = FTPPaths::LocalPathForName(file.destination, file.name, FTPPaths::Access::Write, errorText);
    if (target.isEmpty())
        return false;
    const QString source = file.path();
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        *errorText = FTPPaths::SystemError(errno);
        return false;
    }
    dropHeldFile();
    return true;
}

} // namespace

Host::~Host()
{
    if (s_host == this)
        s_host = nullptr;
}

void setHost(Host *host)
{
    s_host = host;
}

Host *host()
{
    return s_host;
}

QString releaseNotesName()
{
    return QStringLiteral("zevfwnotes.rtf");
}

bool isWaiting()
{
    return s_waiting;
}

void reset()
{
    if (Session) {
        Session->FTPStatusInstance.reset();
        delete Session.data();
    }
    Session = nullptr;
    strFileName.clear();
    TimeoutSeconds = 60;
    dropHeldFile();
}

bool FTPLogon()
{
    if (!s_host || refusedWhileWaiting("FTPLogon"))
        return false;
    FTPSessionClass *old = Session;
    Session = nullptr;
    dropHeldFile();
    retire(old);

    const Host::Server server = s_host->firmwareServer();
    if (!server.problem.isEmpty()) {
        log(server.problem);
        return false;
    }
    // Owned by the application so that a session still open at the end of
    // the program is closed with it.
    Session = new FTPSessionClass(&activity(), QCoreApplication::instance());
    Session->SetLoginInfo(server.host, QStringLiteral("anonymous"), server.password);
    Session->CommandPort = server.port;
    Session->SetStatusReporting(true);
    Session->SetTimeoutSeconds(TimeoutSeconds);
    return runOperation([] { return Session->Logon(); });
}

void FTPLogoff()
{
    if (!s_host || !Session || refusedWhileWaiting("FTPLogoff"))
        return;
    dropHeldFile();
    FTPCommandSocket *control = Session->commandSocket();
    if (!control || control->state() != QAbstractSocket::ConnectedState) {
        // Nothing to say goodbye to: the server is gone or was never
        // reached, and a QUIT would only report a lost connection.
        Session->FTPStatusInstance.reset();
        Session->deleteLater();
        Session = nullptr;
        return;
    }
    s_host->clearCompletionFlags();
    Session->Logoff();
}

QString FTPGetDirectory()
{
    const QString failed = QStringLiteral("ERROR");
    if (!s_host || refusedWhileWaiting("FTPGetDirectory") || !haveSession("FTPGetDirectory"))
        return failed;
    Session->UseNameList = true;
    if (!runOperation([] { return Session->GetDirList(); }) || !Session)
        return failed;
    QString listing = Session->DirectoryFileList;
    listing.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    listing.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return listing;
}

bool FTPChangeDir(const QString &path)
{
    if (!s_host || refusedWhileWaiting("FTPChangeDir") || !haveSession("FTPChangeDir"))
        return false;
    Session->SetServerDirectoryPathName(path);
    return runOperation([] { return Session->ChangeDir(); });
}

bool FTPGetFile(const QString &name)
{
    if (!s_host || refusedWhileWaiting("FTPGetFile") || !haveSession("FTPGetFile"))
        return false;
    const bool firmware = s_host->isFirmwareFileName(name);
    if (!firmware && name != releaseNotesName()) {
        log(QStringLiteral("Error: ") + FTPPaths::PrintableName(name)
            + QStringLiteral(" was not copied: it is neither a ZEV firmware file nor the release notes."));
        return false;
    }
    dropHeldFile();
    QString problem;
    const QString folder = destinationFolder(&problem);
    if (folder.isEmpty() || FTPPaths::LocalPathForName(folder, name, FTPPaths::Access::Write, &problem).isEmpty()) {
        log(QStringLiteral("Error: ") + quoted(name) + QStringLiteral(" was not copied: ") + problem
            + (problem.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")));
        return false;
    }
    HeldFile &file = held();
    // Hidden, and a folder: no scan of the firmware folder takes it or what
    // it holds for a firmware file.
    if (!makeHeldFolder(folder, &problem)) {
        log(QStringLiteral("Error: ") + quoted(name) + QStringLiteral(" was not copied: the firmware folder cannot be written (")
            + problem + QStringLiteral(")."));
        dropHeldFile();
        return false;
    }
    file.name = name;
    file.destination = folder;

    s_host->setFetchedFileName(name);
    Session->SetLocalDirectoryPathName(file.folder + QLatin1Char('/'));
    Session->AddFileName(name);
    const bool fetched = runOperation([] { return Session->GetSingleFile(); });
    if (Session) {
        Session->SetLocalDirectoryPathName(folder);
        // A name the operation did not take must not ride along with the next.
        while (Session->GetFileCount() >= 0)
            Session->GetNextFileName();
    }
    if (!fetched || !QFileInfo(file.path()).isFile()) {
        dropHeldFile();
        return false;
    }
    if (firmware)
        return true;
    if (!putHeldFileInPlace(&problem)) {
        log(QStringLiteral("Error: ") + quoted(name) + QStringLiteral(" could not be stored in the firmware folder: ")
            + problem);
        dropHeldFile();
        return false;
    }
    return true;
}

bool FTPGetNewVersion(const QStringList &lines, const QString &prefix, const QString &extension, qint64 &count)
{
    if (!s_host)
        return false;
    // Only the firmware's own prefix is compared with what the folder holds.
    const QString heldDigits = prefix.compare(QLatin1String("ZEV900FP"), Qt::CaseInsensitive) == 0
                                   ? s_host->newestLocalVersion()
                                   : QString();
    const QString name = s_host->newerServerFile(lines, prefix, extension, heldDigits);
    if (name.isEmpty())
        return false;
    ++count;
    strFileName = name;
    return true;
}

bool FTPHexVerify()
{
    if (!s_host)
        return false;
    const QString name = strFileName;
    HeldFile &file = held();
    const bool fetched = !file.folder.isEmpty() && file.name == name;
    const QString folder = s_host->firmwareFolder();
    QString reason;
    // A name that cannot be a file of the firmware folder is never read.
    const QString path =
        fetched ? file.path() : FTPPaths::LocalPathForName(folder, name, FTPPaths::Access::Read, &reason);
    if (!path.isEmpty() && s_host->checkFirmwareFile(path, &reason)) {
        QString problem;
        if (fetched && !putHeldFileInPlace(&problem)) {
            log(QStringLiteral("Error: ") + quoted(name) + QStringLiteral(" could not be stored in the firmware folder: ")
                + problem);
            dropHeldFile();
            return false;
        }
        log(quoted(name) + QStringLiteral(" verification succeeded"), true);
        return true;
    }
    log(quoted(name) + QStringLiteral(" verification failed"));
    if (!reason.isEmpty())
        log(reason);
    if (fetched) {
        dropHeldFile();
        log(QStringLiteral("Deleted file ") + quoted(name));
        return false;
    }
    if (path.isEmpty())
        return false;
    QString problem;
    if (FTPPaths::DeleteLocalFile(folder, name, &problem))
        log(QStringLiteral("Deleted file ") + quoted(name));
    else
        log(QStringLiteral("Delete failed on ") + quoted(name) + QStringLiteral(". Error ") + problem
            + (problem.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")));
    return false;
}

bool FTPGetNewHexVersion(const QStringList &lines, const QString &prefix, qint64 &count)
{
    if (!s_host)
        return false;
    const QString extension = QStringLiteral(".hex");
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Counts what the listing offered; count itself only grows for a
        // file that arrived and passed its check.
        qint64 offered = 0;
        if (!FTPGetNewVersion(lines, prefix, extension, offered))
            return true;
        if (FTPGetFile(strFileName) && FTPHexVerify()) {
            ++count;
            return true;
        }
        // Nothing more can come over a session that has gone.
        if (!Session || !Session->commandSocket()
            || Session->commandSocket()->state() != QAbstractSocket::ConnectedState)
            break;
    }
    log(QStringLiteral("Unable to copy file ") + quoted(strFileName));
    return false;
}

} // namespace FTP
