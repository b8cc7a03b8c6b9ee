// "Copy New Files from Quorvane" on the "Firmware" page against a real FTP
// server on 127.0.0.1 with the real curl: the download and the rescan after
// it, nothing newer, a server that is down, a hostile listing, another
// model on the line, broken files refused, a second press during a run,
// closing during a download, and the server address in the preferences.
#include "app/window1.h"
#include "firmware/firmwaredownload.h"
#include "firmware/firmwareserver.h"
#include "firmware/versionedfilename.h"
#include "foundation/activitylog.h"

#include "firmwarepagefixture.h"
#include "ftpserver.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace FirmwarePageTest;

// Each slot starts its own FTP server, and usually its own window, from the fixture; so a failed
// slot leaves no server or window behind for the next.
class TestCopyNewFiles : public FirmwarePageTest::Fixture
{
    Q_OBJECT

private slots:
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
};

void TestCopyNewFiles::copyNewFilesDownloadsAndRescans()
{
    // A large image, sent through a throttled server, keeps the download running long enough for
    // the checks made during the run.
    const QByteArray image = hexImage(2048);
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
    serveNewerFirmware(image);
    FtpServerProcess server(mServerRoot->path());
    // Slow enough to look at the window while the file comes in.
    server.setThrottle(30000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SimulatorProcess sim;
    // The simulated device reports version 01.34, which the page shows as the installed version.
    QVERIFY2(sim.start({QStringLiteral("--version"), QStringLiteral("01.34")}), qPrintable(sim.errorString()));

    ScriptedPrompts prompts;
    // Verbose is on so that curl's lines and the device traces reach the log; the password and
    // RETR checks further down rely on them.
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()},
                                   {QStringLiteral("Verbose"), QStringLiteral("true")},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    // Before the run, the installed and available versions are the same, so no newer-firmware
    // notice has been raised yet.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    QVERIFY(window->SendZEVButton()->isEnabled());
    // Later checks look only at log lines written after this count, so lines from startup are not
    // counted.
    const int linesBefore = logLines(window).size();

    window->CopyNewFilesButton()->click();
    // The click starts the run at once, so it is already running before any event is processed.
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
    // This timer can only fire if the event loop keeps turning while the download runs.
    QTimer::singleShot(100, this, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    // The connection comes up while the throttled file is still arriving, so the checks below see
    // the window in the middle of a run.
    QTRY_VERIFY_WITH_TIMEOUT(window->bConnected, 10000);
    QVERIFY(window->firmwareDownload()->isRunning());
    // Each control that is still enabled is named in the failure message by its object name.
    for (QWidget *control : held)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // The status field is not held, so the run's progress can still be shown in it.
    QVERIFY(window->StatusField()->isEnabled());

    // "Ready" is the run's last log line, so its appearance marks the end of the run.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(QStringLiteral("Ready")), 30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    // The old 0134 file is kept beside the new file and the notes, and no partial download is left
    // in the folder.
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);

    // The rescan shows it and the comparison raises the notice.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
    // The static path is updated by the rescan after the download, not by the download itself.
    QCOMPARE(VersionedFilename::m_mstrPath, QStringLiteral("ZEV900FP0135.hex"));
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(window->strFileName, QStringLiteral("ZEV900FP0135.hex"));
    // The newer-version notice is a single modal MessageWindow with one beep. A second prompt
    // would mean the notice was raised twice.
    QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
    QCOMPARE(prompts.shown.last().text, QStringLiteral("MessageWindow"));
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);

    QStringList ordinary;
    const QStringList lines = logLines(window).mid(linesBefore);
    // Only lines the run wrote are filtered; lines from startup were already cut off by the
    // linesBefore count.
    for (const QString &line : lines) {
        // curl's lines and the device traces are shown with the trace on.
        static const QRegularExpression trace(QStringLiteral("^([*<>{]|Send |Response )"));
        // Trace lines start with *, <, >, { or "Send " or "Response ", and they are dropped. The
        // lines left are the user-facing messages, checked in order below.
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

    // Only these controls are checked as released after the run; the longer held list from during
    // the run is not checked again here.
    const QList<QWidget *> released{window->CopyNewFilesButton(), window->GetRevButton(), window->SendZEVButton(),
                                    window->DefaultButton(), window->Browse(), window->FolderPath(),
                                    window->TabPanel1()->tabBar()};
    for (QWidget *control : released)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // The window's flag for a directory fetch must be clear once the run is over.
    QVERIFY(!window->bGettingDIR);
}

