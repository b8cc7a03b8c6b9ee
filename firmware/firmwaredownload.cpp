#include "firmware/firmwaredownload.h"

#include "firmware/curlexitstatus.h"
#include "firmware/firmwarefolder.h"
#include "firmware/firmwareserver.h"
#include "foundation/atomicfile.h"
#include "foundation/basictext.h"
#include "foundation/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTemporaryFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Extra time the watchdog gives curl beyond its own total time-out, which
// normally ends a stalled transfer first.
constexpr std::chrono::seconds kWatchdogGrace{10};

QStringList commonArguments(const FirmwareDownload::Settings &settings, std::chrono::seconds total)
{
    // -q must come first: no curlrc file may add options of its own.
    // Globbing is off, so "[]{}" in a URL are plain characters, and only
    // FTP may be spoken, also after a redirect.
    return {QStringLiteral("-q"),
            QStringLiteral("--globoff"),
            QStringLiteral("--proto"), QStringLiteral("=ftp"),
            QStringLiteral("--proto-redir"), QStringLiteral("=ftp"),
            QStringLiteral("--connect-timeout"), QString::number(settings.connectTimeout.count()),
            QStringLiteral("--max-time"), QString::number(total.count())};
}

QString joinFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

FirmwareDownload::FirmwareDownload(QProcess *runner, QObject *parent)
    : QObject(parent)
    , mRunner(runner)
    , mWatchdog(new QTimer(this))
    , mTransferLog([this](const QString &text, bool verbose) { return log(text, verbose); })
{
    mWatchdog->setSingleShot(true);
    // A program that quits during a download leaves no curl and no
    // half-written file behind.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &FirmwareDownload::cancel);
    connect(mWatchdog, &QTimer::timeout, this, [this] {
        if (mRunner && mRunner->state() != QProcess::NotRunning) {
            mTimedOut = true;
            mRunner->kill();
        }
    });
    if (mRunner) {
        connect(mRunner, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            if (mPhase != Phase::Listing && mPhase != Phase::File)
                return;
            mExitCode = exitCode;
            mExitStatus = status;
            mEndPending = true;
            pump();
        });
        connect(mRunner, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || (mPhase != Phase::Listing && mPhase != Phase::File))
                return;
            mFailedToStart = true;
            mStartError = mRunner->errorString();
            mEndPending = true;
            pump();
        });
    }
}

FirmwareDownload::~FirmwareDownload()
{
    cancel();
}

void FirmwareDownload::cancel()
{
    if (mPhase == Phase::Idle)
        return;
    // Idle first: the runner's end, reported while it is stopped, is not
    // this run's any more.
    mPhase = Phase::Idle;
    mWatchdog->stop();
    mEndPending = false;
    mOutputPending = false;
    if (mRunner && mRunner->state() != QProcess::NotRunning) {
        // Nobody hears of the end of a run called off: the runner's owner
        // may be half destroyed already (the window deleting this run).
        const QSignalBlocker quiet(mRunner.data());
        mRunner->kill();
        mRunner->waitForFinished(1000);
    }
    mTemp.reset();
}

bool FirmwareDownload::start(const Settings &settings)
{
    if (mPhase != Phase::Idle)
        return false;
    mSettings = settings;
    mPhase = Phase::Starting;
    mFileName.clear();
    mFiles.clear();
    mFileIndex = 0;
    mCopied = 0;
    mFirmwareKept = false;
    mTransferLog.start(settings.folderPath);
    QTimer::singleShot(0, this, [this] { begin(); });
    return true;
}

void FirmwareDownload::readOutput()
{
    if (mPhase != Phase::Listing && mPhase != Phase::File)
        return;
    mOutputPending = true;
    pump();
}

bool FirmwareDownload::cURLGetNewVersion(const QStringList &names, const QString &prefix, const QString &ext)
{
    const QString name = FirmwareFolder::newerServerFile(names, prefix, ext, mSettings.localVersion);
    if (name.isEmpty())
        return false;
    mFileName = name;
    return true;
}

QStringList FirmwareDownload::listingArguments(const QUrl &folder, const Settings &settings)
{
    QStringList arguments = commonArguments(settings, settings.listingTimeout);
    arguments << QStringLiteral("--silent") << QStringLiteral("--show-error") << QStringLiteral("--list-only")
              << folder.toString(QUrl::FullyEncoded);
    return arguments;
}

QStringList FirmwareDownload::downloadArguments(const QUrl &file, const QString &outputPath, const Settings &settings)
{
    QStringList arguments = commonArguments(settings, settings.fileTimeout);
    arguments << QStringLiteral("--no-progress-meter") << QStringLiteral("--verbose")
              << QStringLiteral("--output") << QFileInfo(outputPath).absoluteFilePath()
              << file.toString(QUrl::FullyEncoded);
    return arguments;
}

// ------------------------------------------------------------------ steps

