// The "Firmware" page of the main window: the folder scan, the version
// comparison, "Copy New Files from Quorvane" against a real FTP server on
// 127.0.0.1 with the real curl, and "Send Firmware to ZEV900" loading into
// the simulator.
#include "app/window1.h"
#include "firmware/firmwaredownload.h"
#include "firmware/firmwareserver.h"
#include "firmware/versionedfilename.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"

#include "ftpserver.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// An Intel HEX image the loader accepts: 16-byte data records from 0x0800,
// 64 records (1 KB, whole blocks), and the end record.
QByteArray hexImage(int records = 64)
{
    // Each line is a data record: length 16, big-endian address, type 0, 16 data bytes and a
    // two's-complement check byte. No extended-address record is written, so addresses must fit in
    // 16 bits, which allows up to 3968 records (0x800 + 16 * 3967 = 0xFFF0).
    QByteArray text;
    for (int r = 0; r < records; ++r) {
        const int address = 0x0800 + 16 * r;
        QByteArray bytes;
        bytes.append(char(16));
        bytes.append(char(address >> 8));
        bytes.append(char(address & 0xFF));
        bytes.append(char(0));
        for (int i = 0; i < 16; ++i)
            bytes.append(char((r * 7 + i * 3) & 0xFF));
        quint8 sum = 0;
        for (const char b : bytes)
            sum = quint8(sum + quint8(b));
        // 0x100 - sum is cut to a byte, so a sum of 0 gives a check byte of 0 rather than 0x100.
        bytes.append(char(quint8(0x100 - sum)));
        text += ':' + bytes.toHex().toUpper() + "\r\n";
    }
    // The end-of-file record; without it the parser reports "End File record was not found".
    text += ":00000001FF\r\n";
    return text;
}

QByteArray imageData(int records = 64)
{
    QByteArray data;
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < 16; ++i)
            data.append(char((r * 7 + i * 3) & 0xFF));
    }
    return data;
}

// QDir::Hidden is included so the hidden ".zevdownload-*" partial files show up too. The names are
// sorted so lists can be compared directly.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        files.append(QFileInfo(it.next()).fileName());
    files.sort();
    return files;
}

using ZevTest::logLines;

} // namespace

class TestFirmwarePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scan_data();
    void scan();
    void invalidFolderReplacedByDefault();
    void defaultFolderCannotBeMade();
    void compareVersions_data();
    void compareVersions();
    void checkVersionsNowReadsDevice();

    void copyNewFilesDownloadsAndRescans();
    void copyNewFilesNothingNewer();
    void copyNewFilesServerDown();
    void copyNewFilesHostileListing();
    void copyNewFilesOtherModel();
    void copyNewFilesRefusesABrokenFile_data();
    void copyNewFilesRefusesABrokenFile();
    void copyNewFilesAgainWhileARunIsUnderWay();
    void closingDuringDownloadLeavesNothing();
    void serverAddressKeptInPreferences();

    void sendWithoutFirmwareFile();
    void sendRefusesOtherModel();
    void downloadThenLoadIntoSimulator();

private:
    void put(const QString &folder, const QString &name, const QByteArray &contents);
    // ZEV900FP0135.hex with these contents and the notes on the server,
    // ZEV900FP0134.hex in the local folder.
    void serveNewerFirmware(const QByteArray &contents);
    Window1 *startWindow(const QList<QPair<QString, QString>> &extra = {});
    // Presses "Copy New Files from Quorvane" and waits for the run's "Ready".
    bool copyNewFiles(Window1 *window, int timeoutMs = 30000);

    // Both directories are replaced in init before every test, so no files carry over from one
    // test to the next.
    std::unique_ptr<QTemporaryDir> mServerRoot;
    std::unique_ptr<QTemporaryDir> mLocal;
    QString serverFolder() const { return mServerRoot->filePath(QStringLiteral("ZEV/firmware")); }
    // Ends in a slash, the form the FolderPath field and the log lines are compared against.
    QString localFolder() const { return mLocal->path() + QLatin1Char('/'); }
};

void TestFirmwarePage::initTestCase()
{
    // The set-up installs curl: without it these tests must fail, not pass
    // by being skipped.
    QVERIFY2(FtpServerProcess::prepareCurl(), "curl is not installed (scripts/setup.sh installs it)");
}

