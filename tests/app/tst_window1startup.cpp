// The main window's start-up: a missing help folder, the licence agreement
// on a first run (accepted, declined, and what a "No" leaves behind), the
// "First" value that decides the question, a saved window place kept on
// the screen, the saved page without a port, and a preferences file that
// cannot be used.
#include "app/easyprefs.h"
#include "app/window1.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/rtfreader.h"
#include "foundation/activitylog.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "window1fixture.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

// Answers the licence agreement window: "Yes" (true) or "No" (false).
std::function<void(QDialog *)> answerAgreement(bool yes)
{
    // The action casts the dialog it is given and fails the test if that dialog is not the licence
    // agreement; the first push button answers "Yes" and the second answers "No".
    return [yes](QDialog *dialog) {
        auto *agreement = qobject_cast<LicenseAgreement *>(dialog);
        QVERIFY(agreement);
        (yes ? agreement->PushButton1() : agreement->PushButton2())->click();
    };
}

// The help folder next to the test executable is what startAsProgram gives the program and where
// the licence text is read from.
QString helpFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

// A fresh start as the program makes it, with whatever preferences file is
// there (none for a first run).
Window1 *startAsProgram()
{
    // A window left from an earlier start is marked as starting and then destroyed, so that
    // instance() at the end builds a new one.
    if (Window1::exists()) {
        Window1::instance()->mStartup = true;
        Window1::destroyInstance();
    }
    // Globals, preferences, version, file types and help folder are all set before instance(),
    // because the start-up result is already known when instance() returns.
    Globals::reset();
    EasyPrefs::Reset();
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEV_VERSION));
    FileTypes1::_Initialize();
    Globals::appHelpFolder = helpFolder();
    return Window1::instance();
}

// Names sit on the even lines and each value on the line after it; a name with no line after it is
// dropped. For "Tab\n2\n" the split gives "Tab", "2" and "", so i=0 takes "Tab", and i=2 stops
// because 3 is not below 3.
QStringList prefNames(const QByteArray &contents)
{
    QStringList names;
    const QList<QByteArray> lines = contents.split('\n');
    for (int i = 0; i + 1 < lines.size(); i += 2)
        names.append(QString::fromUtf8(lines.at(i)));
    return names;
}

} // namespace

using namespace Window1Test;