void FirmwareDownload::begin()
{
    if (mPhase != Phase::Starting)
        return;
    QString error;
    mFolderUrl = FirmwareServer::folderUrl(mSettings.serverAddress, &error);
    if (!mFolderUrl.isValid()) {
        if (log(error))
            end(Outcome::BadServerAddress);
        return;
    }
    if (!log(QStringLiteral("Connecting to ") + mFolderUrl.host()
             + QStringLiteral(". Please be patient, this takes a few seconds.")))
        return;
    mPhase = Phase::Listing;
    Globals::m_Data.clear();
    // The listing is read from curl's standard output alone, so that no
    // message of curl's can mix with the server's names.
    runCurl(listingArguments(mFolderUrl, mSettings), QProcess::SeparateChannels, mSettings.listingTimeout);
}

void FirmwareDownload::runCurl(const QStringList &arguments, QProcess::ProcessChannelMode mode,
                               std::chrono::seconds timeout)
{
    mEndPending = false;
    mFailedToStart = false;
    mTimedOut = false;
    mExitCode = 0;
    mExitStatus = QProcess::NormalExit;
    mStartError.clear();
    mCurlMessages.clear();
    if (!mRunner) {
        mFailedToStart = true;
        mStartError = QStringLiteral("no command runner");
        mEndPending = true;
        QTimer::singleShot(0, this, [this] { pump(); });
        return;
    }
    if (mRunner->state() != QProcess::NotRunning) {
        mRunner->kill();
        mRunner->waitForFinished(1000);
    }
    mRunner->setProcessChannelMode(mode);
    mRunner->setProgram(mSettings.curlProgram);
    mRunner->setArguments(arguments);
    mWatchdog->start(timeout + kWatchdogGrace);
    mRunner->start(QIODevice::ReadOnly);
}

void FirmwareDownload::listingFinished()
{
    mCurlMessages = mRunner ? mRunner->readAllStandardError() : QByteArray();
    const QList<QByteArray> messages = mCurlMessages.split('\n');
    for (const QByteArray &message : messages) {
        const QString line = QString::fromUtf8(message).trimmed();
        if (!line.isEmpty() && !log(line, true))
            return;
    }
    if (mFailedToStart || mTimedOut || mExitStatus != QProcess::NormalExit || mExitCode != 0) {
        if (log(QStringLiteral("Unable to connect to Quorvane server. Error: ") + exitText()))
            end(Outcome::ListingFailed);
        return;
    }
    const QStringList names = FirmwareFolder::listingNames(Globals::m_Data);
    Globals::m_Data.clear();
    if (!cURLGetNewVersion(names, FirmwareFolder::prefix(), FirmwareFolder::extension())) {
        if (log(QStringLiteral("Your folder has the most recent ZEV firmware files from Quorvane.")))
            end(Outcome::UpToDate);
        return;
    }
    mFiles = {mFileName, FirmwareFolder::releaseNotesName()};
    mFileIndex = 0;
    mTransferLog.start(mSettings.folderPath);
    startFile();
}

void FirmwareDownload::startFile()
{
    const QString name = mFiles.at(mFileIndex);
    // Refused before anything is fetched, and checked again before the
    // file is put in place.
    QString refusal;
    if (!mayReplace(name, &refusal)) {
        if (log(refusal))
            endFiles();
        return;
    }
    // A hidden name that no folder scan takes for a firmware file.
    mTemp = std::make_unique<QTemporaryFile>(joinFolder(mSettings.folderPath, QStringLiteral(".zevdownload-XXXXXX")));
    if (!mTemp->open()) {
        const QString reason = mTemp->errorString();
        mTemp.reset();
        if (log(QStringLiteral("Copying \"%1\" from Quorvane failed: the firmware folder cannot be written (%2).")
                    .arg(name, reason)))
            endFiles();
        return;
    }
    mTemp->close();
    mPhase = Phase::File;
    const QUrl url = FirmwareServer::fileUrl(mFolderUrl, name);
    // curl's verbose lines and its messages are read together, line by line.
    runCurl(downloadArguments(url, mTemp->fileName(), mSettings), QProcess::MergedChannels, mSettings.fileTimeout);
}

void FirmwareDownload::fileFinished()
{
    if (!mTransferLog.finish())
        return;
    const QString name = mFiles.at(mFileIndex);
    const bool firmware = mFileIndex == 0;
    mCurlMessages = mTransferLog.curlMessages();
    QString error;
    QString notice;
    bool kept = false;
    if (mFailedToStart || mTimedOut || mExitStatus != QProcess::NormalExit || mExitCode != 0)
        error = QStringLiteral("Copying \"%1\" from Quorvane failed. Error: %2").arg(name, exitText());
    else
        kept = keepFile(name, &error, &notice);
    if (!kept) {
        mTemp.reset();
        if (!log(error))
            return;
    } else {
        ++mCopied;
        if (firmware)
            mFirmwareKept = true;
        if (!log(QStringLiteral("Copied \"%1\" from Quorvane").arg(name)))
            return;
        if (!notice.isEmpty() && !log(notice))
            return;
    }
    // Release notes without their firmware would describe a file that is
    // not there: they are only fetched after the firmware file arrived.
    ++mFileIndex;
    if (!mFirmwareKept || mFileIndex >= mFiles.size()) {
        endFiles();
        return;
    }
    startFile();
}