void TestFirmwarePage::init()
{
    // serverFolder() points at ZEV/firmware under the server root, so that folder must exist
    // before any file is put there.
    mServerRoot = std::make_unique<QTemporaryDir>();
    mLocal = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
}

void TestFirmwarePage::cleanup()
{
    // On failure, the activity log is printed before the window is discarded; after that it is
    // gone.
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    ZevTest::discardMainWindow();
}

void TestFirmwarePage::put(const QString &folder, const QString &name, const QByteArray &contents)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    // A short write fails the test here, since QCOMPARE returns from put at once.
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

void TestFirmwarePage::serveNewerFirmware(const QByteArray &contents)
{
    // 0135 on the server against 0134 locally makes the server's file the newer one.
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), contents);
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
}

Window1 *TestFirmwarePage::startWindow(const QList<QPair<QString, QString>> &extra)
{
    // FolderPath always points at this test's local folder. The extra pairs are appended after it.
    QList<QPair<QString, QString>> prefs{{QStringLiteral("FolderPath"), localFolder()}};
    prefs += extra;
    return ZevTest::startMainWindow(prefs);
}

bool TestFirmwarePage::copyNewFiles(Window1 *window, int timeoutMs)
{
    // Earlier runs and start-up may already have logged "Ready", so only a new one counts. The log
    // is polled every 20 ms until the deadline. True only if a new "Ready" appeared and the
    // download is no longer running.
    const int before = logLines(window).count(QStringLiteral("Ready"));
    window->CopyNewFilesButton()->click();
    QDeadlineTimer deadline(timeoutMs);
    while (logLines(window).count(QStringLiteral("Ready")) == before && !deadline.hasExpired())
        QTest::qWait(20);
    return logLines(window).count(QStringLiteral("Ready")) > before && !window->firmwareDownload()->isRunning();
}

// ------------------------------------------------------------ folder scan

void TestFirmwarePage::scan_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("chosen");

    // available is the version shown on the page; chosen is the file name the scan picks, or "-"
    // when none qualifies.
    QTest::newRow("empty folder") << QStringList{} << QStringList{} << "Missing" << "-";
    QTest::newRow("other files only") << QStringList{"zevfwnotes.rtf", "ZEV900FP0135.bin"} << QStringList{} << "Missing" << "-";
    QTest::newRow("newest by number") << QStringList{"ZEV900FP0134.hex", "ZEV900FP0140.hex", "ZEV900FP0135.hex"}
                                      << QStringList{} << "01.40" << "ZEV900FP0140.hex";
    QTest::newRow("other letter cases") << QStringList{"zev900fp0135.HEX"} << QStringList{} << "01.35" << "zev900fp0135.HEX";
    // FP5 reads as value 5 and is shown padded to four digits, as 00.05.
    QTest::newRow("at least four digits shown") << QStringList{"ZEV900FP5.hex"} << QStringList{} << "00.05" << "ZEV900FP5.hex";
    // No digits, or letters where digits belong, read as value 0, and value 0 is never picked.
    QTest::newRow("value 0 never chosen") << QStringList{"ZEV900FP.hex", "ZEV900FPabc.hex"} << QStringList{} << "Missing" << "-";
    QTest::newRow("folders are not files") << QStringList{"ZEV900FP0134.hex"} << QStringList{"ZEV900FP0999.hex"}
                                           << "01.34" << "ZEV900FP0134.hex";
    QTest::newRow("a folder alone") << QStringList{} << QStringList{"ZEV900FP0999.hex"} << "Missing" << "-";
    // The longest name a folder can hold: 243 digits, far beyond "00.00".
    const QString longest = QStringLiteral("ZEV900FP") + QString(243, QLatin1Char('9')) + QStringLiteral(".hex");
    QTest::newRow("hundreds of digits never chosen") << QStringList{longest, "ZEV900FP0134.hex"} << QStringList{}
                                                     << "01.34" << "ZEV900FP0134.hex";
    // Five digits would not fit "00.00", so the file is skipped, the same way the 243-digit name
    // is.
    QTest::newRow("five digits never chosen") << QStringList{"ZEV900FP12345.hex"} << QStringList{} << "Missing" << "-";
}

