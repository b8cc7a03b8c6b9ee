// The main window's firmware fetch over the program's own FTP routines
// (Window1::DoMacDownload), called from code against pyftpdlib serving
// "/ZEV/firmware": the lines logged, the message boxes, the files left in
// the firmware folder, the log-off on every path, and the device check that
// follows against the simulator.
#include "app/appftphost.h"
#include "app/window1.h"
#include "firmware/versionedfilename.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "ftp/ftp.h"
#include "ftp/ftpsessionclass.h"

#include "firmwarefiles.h"
#include "ftpserver.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// An Intel HEX image of records 16-byte data records from 0x0800.
QByteArray hexImage(int records, quint32 seed = 1)
{
    // Each record holds 16 bytes, so records = 4 gives 64 bytes of pattern data from 0x0800; a
    // different seed gives different contents of the same size.
    return FirmwareFiles::hexText({{0x0800, FirmwareFiles::pattern(16 * records, seed)}});
}

using ZevTest::entriesIn;
using ZevTest::logLines;

// The fetch's first line; the tests' server URLs all point at 127.0.0.1.
const QString kConnecting = QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds.");
const QString kConnected = QStringLiteral("Connected to Quorvane server.");
const QString kMostRecent = QStringLiteral("Your folder has the most recent ZEV firmware files from Quorvane.");
// The device check's line when no device answers; it closes every fetch that gets past the listing
// in tests without a simulator.
const QString kNotResponding = QStringLiteral("ZEV is not responding.");

} // namespace

// Each test puts files in the server's and the local folder, starts the server, opens the main
// window on the Firmware page and calls DoMacDownload directly. It then compares the log lines,
// prompts, local files and server log.
class TestMacDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingNewer();
    void oneNewerFile();
    void newestOfThreeIsBroken();
    void notesMissingOnServer();
    void serverDown();
    void firmwareFolderMissingOnServer();
    void hostileNamesAreNeverFetched();
    void secondCallWhileRunningReturns();
    void waitsForTheCopyNewFilesRun();
    void deviceAfterTheFetch_data();
    void deviceAfterTheFetch();

private:
    // A failed QVERIFY here returns only from this helper, so the calling test goes on and fails
    // at a later check.
    void put(const QString &folder, const QString &name, const QByteArray &contents);
    // Tab 1 opens the window on the Firmware page; extra preferences are appended after these
    // three.
    Window1 *startWindow(const QString &serverAddress, const QList<QPair<QString, QString>> &extra = {});
    // Runs the fetch; returns the lines it added to the log.
    QStringList fetch(Window1 *window);
    // The server saw every session it opened closed again.
    bool allSessionsClosed();

    QString serverFolder() const { return mServerRoot->filePath(QStringLiteral("ZEV/firmware")); }
    // With a trailing slash, as the expected log lines and the stored folder path have it.
    QString localFolder() const { return mLocal->path() + QLatin1Char('/'); }

    std::unique_ptr<QTemporaryDir> mServerRoot;
    std::unique_ptr<QTemporaryDir> mLocal;
    // Serves mServerRoot; each test starts it once its files are in place.
    std::unique_ptr<FtpServerProcess> mServer;
};

// Fresh folders for each test; the server is made but not started, so each test can put its files
// first.
void TestMacDownload::init()
{
    mServerRoot = std::make_unique<QTemporaryDir>();
    mLocal = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
    mServer = std::make_unique<FtpServerProcess>(mServerRoot->path());
}

void TestMacDownload::cleanup()
{
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    // Clears FTP's static state, such as FTP::Session, so no session or host carries into the next
    // test.
    FTP::reset();
    ZevTest::discardMainWindow();
    mServer.reset();
}

void TestMacDownload::put(const QString &folder, const QString &name, const QByteArray &contents)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

Window1 *TestMacDownload::startWindow(const QString &serverAddress, const QList<QPair<QString, QString>> &extra)
{
    QList<QPair<QString, QString>> prefs{{QStringLiteral("FolderPath"), localFolder()},
                                         {QStringLiteral("FirmwareServer"), serverAddress},
                                         {QStringLiteral("Tab"), QStringLiteral("1")}};
    prefs += extra;
    Window1 *window = ZevTest::startMainWindow(prefs);
    // The program's start hands its FTP host in; the tests start no App.
    FTP::setHost(&AppFTPHost::instance());
    return window;
}