void TestCopyNewFiles::copyNewFilesNothingNewer()
{
    // The server offers 0135, while the local folder holds the same version written with three
    // digits as "135". The run must treat them as equal and fetch nothing.
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    put(localFolder(), QStringLiteral("ZEV900FP135.hex"), "local");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScriptedPrompts prompts;
    // No port is set, so the device check after the listing finds no device and logs "ZEV is not
    // responding.".
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    QCOMPARE(logLines(window).mid(linesBefore),
             (QStringList{"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                          "Your folder has the most recent ZEV firmware files from Quorvane.",
                          "ZEV is not responding.",
                          "Ready"}));
    // The local file is untouched, and the server's notes are not fetched when no firmware is
    // newer.
    QCOMPARE(filesIn(localFolder()), QStringList{"ZEV900FP135.hex"});
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("---"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    // With nothing newer, no notice and no prompt of any kind may be shown.
    QVERIFY(prompts.shown.isEmpty());
}

void TestCopyNewFiles::copyNewFilesServerDown()
{
    FtpServerProcess server(mServerRoot->path());
    // The server is started only to get a real address; stopping it leaves nothing listening
    // there, so curl's connect fails with error 7.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString address = server.url().toString();
    server.stop();
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), address}});
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    // No device check and no rescan after a failed listing.
    const QStringList lines = logLines(window).mid(linesBefore);
    // Exactly three lines: once the listing fails, there is no device check and no rescan.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds."));
    // Only the start of the curl error text is fixed; the rest of the line is not checked.
    QVERIFY2(lines.at(1).startsWith(
                 QStringLiteral("Unable to connect to Quorvane server. Error: 7, could not connect to the server")),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("Ready"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
    QVERIFY(window->GetRevButton()->isEnabled());
}

void TestCopyNewFiles::copyNewFilesHostileListing()
{
    // Names made of shell metacharacters and glob patterns; if they reached a shell unescaped, a
    // "pwned" file would appear.
    for (const QString &name : {QStringLiteral("ZEV900FP0999.hex;touch pwned"), QStringLiteral("ZEV900FP[0-9].hex"),
                                QStringLiteral("$(touch pwned)ZEV900FP0999.hex")})
        put(serverFolder(), name, hexImage(4));
    FtpServerProcess server(mServerRoot->path());
    // The listing-only entry is not a real file on the server; it names a path outside the server
    // folder.
    server.addListingName(QStringLiteral("../ZEV900FP0999.hex"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});

    QVERIFY(copyNewFiles(window));
    // Every offered name is refused, so the run treats the folder as already up to date.
    QVERIFY(logLines(window).contains(QStringLiteral("Your folder has the most recent ZEV firmware files from Quorvane.")));
    QVERIFY(filesIn(localFolder()).isEmpty());
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    // Not even one RETR: no hostile name is fetched.
    QCOMPARE(server.log().count(QStringLiteral("RETR ")), 0);
}

void TestCopyNewFiles::copyNewFilesOtherModel()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SimulatorProcess sim;
    // The simulator answers as a device of another model, so the check after the download must
    // refuse it.
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("sibling:LUM900;")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()}});
    // Counts taken before the click, so the checks below see only what the run produced.
    const int messagesBefore = prompts.texts(QStringLiteral("message")).size();
    const int linesBefore = logLines(window).size();

    window->CopyNewFilesButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).mid(linesBefore).contains(
                                 QStringLiteral("Connected device does not appear to be an Quorvane ZEV900")),
                             30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    // The files arrived; the run ends at the refusal, without "Ready".
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    // The message box breaks the line in a different place than the log line does.
    QCOMPARE(prompts.texts(QStringLiteral("message")).mid(messagesBefore),
             QStringList{"Connected device does not appear\n to be an Quorvane ZEV900"});
    QCOMPARE(logLines(window).mid(linesBefore).last(),
             QStringLiteral("Connected device does not appear to be an Quorvane ZEV900"));
    // Refusing the device leaves the installed version as N/A, the title as it was, and loading
    // disabled, while a new copy can still be started.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("N/A"));
    QCOMPARE(window->windowTitle(), Window1::versionTitle());
    QVERIFY(!window->SendZEVButton()->isEnabled());
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
}