void TestFirmwarePage::scan()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, available);
    QFETCH(QString, chosen);
    for (const QString &name : files)
        put(localFolder(), name, hexImage(4));
    for (const QString &name : folders)
        QVERIFY(QDir(localFolder()).mkdir(name));
    ScriptedPrompts prompts;
    Window1 *window = startWindow();
    QCOMPARE(window->MCUavailableText()->text(), available);
    // The chosen name is kept in this static field, shared with the rest of the program.
    QCOMPARE(VersionedFilename::m_mstrPath, chosen);
    QCOMPARE(window->HasRequiredFiles(), chosen != QLatin1String("-"));
    QCOMPARE(window->SendZEVButton()->isEnabled(), chosen != QLatin1String("-"));
    QCOMPARE(window->FolderPath()->text(), localFolder());
    QVERIFY(prompts.shown.isEmpty());

    // A file copied in later is found by the next scan.
    put(localFolder(), QStringLiteral("ZEV900FP9999.hex"), hexImage(4));
    // A new scan is run directly instead of restarting the window; 9999 shows as 99.99.
    window->Checklocalfiles();
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("99.99"));
    QCOMPARE(window->hmcuVersion, QStringLiteral("9999"));
    QVERIFY(window->SendZEVButton()->isEnabled());
}

void TestFirmwarePage::invalidFolderReplacedByDefault()
{
    ScriptedPrompts prompts;
    const QString gone = mLocal->filePath(QStringLiteral("gone/"));
    Window1 *window = ZevTest::startMainWindow({{QStringLiteral("FolderPath"), gone}});
    // The default folder that replaces the invalid path; the scan creates it if it is missing.
    const QString expected = QDir::homePath() + QStringLiteral("/Quorvane/ZEV_Firmware/");
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             QStringList{"The firmware folder path is invalid.  It will be set to the default."});
    QCOMPARE(Globals::m_FolderPath, expected);
    QCOMPARE(window->FolderPath()->text(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("Missing"));
}

void TestFirmwarePage::defaultFolderCannotBeMade()
{
    const QString base = QDir::homePath() + QStringLiteral("/Quorvane");
    // Any existing default folder is removed, and a plain file is put at its path, so creating the
    // folder must fail.
    QDir(base).removeRecursively();
    {
        QFile blocker(base);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    ScriptedPrompts prompts;
    const QString gone = mLocal->filePath(QStringLiteral("gone/"));
    Window1 *window = ZevTest::startMainWindow({{QStringLiteral("FolderPath"), gone}});
    // The blocking file is removed once the window is up, so later tests can create the default
    // folder.
    QFile::remove(base);
    QCOMPARE(prompts.count(QStringLiteral("beep")), 2);
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             (QStringList{"The firmware folder path is invalid.  It will be set to the default.",
                          "Unable to create default folder.. Something appears to wrong with your hard drive!! "
                          "You may be out of disk space."}));
    // The scan ended early: the page is as it was designed.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("missing"));
}

// ---------------------------------------------------- version comparison

void TestFirmwarePage::compareVersions_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("startup");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("logged");

    // The modal notice appears only when the device is in its main program, a newer file is on
    // hand, and start-up is over. "BootLoader" only logs, and "Unknown" neither logs nor shows
    // anything.
    QTest::newRow("main, newer") << "01.34" << "01.35" << "Main" << false << true << true;
    QTest::newRow("main, newer, during start-up") << "01.34" << "01.35" << "Main" << true << false << true;
    QTest::newRow("boot loader, newer") << "01.34" << "01.35" << "BootLoader" << false << false << true;
    QTest::newRow("unknown, newer") << "01.34" << "01.35" << "Unknown" << false << false << false;
    QTest::newRow("equal") << "01.35" << "01.35" << "Main" << false << false << false;
    // "N/A", "---" and "Missing" are not version numbers, so nothing is compared.
    QTest::newRow("installed unreadable") << "N/A" << "01.35" << "Main" << false << false << false;
    QTest::newRow("installed unknown") << "---" << "01.35" << "Main" << false << false << false;
    QTest::newRow("nothing available") << "01.34" << "Missing" << "Main" << false << false << false;
}