QStringList TestMacDownload::fetch(Window1 *window)
{
    // DoMacDownload returns only when the fetch is over, so the lines after the count are the
    // whole fetch.
    const int before = logLines(window).size();
    window->DoMacDownload();
    return logLines(window).mid(before);
}

bool TestMacDownload::allSessionsClosed()
{
    const QString log = mServer->log();
    // At least one session must have opened: a fetch that never reached the server does not count
    // as closed. Example: 2 opened and 2 closed gives true; 2 opened and 1 closed gives false.
    const int opened = log.count(QStringLiteral("FTP session opened"));
    return opened > 0 && log.count(QStringLiteral("FTP session closed")) == opened;
}

void TestMacDownload::nothingNewer()
{
    // The local folder already has 0134, the newest on the server, so nothing is retrieved, not
    // even the notes.
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("ZEV900FP0133.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());
    // Disabled first, so the check below shows the fetch enables it again.
    window->CopyNewFilesButton()->setEnabled(false);

    QCOMPARE(fetch(window), (QStringList{kConnecting, kConnected, kMostRecent, kNotResponding}));
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(entriesIn(localFolder()), QStringList{"ZEV900FP0134.hex"});
    QCOMPARE(mServer->log().count(QStringLiteral("RETR")), 0);
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    QTRY_VERIFY(allSessionsClosed());
}

void TestMacDownload::oneNewerFile()
{
    // Seed 7 and 400 records make a file unlike the other images, so comparing contents proves
    // this one came from the server.
    const QByteArray image = hexImage(400, 7);
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), image);
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());
    // The page shows the version of the newest file in the local folder.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));

    const QString folder = localFolder();
    // Only the newer image and the notes are fetched; 0134 is already local and older than 0135.
    QCOMPARE(fetch(window), (QStringList{kConnecting, kConnected, "Copying files to \"" + folder + "\"",
                                         "Copied \"ZEV900FP0135.hex\" from Quorvane",
                                         "Copied \"zevfwnotes.rtf\" from Quorvane",
                                         "Copied 2 files from Quorvane to \"" + folder + "\"", kNotResponding}));
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(entriesIn(folder), (QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QFile fetched(folder + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
    QCOMPARE(mServer->log().count(QStringLiteral("RETR")), 2);
    // The page shows what the folder now holds.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
    // The static path is updated to the newest file now in the folder.
    QCOMPARE(VersionedFilename::m_mstrPath, QStringLiteral("ZEV900FP0135.hex"));
    QTRY_VERIFY(allSessionsClosed());
}

// The newest file fails its check every time: three downloads, none of them
// ever under its name in the folder, no older candidate taken instead, no
// release notes, and no count of files that never arrived.
void TestMacDownload::newestOfThreeIsBroken()
{
    QByteArray broken = hexImage(40, 3);
    // The tenth record's check byte, one off.
    const int at = broken.indexOf("\r\n", 10 * 45) - 1;
    broken[at] = broken.at(at) == '0' ? '1' : '0';
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(40, 1));
    put(serverFolder(), QStringLiteral("ZEV900FP0136.hex"), hexImage(40, 2));
    put(serverFolder(), QStringLiteral("ZEV900FP0137.hex"), broken);
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    // Watched all along: the broken file never shows under its name.
    bool seen = false;
    // Fires only while the fetch runs the event loop, so it catches the file if it ever exists,
    // even for a moment.
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, this, [&] {
        seen = seen || QFile::exists(localFolder() + QStringLiteral("ZEV900FP0137.hex"));
    });
    watch.start();
    const QStringList lines = fetch(window);
    watch.stop();
    QVERIFY(!seen);

    const QString name = QStringLiteral("\"ZEV900FP0137.hex\"");
    QStringList expected{kConnecting, kConnected, "Copying files to \"" + localFolder() + "\""};
    // Every attempt adds the same four lines: copied, failed the check, why, and deleted.
    for (int attempt = 0; attempt < 3; ++attempt) {
        expected << "Copied " + name + " from Quorvane" << name + " verification failed"
                 << QStringLiteral("Intel Hex checksum verification failed") << "Deleted file " + name;
    }
    // After the third failure the fetch gives up; 0136 and 0135 are never tried.
    expected << "Unable to copy file " + name << kNotResponding;
    QCOMPARE(lines, expected);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(entriesIn(localFolder()), QStringList{"ZEV900FP0134.hex"});
    QCOMPARE(mServer->log().count(QStringLiteral("RETR")), 3);
    // The name appears only in the three retrievals.
    QCOMPARE(mServer->log().count(QStringLiteral("ZEV900FP0137.hex")), 3);
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    QTRY_VERIFY(allSessionsClosed());
}