// The window's own path, with the program's own firmware check: a file the
// server sends broken never lands under its name, and the log says why.
void TestCopyNewFiles::copyNewFilesRefusesABrokenFile_data()
{
    // The file contents the server offers as the newer firmware.
    QTest::addColumn<QByteArray>("contents");
    // The reason the refusal line must end with.
    QTest::addColumn<QString>("reason");
    const QByteArray good = hexImage();
    // The tenth record's check byte with another last digit.
    QByteArray badSum = good;
    int lineEnd = -1;
    // lineEnd starts at -1 and each search starts just past the previous hit. After ten passes it
    // holds the index of the tenth CRLF, so lineEnd - 1 is the last character of the tenth record.
    for (int line = 0; line < 10; ++line)
        lineEnd = int(badSum.indexOf("\r\n", lineEnd + 1));
    // '0' becomes '1' and any other character becomes '0', so the character always changes and the
    // record's checksum no longer holds.
    badSum[lineEnd - 1] = badSum.at(lineEnd - 1) == '0' ? '1' : '0';
    QTest::newRow("bad record checksum") << badSum << "Intel Hex checksum verification failed";
    // Cutting before the last ':' removes the final record. The data records are left whole, but
    // the file has no end record.
    QTest::newRow("no end record") << good.left(good.lastIndexOf(':')) << "End File record was not found";
    // Cut in the middle of the data of the tenth record.
    QTest::newRow("cut off inside a record") << good.left(lineEnd - 20) << "End File record was not found";
}

void TestCopyNewFiles::copyNewFilesRefusesABrokenFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    serveNewerFirmware(contents);
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});
    // The page offers the local 0134 file before the run, and it must still offer that file after
    // the refusal.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    const int linesBefore = logLines(window).size();

    QVERIFY(copyNewFiles(window));
    const QStringList lines = logLines(window).mid(linesBefore);
    // The refusal line names the server's file and ends with the reason from the data row.
    const QString refused = QStringLiteral("\"ZEV900FP0135.hex\" from Quorvane is not a valid firmware file and was not kept: ");
    // Exactly one refusal line, and its reason matches the row's.
    QCOMPARE(lines.filter(QStringLiteral("not a valid firmware file")), QStringList{refused + reason});
    // No "Copied" line at all: the refused file is not counted as copied, and the notes are not
    // fetched.
    QVERIFY2(lines.filter(QStringLiteral("Copied")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.last(), QStringLiteral("Ready"));
    // Nothing under the final name, no temporary file left, the notes not
    // fetched, and the page still offers the file it had.
    QCOMPARE(filesIn(localFolder()), QStringList{"ZEV900FP0134.hex"});
    // The server's log never names the notes, so they were never requested after the refusal.
    QVERIFY(!server.log().contains(QStringLiteral("zevfwnotes.rtf")));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.34"));
    // The static path still points at the old file, so a rescan did not pick anything up in place
    // of the refused file.
    QCOMPARE(VersionedFilename::m_mstrPath, QStringLiteral("ZEV900FP0134.hex"));
    QVERIFY(window->CopyNewFilesButton()->isEnabled());
}