void TestFirmwarePage::compareVersions()
{
    QFETCH(QString, installed);
    QFETCH(QString, available);
    QFETCH(QString, state);
    QFETCH(bool, startup);
    QFETCH(bool, notice);
    QFETCH(bool, logged);
    Window1 *window = startWindow();
    // The prompts are recorded only after the window has started, so prompts from start-up are not
    // counted.
    ScriptedPrompts prompts;
    window->MCUinstalledText()->setText(installed);
    window->MCUavailableText()->setText(available);
    Globals::m_FirmwareStatus = state;
    {
        // mStartup keeps the row's value only for this call and is restored when guard goes out of
        // scope.
        QScopedValueRollback<bool> guard(window->mStartup, startup);
        window->CheckNewVersion();
    }
    QCOMPARE(prompts.count(QStringLiteral("beep")), notice ? 1 : 0);
    QCOMPARE(prompts.count(QStringLiteral("modal")), notice ? 1 : 0);
    if (notice)
        QCOMPARE(prompts.shown.last().text, QStringLiteral("MessageWindow"));
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), logged ? 1 : 0);
}

void TestFirmwarePage::checkVersionsNowReadsDevice()
{
    // The file is 01.35 and the simulator reports 01.34, so a newer version is available.
    put(localFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    SimulatorProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--version"), QStringLiteral("01.34")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()}});
    // At start-up the newer file is only logged.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), 1);

    // A check asked for by the user happens outside start-up, so this time the beep and the modal
    // notice follow.
    window->GetRevButton()->click();
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
    QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), 2);
    QVERIFY(window->GetRevButton()->isEnabled());
    QVERIFY(window->SendZEVButton()->isEnabled());
}

// --------------------------------------------------------------- download

void TestFirmwarePage::copyNewFilesDownloadsAndRescans()
{
    // 2048 records make a file large enough that the throttled transfer takes a noticeable time.
    const QByteArray image = hexImage(2048);
    // The server also holds 0134, which the local folder already has, so only 0135 and the notes
    // are copied ("Copied 2 files").
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    serveNewerFirmware(image);
    FtpServerProcess server(mServerRoot->path());
    // Slow enough to look at the window while the file comes in.
    server.setThrottle(30000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SimulatorProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--version"), QStringLiteral("01.34")}), qPrintable(sim.errorString()));

    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()},
                                   {QStringLiteral("Verbose"), QStringLiteral("true")},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    // Before the download, the newest local file matches the device.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    QVERIFY(window->SendZEVButton()->isEnabled());
    const int linesBefore = logLines(window).size();

    window->CopyNewFilesButton()->click();
    QVERIFY(window->firmwareDownload()->isRunning());
    // While it runs every device and firmware action is held, the pages
    // stay put, and the event loop goes on.
    const QList<QWidget *> held{window->CopyNewFilesButton(), window->GetRevButton(), window->SendZEVButton(),
                                window->DefaultButton(), window->Browse(), window->FolderPath(),
                                window->TestCommunications(), window->RefreshPortButton(), window->SaveConfig(),
                                window->RestoreConfig(), window->OnOff(), window->OperStby(),
                                window->BandSelected(3), window->CommandMacroButton(0), window->TesterField(),
                                window->TabPanel1()->tabBar()};
    bool ticked = false;
    // If the timer fires while the download is still running, the event loop has kept turning
    // during the run.
    QTimer::singleShot(100, this, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    // Waits until the window is connected to the simulator while the run is still going, so the
    // held controls are checked at that point in the run.
    QTRY_VERIFY_WITH_TIMEOUT(window->bConnected, 10000);
    QVERIFY(window->firmwareDownload()->isRunning());
    for (QWidget *control : held)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // The log stays enabled so it can still be read during the run.
    QVERIFY(window->StatusField()->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(QStringLiteral("Ready")), 30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);

    // The rescan shows it and the comparison raises the notice.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
    QCOMPARE(VersionedFilename::m_mstrPath, QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(window->strFileName, QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
    QCOMPARE(prompts.shown.last().text, QStringLiteral("MessageWindow"));
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);

    QStringList ordinary;
    // Only the lines written since the button was pressed.
    const QStringList lines = logLines(window).mid(linesBefore);
    for (const QString &line : lines) {
        // curl's lines and the device traces are shown with the trace on.
        static const QRegularExpression trace(QStringLiteral("^([*<>{]|Send |Response )"));
        if (!line.contains(trace))
            ordinary.append(line);
    }
    QCOMPARE(ordinary, (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                    "Connected to Quorvane server.",
                                    "Copying files to \"" + localFolder() + "\"",
                                    "Copied \"ZEV900FP0135.hex\" from Quorvane",
                                    "Copied \"zevfwnotes.rtf\" from Quorvane",
                                    "Copied 2 files from Quorvane.",
                                    "New firmware is available for your ZEV",
                                    "Ready"}));
    // With the trace on, curl's lines are shown, the password masked.
    QVERIFY(lines.contains(QStringLiteral("> RETR ZEV900FP0135.hex")));
    QVERIFY(lines.contains(QStringLiteral("> PASS ****")));

    const QList<QWidget *> released{window->CopyNewFilesButton(), window->GetRevButton(), window->SendZEVButton(),
                                    window->DefaultButton(), window->Browse(), window->FolderPath(),
                                    window->TabPanel1()->tabBar()};
    for (QWidget *control : released)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // The listing flag is clear again once the run is over.
    QVERIFY(!window->bGettingDIR);
}

void TestFirmwarePage::copyNewFilesNothingNewer()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    // ZEV900FP135.hex reads as 135, the same value as the server's 0135, so nothing counts as
    // newer. Its contents are not a hex image, and the comparison uses only the name.
    put(localFolder(), QStringLiteral("ZEV900FP135.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    QCOMPARE(logLines(window).mid(linesBefore),
             (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                          "Your folder has the most recent ZEV firmware files from Quorvane.",
                          "ZEV is not responding.",
                          "Ready"}));
    QCOMPARE(filesIn(localFolder()), QStringList{"ZEV900FP135.hex"});
    // "---" is what the installed field shows when the device did not answer.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("---"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    QVERIFY(prompts.shown.isEmpty());
}

