// The "Firmware" page's folder scan and version comparison: which file in
// the folder the page offers, a folder that is missing or cannot be made,
// and when a newer file is announced, on start-up and on request from the
// simulator.
#include "app/window1.h"
#include "firmware/versionedfilename.h"
#include "foundation/globals.h"

#include "firmwarepagefixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QtTest>

using namespace FirmwarePageTest;

// Tests that seed the fixture's local folder with hex images or subfolders, start the main window,
// and then compare its labels, statics and button states, plus the prompts and log lines it
// produced. ScriptedPrompts records each beep, message and modal window in order, so the place
// where it is created decides which prompts are counted. The data tables pair each folder layout
// or version pair with the result expected. The last test runs a simulator process as the device,
// so that the installed version is read over a port rather than set by hand.
class TestFirmwareVersions : public FirmwarePageTest::Fixture
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void invalidFolderReplacedByDefault();
    void defaultFolderCannotBeMade();
    void compareVersions_data();
    void compareVersions();
    void checkVersionsNowReadsDevice();
};

void TestFirmwareVersions::scan_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("empty folder") << QStringList{} << QStringList{} << "Missing" << "-";
    QTest::newRow("other files only") << QStringList{"zevfwnotes.rtf", "ZEV900FP0135.bin"} << QStringList{} << "Missing" << "-";
    // Numbers compare as values: 0140 beats 0135 and 0134, and the label puts a dot before the
    // last two digits, giving 01.40.
    QTest::newRow("newest by number") << QStringList{"ZEV900FP0134.hex", "ZEV900FP0140.hex", "ZEV900FP0135.hex"}
                                      << QStringList{} << "01.40" << "ZEV900FP0140.hex";
    // Prefix and extension match in any letter case, and the chosen name keeps the case found on
    // disk.
    QTest::newRow("other letter cases") << QStringList{"zev900fp0135.HEX"} << QStringList{} << "01.35" << "zev900fp0135.HEX";
    // The single digit 5 is padded to 0005 before the dot is inserted, giving 00.05.
    QTest::newRow("at least four digits shown") << QStringList{"ZEV900FP5.hex"} << QStringList{} << "00.05" << "ZEV900FP5.hex";
    // An empty or non-numeric suffix counts as version 0, which leaves nothing to offer.
    QTest::newRow("value 0 never chosen") << QStringList{"ZEV900FP.hex", "ZEV900FPabc.hex"} << QStringList{} << "Missing" << "-";
    // The directory's higher number would win if directories were scanned, so the 0134 file must
    // be picked instead.
    QTest::newRow("folders are not files") << QStringList{"ZEV900FP0134.hex"} << QStringList{"ZEV900FP0999.hex"}
                                           << "01.34" << "ZEV900FP0134.hex";
    QTest::newRow("a folder alone") << QStringList{} << QStringList{"ZEV900FP0999.hex"} << "Missing" << "-";
    // The longest name a folder can hold: 243 digits, far beyond "00.00".
    const QString longest = QStringLiteral("ZEV900FP") + QString(243, QLatin1Char('9')) + QStringLiteral(".hex");
    // The huge number must not be chosen over 0134.
    QTest::newRow("hundreds of digits never chosen") << QStringList{longest, "ZEV900FP0134.hex"} << QStringList{}
                                                     << "01.34" << "ZEV900FP0134.hex";
    QTest::newRow("five digits never chosen") << QStringList{"ZEV900FP12345.hex"} << QStringList{} << "Missing" << "-";
}

void TestFirmwareVersions::scan()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, available);
    QFETCH(QString, chosen);
    // Files and folders are placed before the window starts because the scan runs during start-up.
    for (const QString &name : files)
        put(localFolder(), name, hexImage(4));
    for (const QString &name : folders)
        QVERIFY(QDir(localFolder()).mkdir(name));
    ScriptedPrompts prompts;
    Window1 *window = startWindow();
    QCOMPARE(window->MCUavailableText()->text(), available);
    // The static m_mstrPath holds the chosen file name, or "-" when no file qualified.
    QCOMPARE(VersionedFilename::m_mstrPath, chosen);
    QCOMPARE(window->HasRequiredFiles(), chosen != QLatin1String("-"));
    QCOMPARE(window->SendZEVButton()->isEnabled(), chosen != QLatin1String("-"));
    QCOMPARE(window->FolderPath()->text(), localFolder());
    // A scan of an existing folder shows no prompt, whatever it finds.
    QVERIFY(prompts.shown.isEmpty());

    // A file copied in later is found by the next scan.
    put(localFolder(), QStringLiteral("ZEV900FP9999.hex"), hexImage(4));
    // 9999 outranks every row's choice, since five or more digits are never chosen, so each row
    // ends on this file.
    window->Checklocalfiles();
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("99.99"));
    // hmcuVersion keeps the bare four digits, without the dot the label shows.
    QCOMPARE(window->hmcuVersion, QStringLiteral("9999"));
    QVERIFY(window->SendZEVButton()->isEnabled());
}

