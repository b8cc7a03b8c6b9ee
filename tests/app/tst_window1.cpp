/*
 * Drives the main window through start-up, its preferences file, menus, keyboard handling and
 * layout, and checks what each leaves on screen and on disk. Each case begins with no preferences
 * file and no program folder in the home directory (init), may write its own preferences as
 * alternating name and value lines, and then starts the window either through startAsProgram,
 * which repeats the program's own start-up, or through ZevTest::startMainWindow. A ScriptedPrompts
 * object lives for each case: its modalActions answer modal windows in turn, and its shown list,
 * texts() and count() report what was put up. cleanup discards the main window after every case.
 */
#include "app/easyprefs.h"
#include "app/menubar1.h"
#include "app/window1.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/rtfreader.h"
#include "foundation/activitylog.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSerialPort>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

namespace {

// Answers the licence agreement window: "Yes" (true) or "No" (false).
std::function<void(QDialog *)> answerAgreement(bool yes)
{
    // A failing QVERIFY here only returns from the lambda, but the failure is still recorded for
    // the running case.
    return [yes](QDialog *dialog) {
        auto *agreement = qobject_cast<LicenseAgreement *>(dialog);
        QVERIFY(agreement);
        (yes ? agreement->PushButton1() : agreement->PushButton2())->click();
    };
}

QByteArray readPrefs()
{
    QFile file(ZevTest::prefsFilePath());
    // A file that cannot be opened reads as "<missing>", so an empty result means the file exists
    // and is empty, as firstRunAcceptedCreatesFoldersAndSavesEverything expects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePrefs(const QByteArray &contents)
{
    QFile file(ZevTest::prefsFilePath());
    // Truncate keeps old bytes from staying behind a shorter write.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QString helpFolder()
{
    // The Help folder next to the executable; startAsProgram points the program at it, while
    // missingLicenceEndsTheProgramAndTouchesNothing uses an empty folder instead.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

// A fresh start as the program makes it, with whatever preferences file is
// there (none for a first run).
Window1 *startAsProgram()
{
    if (Window1::exists()) {
        // mStartup is set before the old window is destroyed; with it set, close() neither hides
        // the window nor writes the preferences, as closeDuringAStateSwitchWaitsAndThenSaves
        // shows.
        Window1::instance()->mStartup = true;
        Window1::destroyInstance();
    }
    // Globals and preferences are reset so nothing from a previous start carries over; the help
    // folder is set last, just before instance() creates the window and runs its start-up.
    Globals::reset();
    EasyPrefs::Reset();
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEV_VERSION));
    FileTypes1::_Initialize();
    Globals::appHelpFolder = helpFolder();
    return Window1::instance();
}

QStringList prefNames(const QByteArray &contents)
{
    QStringList names;
    const QList<QByteArray> lines = contents.split('\n');
    // Names sit on the even lines and values on the odd ones: "Tab\n2\n" splits into "Tab", "2"
    // and "", only i = 0 passes i + 1 < 3, and the result is just "Tab". A name without a value
    // line is dropped.
    for (int i = 0; i + 1 < lines.size(); i += 2)
        names.append(QString::fromUtf8(lines.at(i)));
    return names;
}

} // namespace

class TestWindow1 : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Every case starts as a first run unless it writes its own preferences.
        QFile::remove(ZevTest::prefsFilePath());
        QDir(QDir::homePath() + QStringLiteral("/Quorvane")).removeRecursively();
    }
    void cleanup()
    {
        ZevTest::discardMainWindow();
    }

    void missingLicenceEndsTheProgramAndTouchesNothing()
    {
        ScriptedPrompts prompts;
        // Written before start-up so that, at the end, the file can be shown to be byte for byte
        // unchanged.
        writePrefs("Tab\n2\n");
        QTemporaryDir emptyHelp;
        Globals::reset();
        EasyPrefs::Reset();
        Globals::appHelpFolder = emptyHelp.path();
        Window1 *window = Window1::instance();
        QCOMPARE(window->startupResult(), Window1::StartupResult::QuitLater);
        QCOMPARE(window->y(), 10000);
        QVERIFY(window->mStartup);
        // Nothing is shown while the window is built; QTRY_COMPARE_WITH_TIMEOUT keeps processing
        // events for up to 2000 ms until the one error message appears.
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
        QCOMPARE(readPrefs(), QByteArray("Tab\n2\n"));
        // The declined start must not create the program's folder in the home directory either.
        QVERIFY(!QDir(QDir::homePath() + QStringLiteral("/Quorvane")).exists());
    }

    void firstRunAcceptedCreatesFoldersAndSavesEverything()
    {
        ScriptedPrompts prompts;
        // The agreement is answered Yes, so start-up runs to the end and leaves the window
        // running.
        prompts.modalActions = {answerAgreement(true)};
        Window1 *window = startAsProgram();
        QCOMPARE(window->startupResult(), Window1::StartupResult::Running);
        QVERIFY(window->m_Agree);
        QVERIFY(!window->mStartup);
        // An empty result, not "<missing>", shows the preferences file exists but holds nothing
        // before the first close.
        QCOMPARE(readPrefs(), QByteArray()); // created empty at start
        const QString base = QDir::homePath() + QStringLiteral("/Quorvane/");
        for (const char *sub : {"ZEV_Firmware", "ZEV_Configuration", "ZEV_Fault_Tables"})
            QVERIFY2(QFileInfo(base + QLatin1String(sub)).isDir(), sub);
        QCOMPARE(Globals::m_FolderPath, base + QStringLiteral("ZEV_Firmware/"));
        QCOMPARE(Globals::m_ConfigFolderPath, base + QStringLiteral("ZEV_Configuration/"));
        // Of the three folders only the firmware and configuration paths are stored; the
        // fault-table path stays empty.
        QCOMPARE(Globals::m_FaultFolderPath, QString());
        QCOMPARE(window->FolderPath()->text(), Globals::m_FolderPath);
        // Fifteen macro buttons start as "Macro 1" to "Macro 15", with empty commands.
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
        // 14 named keys plus 15 button and 15 command keys make 44 pairs, 88 lines; the two server
        // keys add 4 lines, giving 92 newlines. The list is compared in order.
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
        QVERIFY(saved.contains("\nFirst\n1\n"));
        QVERIFY(saved.contains("\nPort\n-1\n"));

        // The next start does not ask again.
        ScriptedPrompts later;
        // The second start reads the saved First value of 1, so no modal window is put up.
        startAsProgram();
        QCOMPARE(later.count(QStringLiteral("modal")), 0);
    }

    void declinedAgreementQuitsAndAsksAgainNextTime()
    {
        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(false)};
        Window1 *window = startAsProgram();
        // A No ends start-up at once with exit code 0.
        QCOMPARE(window->startupResult(), Window1::StartupResult::QuitNow);
        QCOMPARE(window->startupExitCode(), 0);
        QVERIFY(!window->m_Agree);
        const QByteArray saved = readPrefs();
        QVERIFY(!saved.isEmpty());
        // Preferences are written, but without First, so the next start asks for the agreement
        // again.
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
        // The licence is read from the same Help folder the program uses; a read failure reports
        // the reader's error text.
        QVERIFY2(reader.readFile(helpFolder() + QStringLiteral("/License.rtf"), &licence),
                 qPrintable(reader.errorString()));
        const QString licenceText = licence.toPlainText();

        // The home directory is listed before and after the declined start; the difference is
        // exactly what that start created.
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
        // The rows expect a non-zero number to skip the agreement and zero or a word to ask once.
        QTest::newRow("one") << QByteArray("1") << 0;
        QTest::newRow("other number") << QByteArray("7") << 0;
        QTest::newRow("zero") << QByteArray("0") << 1;
        QTest::newRow("word") << QByteArray("yes") << 1;
    }
    void firstValueDecidesTheQuestion()
    {
        QFETCH(QByteArray, first);
        QFETCH(int, questions);
        writePrefs("First\n" + first + "\n");
        ScriptedPrompts prompts;
        // A Yes is queued in case the agreement is asked for, so every row starts fully.
        prompts.modalActions = {answerAgreement(true)};
        startAsProgram();
        QCOMPARE(prompts.count(QStringLiteral("modal")), questions);
    }

    void savedGeometryIsKeptOnScreen_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        // One row is far off screen and smaller than the design, the other far larger than any
        // screen.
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
        // The content keeps at least the 600 x 540 design size, and the top-left corner lands
        // inside the primary screen's available area.
        QVERIFY(window->contentSize().width() >= 600);
        QVERIFY(window->contentSize().height() >= 540);
        QVERIFY2(screen.contains(window->pos()), qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
    }

    void savedGeometryWithinTheScreenIsApplied()
    {
        ScriptedPrompts prompts;
        writePrefs("First\n1\nwinLEFT\n40\nwinTOP\n30\nwinWIDTH\n700\nwinHEIGHT\n560\n");
        Window1 *window = startAsProgram();
        QCOMPARE(window->pos(), QPoint(40, 30));
        QCOMPARE(window->contentSize(), QSize(700, 560));
    // Showing lays the window out: the tab panel, 583 x 516 at the 600 x 540 design size, grows by
    // the 100 and 20 pixels that the saved 700 x 560 adds.
    window->show();
        // Anchored controls follow the extra size; others keep their place.
        QCOMPARE(window->TabPanel1()->size(), QSize(583 + 100, 516 + 20));
    }

    void withoutAPortThePortPageIsShownButTheSavedPageIsKept()
    {
        ScriptedPrompts prompts;
        // The port name matches no port, so the window opens on page 0; closing must still save
        // the page read from the file, 3.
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
        QTest::newRow("not UTF-8") << "latin1" << "not UTF-8";
        QTest::newRow("holds a NUL") << "nul" << "NUL byte";
        QTest::newRow("a folder") << "folder" << "is a folder";
        // Each row puts an unusable file at the preferences path; the reason column is text the
        // message's explanation must contain.
        QTest::newRow("100 MB") << "huge" << "larger than 1 MB";
    }
    void unusablePrefsAreReportedAndNeverOverwritten()
    {
        QFETCH(QString, kind);
        const QString path = ZevTest::prefsFilePath();
        const QByteArray macros("First\n1\nMacro1Button\nMine\nMacro1Command\n^OS1;\n");
        if (kind == QLatin1String("latin1")) {
            // Bytes that, as the row name says, are not UTF-8 follow otherwise valid lines.
            writePrefs(macros + "Macro2Button\nGr\xf6\xdf" "e\n");
        } else if (kind == QLatin1String("nul")) {
            // The length 18 keeps the embedded NUL: 14 bytes for the name line, then the caret,
            // the NUL, the semicolon and the newline; a char pointer alone would stop at the NUL.
            writePrefs(macros + QByteArray("Macro2Command\n^\0;\n", 18));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            writePrefs(macros);
            QFile file(path);
            // Growing the file to 100 MB keeps the macro lines as its first bytes, which are read
            // back at the end.
            QVERIFY(file.resize(100LL * 1024 * 1024));
        }
        const bool huge = kind == QLatin1String("huge");
        // The 100 MB file is not read into memory; only its size and first bytes are checked
        // later.
        const QByteArray before = huge ? QByteArray() : readPrefs();

        ScriptedPrompts prompts;
        prompts.modalActions = {answerAgreement(true)};
        QElapsedTimer clock;
        clock.start();
        Window1 *window = startAsProgram();
        // Start-up must take under 5000 ms in every row, the 100 MB one included.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->startupResult(), Window1::StartupResult::Running);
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

        // A change that a normal close would save; here the file must stay as it was and no second
        // message may appear.
        window->mCommandMacroButtonText[0] = QStringLiteral("Changed");
        window->close();
        QCOMPARE(prompts.count(QStringLiteral("message")), 1);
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
        // Beside the preferences path at most one entry may remain, so a refused save leaves no
        // other file behind.
        const QStringList leftovers =
            QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(leftovers.size() <= 1, qPrintable(leftovers.join(QLatin1Char(' '))));
    }

    void traceMenu()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        QAction *trace = window->ViewTraceMenu();
        QVERIFY(trace->isCheckable());
        QVERIFY(!trace->isChecked());
        trace->trigger();
        QVERIFY(trace->isChecked());
        QVERIFY(Globals::m_Verbose);
        {
            // QScopedValueRollback puts mStartup back when the block ends; while it is true,
            // triggering Trace changes neither the check mark nor m_Verbose.
            QScopedValueRollback<bool> guard(window->mStartup, true);
            trace->trigger();
            QVERIFY(trace->isChecked());
            QVERIFY(Globals::m_Verbose);
        }
        trace->trigger();
        QVERIFY(!trace->isChecked());
        QVERIFY(!Globals::m_Verbose);
    }

    void traceSurvivesARestart()
    {
        ScriptedPrompts prompts;
        // Started with Verbose set to true, the Trace item comes up checked and tracing is on.
        Window1 *window = ZevTest::startMainWindow({{QStringLiteral("Verbose"), QStringLiteral("true")}});
        QVERIFY(window->ViewTraceMenu()->isChecked());
        QVERIFY(Globals::m_Verbose);
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // An empty shortcut means the entry has none, which QKeySequence::toString() gives as an
        // empty string.
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("quit") << "FileQuit" << "Quit" << "Ctrl+Q";
        QTest::newRow("trace") << "ViewTraceMenu" << "Trace" << "";
        QTest::newRow("minimize") << "WindowMinimize" << "Minimize" << "Ctrl+M";
        QTest::newRow("zoom") << "WindowZoom" << "Zoom" << "";
        QTest::newRow("default position") << "WindowSettodefaultposition" << "Set To Default Position" << "";
        QTest::newRow("help") << "HelpZEVUtilHelp" << "ZEV Utility Help..." << "Ctrl+?";
        QTest::newRow("notes") << "HelpReleaseNotes" << "ZEV Firmware Release Notes..." << "";
        QTest::newRow("about") << "HelpAboutZEVUtil" << "About ZEV Utility..." << "";
        QTest::newRow("browser") << "BrowserHelp" << "Open Help In Browser" << "";
    }
    void menuEntries()
    {
        QFETCH(QString, name);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        QAction *entry = window->menuBar1()->entry(name);
        QVERIFY(entry);
        // QTEST compares with the column of that name in the current row.
        QTEST(entry->text(), "text");
        QTEST(entry->shortcut().toString(), "shortcut");
        QVERIFY(entry->isEnabled());
    }

    void menuOrder()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        QStringList menus;
        for (QAction *action : window->menuBar1()->actions())
            menus.append(action->text());
        // The top-level menus must appear in exactly this order.
        QCOMPARE(menus, (QStringList{"File", "View", "Window", "Help"}));
    }

    void releaseNotes()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        // A folder that does not exist.
        Globals::m_FolderPath = QStringLiteral("/no/such/folder/");
        window->HelpReleaseNotes()->trigger();
        // A folder that does not exist gives one error message.
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")});
        // An existing folder without the notes: the same message, and where
        // the notes were looked for. Nothing goes to the desktop.
        QTemporaryDir folder;
        Globals::m_FolderPath = folder.path() + QLatin1Char('/');
        window->HelpReleaseNotes()->trigger();
        // An existing folder without the notes gives the same message a second time, and its
        // explanation names the folder searched.
        QCOMPARE(prompts.texts(), QStringList(2, QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")));
        QVERIFY2(prompts.shown.last().explanation.contains(Globals::m_FolderPath), qPrintable(prompts.shown.last().explanation));
        QCOMPARE(prompts.count(QStringLiteral("desktop")), 0);
        // The notes, with a name a shell would trip over, go to the desktop.
        QDir().mkpath(folder.path() + QStringLiteral("/a b;$(x)"));
        Globals::m_FolderPath = folder.path() + QStringLiteral("/a b;$(x)/");
        QFile notes(Globals::m_FolderPath + QStringLiteral("zevfwnotes.rtf"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        window->HelpReleaseNotes()->trigger();
        QCOMPARE(prompts.count(QStringLiteral("desktop")), 1);
        // The file URL passed to the desktop must give back the file's exact path, so the name
        // reaches it unchanged.
        QCOMPARE(QUrl(prompts.shown.last().text).toLocalFile(), notes.fileName());
    }

    void setToDefaultPosition()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->WindowSettodefaultposition()->trigger();
        const QScreen *screen = QGuiApplication::screens().first();
        const int width = window->contentSize().width();
        const int height = window->contentSize().height();
        // x centres the window on the available width, truncated: 1920 pixels wide and a 600 wide
        // window give 660. y is a third of the height below the screen top: 540 high gives 180
        // plus the top.
        QCOMPARE(window->x(), int((double(screen->availableGeometry().width()) - width) / 2));
        QCOMPARE(window->y(), int(double(height) / 3 + screen->geometry().top()));
    }

    void closeDuringAStateSwitchWaitsAndThenSaves()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{QStringLiteral("Tab"), QStringLiteral("0")}});
        window->show();
        window->mCommandMacroButtonText[0] = QStringLiteral("Changed");
        {
            QScopedValueRollback<bool> guard(window->mStartup, true);
            // While mStartup is true, close() leaves the window up and writes nothing.
            window->close();
            QVERIFY(window->isVisible());
            QVERIFY(!readPrefs().contains("Changed"));
        }
        // No second close() is called: once the flag is back to false the window closes by itself
        // within QTRY_VERIFY's wait and saves the changed macro.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(readPrefs().contains("\nMacro1Button\nChanged\n"));
    }

    // The log takes no typing, so it shows no caret; the scrolling keys
    // still move it.
    void activityLogShowsNoCaret()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        window->TabPanel1()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowActive(window));
        ActivityLog *log = window->StatusField();
        // 200 lines make the log scroll, so the Page Up and Page Down keys have somewhere to move.
        for (int i = 0; i < 200; ++i)
            Globals::SetStatusText(QStringLiteral("line %1").arg(i), false);
        log->setFocus();
        QTRY_VERIFY(log->hasFocus());
        QCOMPARE(log->textInteractionFlags(), Qt::TextSelectableByMouse);
        // Only mouse selection is allowed; neither keyboard selection nor editing is.
        QVERIFY(!(log->textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable)));
        QScrollBar *bar = log->verticalScrollBar();
        // After the lines are added the log shows its end.
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(log, Qt::Key_PageUp);
        QVERIFY(bar->value() < bar->maximum());
        const int up = bar->value();
        QTest::keyClick(log, Qt::Key_PageDown);
        QVERIFY(bar->value() > up);
    }

    // On the "Firmware" page Control+A selects the whole log even when the
    // log itself has the focus and nothing is selected; on another page the
    // window does nothing with it.
    void controlASelectsTheLogOnTheFirmwarePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("logFocused");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("firmware page, log focused") << 1 << true << true;
        QTest::newRow("firmware page, folder field focused") << 1 << false << true;
        QTest::newRow("port page") << 0 << false << false;
    }
    void controlASelectsTheLogOnTheFirmwarePage()
    {
        QFETCH(int, page);
        QFETCH(bool, logFocused);
        QFETCH(bool, selectsAll);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        window->TabPanel1()->setCurrentIndex(page);
        QVERIFY(QTest::qWaitForWindowActive(window));
        Globals::SetStatusText(QStringLiteral("first line"), false);
        Globals::SetStatusText(QStringLiteral("second line"), false);
        ActivityLog *log = window->StatusField();
        QVERIFY(!log->textCursor().hasSelection());
        // Either the log takes the focus or the page tab bar does.
        QWidget *target = logFocused ? static_cast<QWidget *>(log) : window->TabPanel1()->tabBar();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        const QString all = log->toPlainText();
        // selectedText() puts a paragraph separator where toPlainText() has a newline, so the two
        // lengths match when everything is selected.
        QCOMPARE(log->textCursor().selectedText().size(), selectsAll ? all.size() : 0);
    }

    // File > Quit ends the program through the real event loop, with the
    // preferences written, although other top-level windows are open: one
    // that would keep the program running by itself (as the help viewer
    // does) and the About window.
    void quitEndsTheProgramWhateverIsOpen()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{QStringLiteral("Tab"), QStringLiteral("0")}});
        window->show();
        window->mCommandMacroButtonText[0] = QStringLiteral("Saved at quit");
        // A plain window with Qt's default quit-on-close attribute; QPointer becomes null should
        // closing delete it.
        QPointer<QWidget> viewer = new QWidget;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("Help"));
        viewer->show();
        QVERIFY(viewer->testAttribute(Qt::WA_QuitOnClose));
        AboutWindow::showWindow();
        QVERIFY(AboutWindow::exists());

        // The trigger is queued so that Quit runs inside exec(), the real event loop.
        QTimer::singleShot(0, window->FileQuit(), &QAction::trigger);
        // Should the program keep running, the test ends the loop itself.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the program fails to end, the watchdog ends the loop with code 2, so the QCOMPARE
        // with 0 fails instead of hanging.
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        watchdog.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window->isVisible());
        // The viewer has either been deleted or hidden.
        QVERIFY(!viewer || !viewer->isVisible());
        QVERIFY(!AboutWindow::exists());
        QVERIFY(readPrefs().contains("\nMacro1Button\nSaved at quit\n"));
    }

    // Tab follows the design's focus order on every page (every control
    // of the page enabled), and comes back to the page tabs.
    void tabOrderFollowsTheDesign_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        QStringList bands;
        // Band and macro controls share an object name each, so they are listed as name[index],
        // matching how the visiting loop names them.
        for (int i = 0; i < 11; ++i)
            bands << QStringLiteral("BandSelected[%1]").arg(i);
        QStringList macros;
        for (int i = 0; i < 15; ++i)
            macros << QStringLiteral("CommandMacroButton[%1]").arg(i);
        QTest::newRow("Port") << 0
                              << QStringList{"SerialPortMenu", "PortCheck", "PortField", "RefreshPortButton",
                                             "TestCommunications"};
        QTest::newRow("Firmware") << 1
                                  << QStringList{"DefaultButton", "Browse", "FolderPath", "GetRevButton",
                                                 "CopyNewFilesButton", "SendZEVButton", "StatusField"};
        QTest::newRow("Operate") << 2
                                 << QStringList{"ClearCurrentFaultButton"} + bands
                                        + QStringList{"OperStby", "OnOff", "CurrentFault", "PAVoltage", "PACurrent",
                                                      "Temperature", "Band", "Power", "SWR"};
        QTest::newRow("Configuration") << 3
                                       << QStringList{"SaveConfig", "RestoreConfig", "DisplayFaultTable",
                                                      "EditBannerButton"};
        QTest::newRow("Command Tester") << 4
                                        << QStringList{"EditMacrosButton", "TesterField"} + macros
                                               + QStringList{"TesterTermField", "ClearButton"};
    }
    void tabOrderFollowsTheDesign()
    {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        window->TabPanel1()->setCurrentIndex(page);
        QWidget *shown = window->TabPanel1()->currentWidget();
        // Every control on the page is enabled so disabled ones cannot drop out of the focus
        // chain.
        for (QWidget *control : shown->findChildren<QWidget *>())
            control->setEnabled(true);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTabBar *tabs = window->TabPanel1()->tabBar();
        tabs->setFocus();
        QTRY_VERIFY(tabs->hasFocus());
        QStringList visited;
        // At most one Tab press more than the list is long; the last must land back on the page
        // tabs, and if focus never returns, visited gains an extra name and the comparison fails.
        for (int step = 0; step <= order.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == tabs)
                break;
            // The index property tells apart controls that share an object name.
            const QVariant index = focus->property("index");
            visited << (index.isValid() ? QStringLiteral("%1[%2]").arg(focus->objectName()).arg(index.toInt())
                                        : focus->objectName());
        }
        QCOMPARE(visited, order);
        QCOMPARE(QApplication::focusWidget(), tabs);
    }

    void designLayout()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        // The content area has the 600 x 540 design size once the window is shown.
        QCOMPARE(window->centralWidget()->size(), QSize(600, 540));
        // Every push button is 25 pixels high once the window is open.
        for (QPushButton *button : window->findChildren<QPushButton *>())
            QCOMPARE(button->height(), 25);
        QCOMPARE(window->BandSelected(2)->text(), QStringLiteral("5"));
        QCOMPARE(window->BandSelected(10)->text(), QStringLiteral("50"));
        QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("---"));
        // At start the fifth group box and the first band control are disabled, while the
        // fault-clear, OperStby and OnOff controls are enabled.
        QVERIFY(!window->GroupBox5()->isEnabled());
        QVERIFY(!window->BandSelected(0)->isEnabled());
        QVERIFY(window->ClearCurrentFaultButton()->isEnabled());
        QVERIFY(window->OperStby()->isEnabled());
        QVERIFY(window->OnOff()->isEnabled());
    }
};

ZEV_TEST_MAIN(TestWindow1)
#include "tst_window1.moc"