void TestFirmwarePage::copyNewFilesServerDown()
{
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString address = server.url().toString();
    // The server is stopped, so the saved address points at a port nobody listens on and curl
    // fails to connect.
    server.stop();
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), address}});
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    // No device check and no rescan after a failed listing.
    const QStringList lines = logLines(window).mid(linesBefore);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds."));
    QVERIFY2(lines.at(1).startsWith(
                 QStringLiteral("Unable to connect to Quorvane server. Error: 7, could not connect to the server")),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("Ready"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    QVERIFY(window->GetRevButton()->isEnabled());
}

void TestFirmwarePage::copyNewFilesHostileListing()
{
    // The names hold a shell command separator, a bracket pattern and a command substitution. The
    // listing also names a file one folder up. None of them is a firmware name the program
    // accepts.
    for (const QString &name : {QStringLiteral("ZEV900FP0999.hex;touch pwned"), QStringLiteral("ZEV900FP[0-9].hex"),
                                QStringLiteral("$(touch pwned)ZEV900FP0999.hex")})
        put(serverFolder(), name, hexImage(4));
    FtpServerProcess server(mServerRoot->path());
    server.addListingName(QStringLiteral("../ZEV900FP0999.hex"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});

    QVERIFY(copyNewFiles(window));
    QVERIFY(logLines(window).contains(QStringLiteral("Your folder has the most recent ZEV firmware files from Quorvane.")));
    QVERIFY(filesIn(localFolder()).isEmpty());
    // Had a name been passed to a shell, "touch pwned" would have created this file.
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    QCOMPARE(server.log().count(QStringLiteral("RETR ")), 0);
}

void TestFirmwarePage::copyNewFilesOtherModel()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SimulatorProcess sim;
    // The simulator answers as another model, which the device check refuses.
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("sibling:LUM900;")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()}});
    const int messagesBefore = prompts.texts(QStringLiteral("message")).size();
    const int linesBefore = logLines(window).size();

    // The copyNewFiles helper is not used: this run ends at the refusal and never logs "Ready".
    window->CopyNewFilesButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).mid(linesBefore).contains(
                                 QStringLiteral("Connected device does not appear to be an Quorvane ZEV900")),
                             30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    // The files arrived; the run ends at the refusal, without "Ready".
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(prompts.texts(QStringLiteral("message")).mid(messagesBefore),
             QStringList{"Connected device does not appear\n to be an Quorvane ZEV900"});
    QCOMPARE(logLines(window).mid(linesBefore).last(),
             QStringLiteral("Connected device does not appear to be an Quorvane ZEV900"));
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("N/A"));
    QCOMPARE(window->windowTitle(), Window1::versionTitle());
    QVERIFY(!window->SendZEVButton()->isEnabled());
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
}