void TestMacDownload::notesMissingOnServer()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(8));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    const QStringList lines = fetch(window);
    // Only what arrived is counted.
    QCOMPARE(lines.filter(QStringLiteral(" files from Quorvane to ")),
             QStringList{"Copied 1 files from Quorvane to \"" + localFolder() + "\""});
    QCOMPARE(lines.filter(QStringLiteral("Error: 550")).size(), 1);
    QCOMPARE(entriesIn(localFolder()), QStringList{"ZEV900FP0135.hex"});
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
}

void TestMacDownload::serverDown()
{
    // Started and stopped only to get an address on which nothing listens.
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    const QString address = mServer->url().toString();
    mServer->stop();
    ScriptedPrompts prompts;
    Window1 *window = startWindow(address);
    window->CopyNewFilesButton()->setEnabled(false);

    QElapsedTimer clock;
    clock.start();
    // No device line follows a failed log-on: the fetch ends there.
    QCOMPARE(fetch(window), (QStringList{kConnecting, QStringLiteral("Error: Connection refused")}));
    // The refusal must end the fetch in under ten seconds.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(prompts.texts(QStringLiteral("message")), QStringList{"Logon to Quorvane FTP server failed"});
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    QVERIFY(entriesIn(localFolder()).isEmpty());
    // A failed log-on leaves no session.
    QVERIFY(!FTP::Session);
}

void TestMacDownload::firmwareFolderMissingOnServer()
{
    // Without /ZEV the change to /ZEV/firmware fails with 550.
    QVERIFY(QDir(mServerRoot->filePath(QStringLiteral("ZEV"))).removeRecursively());
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    const QStringList lines = fetch(window);
    QCOMPARE(lines.mid(0, 2), (QStringList{kConnecting, kConnected}));
    // Connecting, connected, and the 550 error as the third and last line.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.last().startsWith(QLatin1String("Error: 550")), qPrintable(lines.last()));
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             QStringList{"Could not find /ZEV/firmware directory on Quorvane server"});
    // The early exit logs off too.
    QTRY_VERIFY(allSessionsClosed());
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
}

void TestMacDownload::hostileNamesAreNeverFetched()
{
    // Names the fetch refuses: a shell command after a semicolon, a wildcard, a trailing suffix
    // after .hex, and a version of five digits.
    for (const QString &name : {QStringLiteral("ZEV900FP0999.hex;touch pwned"), QStringLiteral("ZEV900FP[0-9].hex"),
                                QStringLiteral("ZEV900FP0999.hex.sh"), QStringLiteral("ZEV900FP12345.hex")})
        put(serverFolder(), name, hexImage(4));
    // Listed only, with no file behind them: names with a folder part.
    mServer->addListingName(QStringLiteral("../ZEV900FP0999.hex"));
    mServer->addListingName(QStringLiteral("sub/ZEV900FP0999.hex"));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    QCOMPARE(fetch(window), (QStringList{kConnecting, kConnected, kMostRecent, kNotResponding}));
    QVERIFY(entriesIn(localFolder()).isEmpty());
    // A shell that ran the first name would have left this file in the current folder.
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    QCOMPARE(mServer->log().count(QStringLiteral("RETR")), 0);
    QTRY_VERIFY(allSessionsClosed());
}

void TestMacDownload::secondCallWhileRunningReturns()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    int nestedCalls = 0;
    QTimer nested;
    nested.setInterval(1);
    // Calls again only while the first fetch is waiting on FTP; each nested call must return at
    // once without a second session or any lines.
    connect(&nested, &QTimer::timeout, this, [&] {
        if (!FTP::isWaiting())
            return;
        ++nestedCalls;
        window->DoMacDownload();
    });
    nested.start();
    const QStringList lines = fetch(window);
    nested.stop();
    QVERIFY(nestedCalls > 0);
    QCOMPARE(lines, (QStringList{kConnecting, kConnected, kMostRecent, kNotResponding}));
    QCOMPARE(mServer->log().count(QStringLiteral("FTP session opened")), 1);
    QVERIFY(prompts.shown.isEmpty());
}