void TestFirmwareVersions::invalidFolderReplacedByDefault()
{
    ScriptedPrompts prompts;
    // The "gone" folder under the fixture's directory is never created, so start-up rejects it.
    const QString gone = mLocal->filePath(QStringLiteral("gone/"));
    Window1 *window = ZevTest::startMainWindow({{QStringLiteral("FolderPath"), gone}});
    // The fallback path sits under the home directory and ends in a slash, like the folder
    // setting.
    const QString expected = QDir::homePath() + QStringLiteral("/Quorvane/ZEV_Firmware/");
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             QStringList{"The firmware folder path is invalid.  It will be set to the default."});
    QCOMPARE(Globals::m_FolderPath, expected);
    QCOMPARE(window->FolderPath()->text(), expected);
    // Start-up creates the default folder as well as selecting it.
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("Missing"));
}

void TestFirmwareVersions::defaultFolderCannotBeMade()
{
    const QString base = QDir::homePath() + QStringLiteral("/Quorvane");
    // A plain file is put where the default tree would start, so the folder cannot be created
    // beneath it.
    QDir(base).removeRecursively();
    {
        // The inner scope closes the file before the window starts.
        QFile blocker(base);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    ScriptedPrompts prompts;
    const QString gone = mLocal->filePath(QStringLiteral("gone/"));
    Window1 *window = ZevTest::startMainWindow({{QStringLiteral("FolderPath"), gone}});
    // The blocker is removed before any comparison, because a failing QCOMPARE returns early and
    // would leave it behind for later tests.
    QFile::remove(base);
    // One beep goes with each of the two messages.
    QCOMPARE(prompts.count(QStringLiteral("beep")), 2);
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             (QStringList{"The firmware folder path is invalid.  It will be set to the default.",
                          "Unable to create default folder.. Something appears to wrong with your hard drive!! "
                          "You may be out of disk space."}));
    // The scan ended early: the page is as it was designed.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("missing"));
}

void TestFirmwareVersions::compareVersions_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("startup");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("logged");

    // A notice appears only for state Main outside start-up, and a log line appears for Main or
    // BootLoader.
    QTest::newRow("main, newer") << "01.34" << "01.35" << "Main" << false << true << true;
    QTest::newRow("main, newer, during start-up") << "01.34" << "01.35" << "Main" << true << false << true;
    QTest::newRow("boot loader, newer") << "01.34" << "01.35" << "BootLoader" << false << false << true;
    QTest::newRow("unknown, newer") << "01.34" << "01.35" << "Unknown" << false << false << false;
    QTest::newRow("equal") << "01.35" << "01.35" << "Main" << false << false << false;
    // A non-numeric installed or available text gives neither a notice nor a log line, even when
    // the other side is a number.
    QTest::newRow("installed unreadable") << "N/A" << "01.35" << "Main" << false << false << false;
    QTest::newRow("installed unknown") << "---" << "01.35" << "Main" << false << false << false;
    QTest::newRow("nothing available") << "01.34" << "Missing" << "Main" << false << false << false;
}

void TestFirmwareVersions::compareVersions()
{
    QFETCH(QString, installed);
    QFETCH(QString, available);
    QFETCH(QString, state);
    QFETCH(bool, startup);
    QFETCH(bool, notice);
    QFETCH(bool, logged);
    Window1 *window = startWindow();
    // The prompts are recorded only after start-up, so only prompts raised by CheckNewVersion are
    // counted.
    ScriptedPrompts prompts;
    window->MCUinstalledText()->setText(installed);
    window->MCUavailableText()->setText(available);
    Globals::m_FirmwareStatus = state;
    {
        // The rollback sets mStartup for this one call and restores the earlier value when the
        // scope closes.
        QScopedValueRollback<bool> guard(window->mStartup, startup);
        window->CheckNewVersion();
    }
    QCOMPARE(prompts.count(QStringLiteral("beep")), notice ? 1 : 0);
    QCOMPARE(prompts.count(QStringLiteral("modal")), notice ? 1 : 0);
    if (notice)
        QCOMPARE(prompts.shown.last().text, QStringLiteral("MessageWindow"));
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), logged ? 1 : 0);
}

void TestFirmwareVersions::checkVersionsNowReadsDevice()
{
    put(localFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage(4));
    SimulatorProcess sim;
    // The simulator reports 01.34, older than the 0135 file in the folder.
    QVERIFY2(sim.start({QStringLiteral("--version"), QStringLiteral("01.34")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    // PortCheck and PortField make start-up read the installed version from the simulator's
    // device.
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()}});
    // At start-up the newer file is only logged.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), 1);

    // The click reads the device again outside start-up, so the newer file now brings a beep and a
    // modal notice, and a second log line.
    window->GetRevButton()->click();
    QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
    QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
    QCOMPARE(logLines(window).count(QStringLiteral("New firmware is available for your ZEV")), 2);
    // Both buttons are enabled again once the read and the comparison are over.
    QVERIFY(window->GetRevButton()->isEnabled());
    QVERIFY(window->SendZEVButton()->isEnabled());
}

ZEV_TEST_MAIN(TestFirmwareVersions)
#include "tst_firmwareversions.moc"