// The window's own path, with the program's own firmware check: a file the
// server sends broken never lands under its name, and the log says why.
void TestFirmwarePage::copyNewFilesRefusesABrokenFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    const QByteArray good = hexImage();
    // The tenth record's check byte with another last digit.
    QByteArray badSum = good;
    int lineEnd = -1;
    // After the loop, lineEnd is the index of the tenth CR LF, so lineEnd - 1 is the last hex
    // digit of that record's check byte.
    for (int line = 0; line < 10; ++line)
        lineEnd = int(badSum.indexOf("\r\n", lineEnd + 1));
    // The digit is switched between '0' and '1', so the stored check byte no longer matches the
    // record.
    badSum[lineEnd - 1] = badSum.at(lineEnd - 1) == '0' ? '1' : '0';
    QTest::newRow("bad record checksum") << badSum << "Intel Hex checksum verification failed";
    // Everything from the last ':' on is dropped, which removes only the end record.
    QTest::newRow("no end record") << good.left(good.lastIndexOf(':')) << "End File record was not found";
    // Cut in the middle of the data of the tenth record.
    QTest::newRow("cut off inside a record") << good.left(lineEnd - 20) << "End File record was not found";
}

void TestFirmwarePage::copyNewFilesRefusesABrokenFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    serveNewerFirmware(contents);
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});
    // Before the run, the page offers the local 0134 file.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    const QStringList lines = logLines(window).mid(linesBefore);
    const QString refused = QStringLiteral("\"ZEV900FP0135.hex\" from Quorvane is not a valid firmware file and was not kept: ");
    // Exactly one refusal line, naming the file and the parser's reason.
    QCOMPARE(lines.filter(QStringLiteral("not a valid firmware file")), QStringList{refused + reason});
    QVERIFY2(lines.filter(QStringLiteral("Copied")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.last(), QStringLiteral("Ready"));
    // Nothing under the final name, no temporary file left, the notes not
    // fetched, and the page still offers the file it had.
    QCOMPARE(filesIn(localFolder()), QStringList{"ZEV900FP0134.hex"});
    // After the refusal, the notes are never asked for.
    QVERIFY(!server.log().contains(QStringLiteral("zevfwnotes.rtf")));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    QCOMPARE(VersionedFilename::m_mstrPath, QStringLiteral("ZEV900FP0134.hex"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
}

// Another press while a slow download runs starts nothing: one run, one
// file, and every control back as it was at the end.
void TestFirmwarePage::copyNewFilesAgainWhileARunIsUnderWay()
{
    const QByteArray image = hexImage(2048);
    serveNewerFirmware(image);
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(30000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    const QList<QWidget *> controls{window->CopyNewFilesButton(), window->GetRevButton(), window->SendZEVButton(),
                                    window->DefaultButton(), window->Browse(), window->FolderPath(),
                                    window->TabPanel1()->tabBar()};
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    const int linesBefore = logLines(window).size();

    window->CopyNewFilesButton()->click();
    QVERIFY(window->firmwareDownload()->isRunning());
    // Part of the file has arrived: the run is in its download.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            // The partial download is a hidden ".zevdownload-*" file in the local folder. Once it
            // holds bytes, the transfer is under way.
            const QFileInfoList parts = QDir(localFolder()).entryInfoList({".zevdownload-*"}, QDir::Files | QDir::Hidden);
            return !parts.isEmpty() && parts.first().size() > 0;
        }(),
        20000);
    QVERIFY(!window->CopyNewFilesButton()->isEnabled());
    // A click on the disabled button, a press that was already queued when
    // it was disabled, and the run itself asked for again.
    window->CopyNewFilesButton()->click();
    window->CopyNewFilesButton_Action();
    window->DoDownLoad();
    QVERIFY(window->firmwareDownload()->isRunning());

    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).mid(linesBefore).contains(QStringLiteral("Ready")), 30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    const QStringList lines = logLines(window).mid(linesBefore);
    QCOMPARE(lines.filter(QStringLiteral("Connecting to ")).size(), 1);
    QCOMPARE(lines.count(QStringLiteral("Copied 2 files from Quorvane.")), 1);
    QCOMPARE(lines.count(QStringLiteral("Ready")), 1);
    // The server logs each retrieval with its path; exactly one fetch of the firmware file is
    // allowed.
    static const QRegularExpression fetch(QStringLiteral("RETR \\S*/ZEV900FP0135\\.hex"));
    QCOMPARE(server.log().count(fetch), 1);
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
}

