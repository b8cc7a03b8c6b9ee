#pragma once

#include "firmware/curltransferlog.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTemporaryFile;
class QTimer;

// One "copy new files" run: lists the firmware server's folder with curl,
// and when it holds a firmware file newer than the newest local one,
// downloads that file and the release notes into the firmware folder.
//
// curl runs on the runner given (the main window's command runner) with an
// argument list, never through a shell, and only on names that pass the
// strict firmware name rule. Each file goes to a hidden temporary name in
// the firmware folder and is renamed into place only when curl exited 0,
// for the firmware file the whole file passed the Intel HEX check, and its
// data reached the disk (a flush that fails names the system's reason);
// anything else removes the temporary file, so a failed or cut-short
// download leaves the folder as it was. After the rename the folder is
// flushed too. An older copy the user may not write is not replaced: the
// file is refused with the reason before it is fetched. Apart from those
// flushes of a small file and its folder, nothing waits: the run follows
// the runner's signals, and curl's own time-outs and a watchdog end a
// stalled server.
//
// The runner's owner calls readOutput() on the runner's readyRead (the
// window's output handler does); the run connects to its end itself.
// start() begins on the next event-loop turn, progress is reported through
// statusText(), and the run ends with one finished().
class FirmwareDownload : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        // The server address is unusable; curl was not run.
        BadServerAddress,
        // The listing failed (no server, no network, refused login).
        ListingFailed,
        // The server holds nothing newer than the local folder.
        UpToDate,
        // The firmware file is in place (the notes too, unless reported).
        Downloaded,
        // The firmware file did not arrive whole and valid.
        DownloadFailed,
    };
    Q_ENUM(Outcome)

    // Checks a downloaded firmware file; false with a reason when it is
    // not a complete, valid Intel HEX file.
    using HexCheck = std::function<bool(const QString &path, QString *errorText)>;

    static constexpr std::chrono::seconds kConnectTimeout{20};
    static constexpr std::chrono::seconds kListingTimeout{60};
    static constexpr std::chrono::seconds kFileTimeout{600};

    struct Settings
    {
        // The server's address (see FirmwareServer).
        QString serverAddress;
        // The local firmware folder, ending with the separator.
        QString folderPath;
        // Version digits of the newest local firmware file; empty for none.
        QString localVersion;
        std::chrono::seconds connectTimeout = kConnectTimeout;
        std::chrono::seconds listingTimeout = kListingTimeout;
        std::chrono::seconds fileTimeout = kFileTimeout;
        QString curlProgram = QStringLiteral("curl");
    };

    // runner is not owned; it must outlive the run or be deleted with it.
    explicit FirmwareDownload(QProcess *runner, QObject *parent = nullptr);
    // Ends a running curl and removes its temporary file.
    ~FirmwareDownload() override;

    void setHexCheck(HexCheck check) { mHexCheck = std::move(check); }

    // Starts a run on the next event-loop turn; false while one runs.
    bool start(const Settings &settings);
    bool isRunning() const { return mPhase != Phase::Idle; }
    // Ends a run at once, without a finished(): curl is stopped and its
    // temporary file removed. The program calls it when it quits.
    void cancel();

    // Takes the runner's available output (its readyRead).
    void readOutput();

    // ---- state of the run, for the window ----
    // True while the listing runs.
    bool bGettingDIR() const { return mPhase == Phase::Starting || mPhase == Phase::Listing; }
    // The connection was announced during this run's downloads.
    bool bConnected() const { return mTransferLog.bConnected(); }
    // The newer firmware file found on the server (as it listed it).
    QString strFileName() const { return mFileName; }
    // Files renamed into place by this run.
    int filesCopied() const { return mCopied; }

    // True when names holds a firmware name (strict rule) newer than the
    // local version; it is then kept in strFileName().
    bool cURLGetNewVersion(const QStringList &names, const QString &prefix, const QString &ext);

    // curl's argument lists.
    static QStringList listingArguments(const QUrl &folder, const Settings &settings);
    static QStringList downloadArguments(const QUrl &file, const QString &outputPath, const Settings &settings);

signals:
    void statusText(const QString &text, bool verbose);
    void finished(FirmwareDownload::Outcome outcome);

private:
    enum class Phase { Idle, Starting, Listing, File };

    void begin();
    void runCurl(const QStringList &arguments, QProcess::ProcessChannelMode mode, std::chrono::seconds timeout);
    void startFile();
    void listingFinished();
    void fileFinished();
    // False with the refusal when name's older copy in the folder may not
    // be replaced (the user may not write it).
    bool mayReplace(const QString &name, QString *errorText) const;
    // Puts the fetched file in place; false with why not. A file put in
    // place whose folder the disk did not flush leaves that in notice.
    bool keepFile(const QString &name, QString *errorText, QString *notice);
    void endFiles();
    void end(Outcome outcome);
    QString exitText() const;
    void pump();
    void consumeOutput();
    // false when the run was cancelled or deleted while the line was shown.
    bool log(const QString &text, bool verbose = false);

    QPointer<QProcess> mRunner;
    QTimer *mWatchdog = nullptr;
    HexCheck mHexCheck;
    CurlTransferLog mTransferLog;
    Settings mSettings;
    QUrl mFolderUrl;
    Phase mPhase = Phase::Idle;

    QString mFileName;
    QStringList mFiles;
    int mFileIndex = 0;
    int mCopied = 0;
    bool mFirmwareKept = false;
    std::unique_ptr<QTemporaryFile> mTemp;

    // The end of the current curl run, as the runner reported it.
    bool mEndPending = false;
    bool mFailedToStart = false;
    bool mTimedOut = false;
    int mExitCode = 0;
    QProcess::ExitStatus mExitStatus = QProcess::NormalExit;
    QString mStartError;
    // curl's own error lines of the run that ended.
    QByteArray mCurlMessages;

    bool mOutputPending = false;
    bool mPumping = false;
};