void TestMacDownload::waitsForTheCopyNewFilesRun()
{
    // The Copy New Files run uses curl.
    QVERIFY2(FtpServerProcess::prepareCurl(), "curl is not installed (scripts/setup.sh installs it)");
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    // A large image and a slowed server keep the run going when the fetch is called.
    mServer->setThrottle(40000);
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString());

    window->CopyNewFilesButton()->click();
    // The click starts the run and returns while it is still going.
    QVERIFY(window->firmwareDownload()->isRunning());
    // Both would write the same folder and check the same device.
    // The run's own lines go on meanwhile.
    const QStringList lines = fetch(window);
    // The fetch refuses to start and opens no FTP session.
    QVERIFY(lines.contains(QStringLiteral("The firmware fetch was not started: a download from Quorvane is under way.")));
    QVERIFY(!FTP::Session);
    QTRY_VERIFY_WITH_TIMEOUT(!window->firmwareDownload()->isRunning(), 30000);
    // The run's files are in place once it ends.
    QCOMPARE(entriesIn(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
}

void TestMacDownload::deviceAfterTheFetch_data()
{
    QTest::addColumn<QStringList>("device");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("sendEnabled");
    QTest::addColumn<QString>("installed");

    // Each row gives the simulator's arguments, the device line expected with <port> standing for
    // its path, whether Send is enabled, and the installed version, where "<unchanged>" means as
    // before the fetch.
    QTest::newRow("main firmware") << QStringList{"--version", "01.34"}
                                   << "ZEV Version 01.34. <port> RS232 speed is 38400 bps" << true << "01.34";
    QTest::newRow("boot loader") << QStringList{"--state", "boot", "--version", "01.34"}
                                 << "ZEV waiting for power button or firmware load. RS-232 speed 38400 bit/s" << true
                                 << "<unchanged>";
    QTest::newRow("other model") << QStringList{"--state", "sibling:LUM900;"}
                                 << "Connected device does not appear to be an Quorvane ZEV900" << false << "N/A";
}

void TestMacDownload::deviceAfterTheFetch()
{
    QFETCH(QStringList, device);
    QFETCH(QString, line);
    QFETCH(bool, sendEnabled);
    QFETCH(QString, installed);

    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
    SimulatorProcess sim;
    QVERIFY2(sim.start(device), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow(mServer->url().toString(), {{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                                            {QStringLiteral("PortField"), sim.devicePath()}});
    const bool otherModel = device.contains(QStringLiteral("sibling:LUM900;"));
    // Disabled so the end state shows whether the fetch enables it, and the installed text and
    // message count are taken before the fetch.
    window->CopyNewFilesButton()->setEnabled(false);
    const QString installedBefore = window->MCUinstalledText()->text();
    const int messagesBefore = prompts.texts(QStringLiteral("message")).size();

    const QStringList lines = fetch(window);
    QCOMPARE(lines, (QStringList{kConnecting, kConnected, kMostRecent,
                                 QString(line).replace(QStringLiteral("<port>"), sim.devicePath())}));
    QCOMPARE(window->SendZEVButton()->isEnabled(), sendEnabled);
    QCOMPARE(window->MCUinstalledText()->text(), installed == QLatin1String("<unchanged>") ? installedBefore : installed);
    if (otherModel) {
        QCOMPARE(prompts.texts(QStringLiteral("message")).mid(messagesBefore),
                 QStringList{"Connected device does not appear\n to be an Quorvane ZEV900"});
        // For another model the title stays the plain version title, OperStby stays disabled and
        // one message box is shown.
        QCOMPARE(window->windowTitle(), Window1::versionTitle());
        QVERIFY(!window->OperStby()->isEnabled());
        // This path ends before the copy button is enabled.
        QVERIFY(!window->CopyNewFilesButton()->isEnabled());
    } else {
        QCOMPARE(prompts.texts(QStringLiteral("message")).size(), messagesBefore);
        QVERIFY(window->CopyNewFilesButton()->isEnabled());
    }
    QTRY_VERIFY(allSessionsClosed());
}

ZEV_TEST_MAIN(TestMacDownload)
#include "tst_macdownload.moc"