void TestFirmwarePage::closingDuringDownloadLeavesNothing()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});

    window->CopyNewFilesButton()->click();
    // The first file listed is the partial download; waits until it has bytes, so the window
    // closes in the middle of the transfer.
    QTRY_VERIFY_WITH_TIMEOUT(!filesIn(localFolder()).isEmpty()
                                 && QFileInfo(localFolder() + filesIn(localFolder()).first()).size() > 0,
                             10000);
    ZevTest::discardMainWindow();
    // Discarding the window mid-transfer leaves neither a partial file nor a finished one.
    QVERIFY(filesIn(localFolder()).isEmpty());
}

void TestFirmwarePage::serverAddressKeptInPreferences()
{
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), QStringLiteral("ftp://127.0.0.1:2121/mirror")}});
    QCOMPARE(FirmwareServer::m_Address, QStringLiteral("ftp://127.0.0.1:2121/mirror"));
    // Closing the window writes the preferences file, where the key and its value sit on lines of
    // their own.
    window->close();
    QFile prefs(ZevTest::prefsFilePath());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    QVERIFY(prefs.readAll().contains("\nFirmwareServer\nftp://127.0.0.1:2121/mirror\n"));

    // Without the setting the placeholder address is used.
    startWindow();
    QCOMPARE(FirmwareServer::m_Address, FirmwareServer::defaultAddress());
}

// ------------------------------------------------------------------- load

void TestFirmwarePage::sendWithoutFirmwareFile()
{
    ScriptedPrompts prompts;
    Window1 *window = startWindow();
    const int linesBefore = logLines(window).size();
    // With no firmware file the scan leaves the button disabled, so it is enabled here to reach
    // the click handler's own check.
    window->SendZEVButton()->setEnabled(true);
    window->SendZEVButton()->click();
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             QStringList{"A required firmware file is missing.\n\nCopy new files from Quorvane server."});
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    QCOMPARE(logLines(window).mid(linesBefore), QStringList{"Ready"});
    QVERIFY(window->SendZEVButton()->isEnabled());
}

void TestFirmwarePage::sendRefusesOtherModel()
{
    put(localFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage());
    SimulatorProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("sibling:LUM900;")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()}});
    const int messagesBefore = prompts.texts(QStringLiteral("message")).size();
    const int linesBefore = logLines(window).size();
    // Forced on so the click reaches the handler, which then checks the device model.
    window->SendZEVButton()->setEnabled(true);
    window->SendZEVButton()->click();
    QCOMPARE(prompts.texts(QStringLiteral("message")).mid(messagesBefore),
             QStringList{"Connected device does not appear\n to be an Quorvane ZEV900"});
    QCOMPARE(logLines(window).mid(linesBefore),
             QStringList{"Connected device does not appear to be an Quorvane ZEV900"});
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("N/A"));
    // After the refusal, sending stays disabled.
    QVERIFY(!window->SendZEVButton()->isEnabled());
}

void TestFirmwarePage::downloadThenLoadIntoSimulator()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage());
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // A device waiting in its boot loader; after the load it reports the
    // file's version.
    SimulatorProcess sim;
    // The device starts in its boot loader and reports 01.35 afterwards, which matches the
    // downloaded file.
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                        QStringLiteral("01.35")}),
             qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    // The local folder starts empty, so the download is the only source of a firmware file.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("Missing"));

    QVERIFY(copyNewFiles(window));
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
    QVERIFY(window->SendZEVButton()->isEnabled());

    // The load window runs the load by itself and closes when it is done.
    prompts.modalActions.append([](QDialog *) {});
    const int linesBefore = logLines(window).size();
    window->SendZEVButton()->click();
    const QStringList lines = logLines(window).mid(linesBefore);
    QCOMPARE(lines.first(), QStringLiteral("Loading firmware from ") + localFolder());
    QVERIFY2(lines.contains(QStringLiteral("ZEV firmware load is complete")), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("Ready"));
    // 64 records of 16 bytes load as 1024 bytes from 0x800 onward, matching the data hexImage()
    // wrote.
    QCOMPARE(sim.image().mid(0x800, 1024), imageData());
    QVERIFY(window->SendZEVButton()->isEnabled());
}

ZEV_TEST_MAIN(TestFirmwarePage)
#include "tst_firmwarepage.moc"