class TestWindow1Startup : public Window1Test::Fixture
{
    Q_OBJECT
private slots:
    // Pointing the help folder at an empty temporary folder takes the licence away while a
    // preferences file is already in place.
    void missingLicenceEndsTheProgramAndTouchesNothing()
    {
        ScriptedPrompts prompts;
        writePrefs("Tab\n2\n");
        QTemporaryDir emptyHelp;
        Globals::reset();
        EasyPrefs::Reset();
        Globals::appHelpFolder = emptyHelp.path();
        Window1 *window = Window1::instance();
        // The start does not quit at once and shows nothing during construction; the error message
        // comes only once events run, which QTRY waits up to 2 s for.
        QCOMPARE(window->startupResult(), Window1::StartupResult::QuitLater);
        QCOMPARE(window->y(), 10000);
        QVERIFY(window->mStartup);
        QVERIFY(prompts.shown.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(prompts.texts().size(), 1, 2000);
        QCOMPARE(prompts.texts().first(),
                 QStringLiteral("ERROR: The HELP folder must be in the\nsame location as the ZEV Utility app."));
        // QCoreApplication::exit() outside exec() leaves every later local
        // event loop (the modal windows of the next cases) ending at once;
        // one pass of exec() clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        window->close();
        // The preferences written before the start must be unchanged after close, and no Quorvane
        // folder may be made.
        QCOMPARE(readPrefs(), QByteArray("Tab\n2\n"));
        QVERIFY(!QDir(QDir::homePath() + QStringLiteral("/Quorvane")).exists());
    }

    void firstRunAcceptedCreatesFoldersAndSavesEverything()
    {
        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(true)};
        Window1 *window = startAsProgram();
        QCOMPARE(window->startupResult(), Window1::StartupResult::Running);
        // After a "Yes" the window records the agreement and leaves its starting state.
        QVERIFY(window->m_Agree);
        QVERIFY(!window->mStartup);
        QCOMPARE(readPrefs(), QByteArray()); // created empty at start
        const QString base = QDir::homePath() + QStringLiteral("/Quorvane/");
        // All three folders are made under ~/Quorvane, yet m_FaultFolderPath stays empty, unlike
        // the firmware and configuration paths.
        for (const char *sub : {"ZEV_Firmware", "ZEV_Configuration", "ZEV_Fault_Tables"})
            QVERIFY2(QFileInfo(base + QLatin1String(sub)).isDir(), sub);
        QCOMPARE(Globals::m_FolderPath, base + QStringLiteral("ZEV_Firmware/"));
        QCOMPARE(Globals::m_ConfigFolderPath, base + QStringLiteral("ZEV_Configuration/"));
        QCOMPARE(Globals::m_FaultFolderPath, QString());
        QCOMPARE(window->FolderPath()->text(), Globals::m_FolderPath);
        // The macros default to fifteen labels numbered from 1, so index 6 is "Macro 7" and button
        // 14 is "Macro 15"; every command starts empty.
        QCOMPARE(window->mCommandMacroButtonText.size(), 15);
        QCOMPARE(window->mCommandMacroButtonText.at(6), QStringLiteral("Macro 7"));
        QCOMPARE(window->CommandMacroButton(14)->text(), QStringLiteral("Macro 15"));
        QCOMPARE(window->mCommandMacroCommandText, QStringList(15, QString()));
        QVERIFY(window->StatusField()->toPlainText().contains(QStringLiteral("Quorvane ZEV Utility for Linux Version ")));

        window->close();
        const QByteArray saved = readPrefs();
        // The 88 lines of the program's own keys, then the firmware server
        // and the password of its anonymous log-on.
        QCOMPARE(saved.count('\n'), 92);
        // The 92 newlines make 46 name/value pairs: these 14 names, 15 button labels and 15
        // commands (88 lines), then the two server keys; the names must come in exactly this
        // order.
        QStringList expected{"PortCheck", "PortField", "winLEFT", "winWIDTH", "winTOP", "winHEIGHT", "First", "Tab",
                             "FolderPath", "ConfigFolderPath", "FaultFolderPath", "Port", "PortName", "Verbose"};
        for (int n = 1; n <= 15; ++n)
            expected.append(QStringLiteral("Macro%1Button").arg(n));
        for (int n = 1; n <= 15; ++n)
            expected.append(QStringLiteral("Macro%1Command").arg(n));
        expected.append(QStringLiteral("FirmwareServer"));
        expected.append(QStringLiteral("FirmwareServerPassword"));
        QCOMPARE(prefNames(saved), expected);
        QVERIFY(saved.contains("\nFirmwareServerPassword\nguest@example.invalid\n"));
        // After an accepted agreement, "First" is saved as 1 and "Port" as -1.
        QVERIFY(saved.contains("\nFirst\n1\n"));
        QVERIFY(saved.contains("\nPort\n-1\n"));

        // The next start does not ask again.
        ScriptedPrompts later;
        // The second start reads the file saved by the first, and its "First" value keeps the
        // agreement from being shown again.
        startAsProgram();
        QCOMPARE(later.count(QStringLiteral("modal")), 0);
    }

    void declinedAgreementQuitsAndAsksAgainNextTime()
    {
        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(false)};
        Window1 *window = startAsProgram();
        // A "No" ends the start at once with exit code 0. A file is still written, but without
        // "First", so one modal shows on the next start.
        QCOMPARE(window->startupResult(), Window1::StartupResult::QuitNow);
        QCOMPARE(window->startupExitCode(), 0);
        QVERIFY(!window->m_Agree);
        const QByteArray saved = readPrefs();
        QVERIFY(!saved.isEmpty());
        QVERIFY(!prefNames(saved).contains(QStringLiteral("First")));