bool FirmwareDownload::mayReplace(const QString &name, QString *errorText) const
{
    QString reason;
    if (AtomicFile::mayReplace(joinFolder(mSettings.folderPath, name), &reason))
        return true;
    *errorText = QStringLiteral("\"%1\" in the firmware folder may not be written (%2); it is not replaced.")
                     .arg(name, reason);
    return false;
}

bool FirmwareDownload::keepFile(const QString &name, QString *errorText, QString *notice)
{
    const QString tempPath = mTemp->fileName();
    if (mFileIndex == 0) {
        QString reason = QStringLiteral("no firmware check is available");
        if (!mHexCheck || !mHexCheck(tempPath, &reason)) {
            *errorText = QStringLiteral("\"%1\" from Quorvane is not a valid firmware file and was not kept: %2")
                             .arg(name, reason);
            return false;
        }
    }
    QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString finalPath = joinFolder(mSettings.folderPath, name);
    // curl does not flush what it wrote: a file whose write-back failed
    // would replace the older copy and then not read back.
    QString reason;
    if (!AtomicFile::flush(tempPath, &reason)) {
        *errorText = QStringLiteral("\"%1\" could not be stored in the firmware folder: %2").arg(name, reason);
        return false;
    }
    // rename() needs only the folder's permission: an older copy the user
    // may not write would go without this check.
    if (!mayReplace(name, errorText))
        return false;
    // rename() replaces an older copy in one step.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        *errorText = QStringLiteral("\"%1\" could not be stored in the firmware folder: %2")
                         .arg(name, AtomicFile::systemReason(errno));
        return false;
    }
    mTemp->setAutoRemove(false);
    mTemp.reset();
    // The new name reaches the disk too, or a power cut may bring back the
    // older copy. The file is in place whatever the flush says, so it
    // counts as copied, with the disk's word beside it.
    if (!AtomicFile::flushFolderOf(finalPath, &reason))
        *notice = QStringLiteral("\"%1\" is in the firmware folder, but the folder could not be flushed to the disk: %2")
                      .arg(name, reason);
    return true;
}

void FirmwareDownload::endFiles()
{
    if (mCopied > 0 && !log(QStringLiteral("Copied ") + BasicText::Str(mCopied) + QStringLiteral(" files from Quorvane.")))
        return;
    end(mFirmwareKept ? Outcome::Downloaded : Outcome::DownloadFailed);
}

void FirmwareDownload::end(Outcome outcome)
{
    mWatchdog->stop();
    mPhase = Phase::Idle;
    // Reported from the event loop, not from inside the runner's signal.
    QMetaObject::invokeMethod(this, [this, outcome] { emit finished(outcome); }, Qt::QueuedConnection);
}

QString FirmwareDownload::exitText() const
{
    if (mFailedToStart)
        return QStringLiteral("curl could not be started (%1)").arg(mStartError);
    if (mTimedOut)
        return QStringLiteral("no answer within the time-out");
    if (mExitStatus != QProcess::NormalExit)
        return QStringLiteral("curl stopped unexpectedly");
    return CurlExitStatus::describe(mExitCode, CurlExitStatus::messageIn(mCurlMessages, mExitCode));
}

// ------------------------------------------------------- runner's events

void FirmwareDownload::pump()
{
    // Logging lets events run, so the runner's signals can arrive while an
    // earlier one is still being handled. They are handled here one after
    // another, in the order curl produced them.
    if (mPumping)
        return;
    QPointer<FirmwareDownload> self(this);
    mPumping = true;
    for (;;) {
        if (mOutputPending) {
            mOutputPending = false;
            consumeOutput();
        } else if (mEndPending) {
            mEndPending = false;
            mWatchdog->stop();
            consumeOutput();
            if (!self)
                return;
            // A run cancelled meanwhile is Idle and ends nothing here.
            if (mPhase == Phase::Listing)
                listingFinished();
            else if (mPhase == Phase::File)
                fileFinished();
        } else {
            break;
        }
        if (!self)
            return;
    }
    mPumping = false;
}

void FirmwareDownload::consumeOutput()
{
    if (!mRunner)
        return;
    if (mPhase == Phase::Listing)
        Globals::m_Data += mRunner->readAllStandardOutput();
    else if (mPhase == Phase::File)
        mTransferLog.takeOutput(mRunner->readAll());
}

bool FirmwareDownload::log(const QString &text, bool verbose)
{
    // The receiver may let events run: the run may have been cancelled, or
    // ended with its owner, by the time it returns.
    QPointer<FirmwareDownload> self(this);
    emit statusText(text, verbose);
    return !self.isNull() && mPhase != Phase::Idle;
}