// Another press while a slow download runs starts nothing: one run, one
// file, and every control back as it was at the end.
void TestCopyNewFiles::copyNewFilesAgainWhileARunIsUnderWay()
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
            // Partial downloads are hidden files named ".zevdownload-*", so the listing must
            // include hidden files to see them.
            const QFileInfoList parts = QDir(localFolder()).entryInfoList({".zevdownload-*"}, QDir::Files | QDir::Hidden);
            // The run is known to be in its download once a partial file exists and is not empty.
            return !parts.isEmpty() && parts.first().size() > 0;
        }(),
        20000);
    QVERIFY(!window->CopyNewFilesButton()->isEnabled());
    // A click on the disabled button, a press that was already queued when
    // it was disabled, and the run itself asked for again.
    window->CopyNewFilesButton()->click();
    window->CopyNewFilesButton_Action();
    window->DoDownLoad();
    // None of the three attempts ended the run or started a second one; the same run is still
    // going.
    QVERIFY(window->firmwareDownload()->isRunning());

    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).mid(linesBefore).contains(QStringLiteral("Ready")), 30000);
    QVERIFY(!window->firmwareDownload()->isRunning());
    const QStringList lines = logLines(window).mid(linesBefore);
    // One "Connecting" line, one summary, one "Ready" and one RETR of the firmware file: a second
    // run would have doubled each of them.
    QCOMPARE(lines.filter(QStringLiteral("Connecting to ")).size(), 1);
    QCOMPARE(lines.count(QStringLiteral("Copied 2 files from Quorvane.")), 1);
    QCOMPARE(lines.count(QStringLiteral("Ready")), 1);
    static const QRegularExpression fetch(QStringLiteral("RETR \\S*/ZEV900FP0135\\.hex"));
    QCOMPARE(server.log().count(fetch), 1);
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
    // The finished file has the full image, and no partial file is left beside it.
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
}

void TestCopyNewFiles::closingDuringDownloadLeavesNothing()
{
    // The file is large and the server is throttled, so the window can be closed while the file is
    // still arriving.
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(2000));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    FtpServerProcess server(mServerRoot->path());
    server.setThrottle(20000);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), server.url().toString()}});

    window->CopyNewFilesButton()->click();
    // Waits until a file in the local folder already holds some bytes, so the close comes during
    // the transfer.
    QTRY_VERIFY_WITH_TIMEOUT(!filesIn(localFolder()).isEmpty()
                                 && QFileInfo(localFolder() + filesIn(localFolder()).first()).size() > 0,
                             10000);
    ZevTest::discardMainWindow();
    // Closing the window must take the partial file with it, leaving the folder empty.
    QVERIFY(filesIn(localFolder()).isEmpty());
}

void TestCopyNewFiles::serverAddressKeptInPreferences()
{
    Window1 *window = startWindow({{QStringLiteral("FirmwareServer"), QStringLiteral("ftp://127.0.0.1:2121/mirror")}});
    QCOMPARE(FirmwareServer::m_Address, QStringLiteral("ftp://127.0.0.1:2121/mirror"));
    // Closing the window is what writes the preferences file that is read next.
    window->close();
    QFile prefs(ZevTest::prefsFilePath());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    // The file holds each setting as a name line followed by a value line, so the address must
    // appear right after its name.
    QVERIFY(prefs.readAll().contains("\nFirmwareServer\nftp://127.0.0.1:2121/mirror\n"));

    // Without the setting the placeholder address is used.
    startWindow();
    // The default address is used when the setting is absent; the value from the earlier window
    // does not carry over.
    QCOMPARE(FirmwareServer::m_Address, FirmwareServer::defaultAddress());
}

ZEV_TEST_MAIN(TestCopyNewFiles)
#include "tst_copynewfiles.moc"