        ScriptedPrompts again;
        again.modalActions = {answerAgreement(true)};
        startAsProgram();
        QCOMPARE(again.count(QStringLiteral("modal")), 1);
    }

    // The licence says what a "No" leaves behind: every file the declined
    // start makes is named in it, and nothing else is made (no folders,
    // no port opened).
    void declineLeavesOnlyWhatTheLicenceSays()
    {
        QTextDocument licence;
        RtfReader reader;
        // The licence is read from License.rtf in the help folder, and the test fails with the
        // reader's own error if it cannot be read.
        QVERIFY2(reader.readFile(helpFolder() + QStringLiteral("/License.rtf"), &licence),
                 qPrintable(reader.errorString()));
        const QString licenceText = licence.toPlainText();

        // Entries present before the start are taken away from those present after it, which
        // leaves only what the declined start made. Here that is the preferences file alone, and
        // its "~/" path, such as "~/.config/.ZEVUtilPrefs", must appear in the licence.
        const QStringList before = ZevTest::entriesIn(ZevTest::homeDir());
        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(false)};
        Window1 *window = startAsProgram();
        QCOMPARE(window->startupResult(), Window1::StartupResult::QuitNow);
        QStringList made = ZevTest::entriesIn(ZevTest::homeDir());
        for (const QString &entry : before)
            made.removeAll(entry);
        QCOMPARE(made, QStringList{QStringLiteral(".config/.ZEVUtilPrefs")});
        for (const QString &entry : std::as_const(made))
            QVERIFY2(licenceText.contains(QStringLiteral("~/") + entry), qPrintable(entry));
        QVERIFY(!window->Serial1()->isOpen());
    }

    void firstValueDecidesTheQuestion_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("questions");
        // "1" and "7" skip the agreement, while "0" and "yes" ask for it once.
        QTest::newRow("one") << QByteArray("1") << 0;
        QTest::newRow("other number") << QByteArray("7") << 0;
        QTest::newRow("zero") << QByteArray("0") << 1;
        QTest::newRow("word") << QByteArray("yes") << 1;
    }
    void firstValueDecidesTheQuestion()
    {
        QFETCH(QByteArray, first);
        QFETCH(int, questions);
        // The file holds nothing but "First", so the number of modals counts how often the
        // agreement is asked for.
        writePrefs("First\n" + first + "\n");
        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(true)};
        startAsProgram();
        QCOMPARE(prompts.count(QStringLiteral("modal")), questions);
    }

    void savedGeometryIsKeptOnScreen_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        // One row is far off the screen and smaller than the least size, the other larger than any
        // screen. Both must end at 600x540 or more, with the top-left inside the available area.
        QTest::newRow("far off, too small") << QByteArray("winLEFT\n-5000\nwinTOP\n99999\nwinWIDTH\n100\nwinHEIGHT\n50\n");
        QTest::newRow("huge") << QByteArray("winLEFT\n0\nwinTOP\n0\nwinWIDTH\n30000\nwinHEIGHT\n30000\n");
    }
    void savedGeometryIsKeptOnScreen()
    {
        QFETCH(QByteArray, geometry);
        ScriptedPrompts prompts;
        writePrefs("First\n1\n" + geometry);
        Window1 *window = startAsProgram();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(window->contentSize().width() >= 600);
        QVERIFY(window->contentSize().height() >= 540);
        QVERIFY2(screen.contains(window->pos()), qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
    }

    void savedGeometryWithinTheScreenIsApplied()
    {
        ScriptedPrompts prompts;
        // A place and size that fit the screen are applied exactly as saved.
        writePrefs("First\n1\nwinLEFT\n40\nwinTOP\n30\nwinWIDTH\n700\nwinHEIGHT\n560\n");
        Window1 *window = startAsProgram();
        QCOMPARE(window->pos(), QPoint(40, 30));
        QCOMPARE(window->contentSize(), QSize(700, 560));
    window->show();
        // Anchored controls follow the extra size; others keep their place.
        QCOMPARE(window->TabPanel1()->size(), QSize(583 + 100, 516 + 20));
    }

    void withoutAPortThePortPageIsShownButTheSavedPageIsKept()
    {
        ScriptedPrompts prompts;
        // No port has this name, so page 0 is shown, yet the saved "Tab" of 3 must survive the
        // close.
        writePrefs("First\n1\nTab\n3\nPortName\nnothing-like-this\n");
        Window1 *window = startAsProgram();
        QCOMPARE(window->TabPanel1()->currentIndex(), 0);
        window->close();
        QVERIFY(readPrefs().contains("\nTab\n3\n"));
    }

    // A settings file that cannot be used is named at start-up; the program
    // runs on its defaults and leaves the file exactly as it found it.
    void unusablePrefsAreReportedAndNeverOverwritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Each kind makes one sort of unusable file, and the reason is the text its explanation
        // must contain.
        QTest::newRow("not UTF-8") << "latin1" << "not UTF-8";
        QTest::newRow("holds a NUL") << "nul" << "NUL byte";
        QTest::newRow("a folder") << "folder" << "is a folder";
        QTest::newRow("100 MB") << "huge" << "larger than 1 MB";
    }
    void unusablePrefsAreReportedAndNeverOverwritten()
    {
        QFETCH(QString, kind);
        const QString path = ZevTest::prefsFilePath();
        const QByteArray macros("First\n1\nMacro1Button\nMine\nMacro1Command\n^OS1;\n");
        if (kind == QLatin1String("latin1")) {
            // The bytes \xf6 and \xdf in this label are not valid UTF-8.
            writePrefs(macros + "Macro2Button\nGr\xf6\xdf" "e\n");
        } else if (kind == QLatin1String("nul")) {
            // The explicit length of 18 keeps the NUL: "Macro2Command\n" is 14 bytes, followed by
            // "^", NUL, ";" and "\n". Without the length, the array would end at the NUL.
            writePrefs(macros + QByteArray("Macro2Command\n^\0;\n", 18));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            writePrefs(macros);
            QFile file(path);
            // Resizing stretches the file to 100 MiB while the macro lines stay at its start.
            QVERIFY(file.resize(100LL * 1024 * 1024));
        }
        const bool huge = kind == QLatin1String("huge");
        // The huge file is never read whole here; it is checked afterwards by its size and first
        // bytes.
        const QByteArray before = huge ? QByteArray() : readPrefs();

        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(true)};
        QElapsedTimer clock;
        clock.start();
        Window1 *window = startAsProgram();
        // The 5 s limit applies to every kind, the 100 MiB file included.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->startupResult(), Window1::StartupResult::Running);
        // Exactly one message must appear, naming the reason, the file's path and that the file
        // stays unchanged.
        QCOMPARE(prompts.count(QStringLiteral("message")), 1);
        const ScriptedPrompts::Shown &shown = prompts.shown.first();
        QCOMPARE(shown.text, QStringLiteral("The ZEV Utility settings could not be read."));
        QFETCH(QString, reason);
        QVERIFY2(shown.explanation.contains(reason), qPrintable(shown.explanation));
        QVERIFY(shown.explanation.contains(path));
        QVERIFY(shown.explanation.contains(QStringLiteral("does not change the settings file")));
        // Defaults: the saved macros are not in use, and without "First"
        // the agreement is asked for.
        QCOMPARE(window->CommandMacroButton(0)->text(), QStringLiteral("Macro 1"));
        QCOMPARE(prompts.count(QStringLiteral("modal")), 1);

        // A label is changed before close, which would otherwise be saved, and no second message
        // may follow it.
        window->mCommandMacroButtonText[0] = QStringLiteral("Changed");
        window->close();
        QCOMPARE(prompts.count(QStringLiteral("message")), 1);
        // The folder must still be a folder, and it is removed so later tests start without it.
        // The huge file keeps its size and first bytes, and every other file must match byte for
        // byte.
        if (kind == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
            QDir(path).removeRecursively();
        } else if (huge) {
            QCOMPARE(QFileInfo(path).size(), 100LL * 1024 * 1024);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.read(macros.size()), macros);
        } else {
            QCOMPARE(readPrefs(), before);
        }
        // At most one entry may stand in the preferences file's folder, so nothing may be written
        // beside the file.
        const QStringList leftovers =
            QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(leftovers.size() <= 1, qPrintable(leftovers.join(QLatin1Char(' '))));
    }
};

ZEV_TEST_MAIN(TestWindow1Startup)
#include "tst_window1startup.moc"
