// The main window's menus and its closing: the trace entry and its saved
// state, every entry's text and shortcut, the menus' order, the release
// notes, the default position, a close during a state switch, and File >
// Quit through the real event loop with other windows open.
#include "app/menubar1.h"
#include "app/window1.h"
#include "dialogs/aboutwindow.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "window1fixture.h"
#include "zevtest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using namespace Window1Test;

class TestWindow1Menus : public Window1Test::Fixture
{
    Q_OBJECT
private slots:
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
        Window1 *window = ZevTest::startMainWindow({{QStringLiteral("Verbose"), QStringLiteral("true")}});
        QVERIFY(window->ViewTraceMenu()->isChecked());
        QVERIFY(Globals::m_Verbose);
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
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
        QCOMPARE(menus, (QStringList{"File", "View", "Window", "Help"}));
    }

    void releaseNotes()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        // A folder that does not exist.
        Globals::m_FolderPath = QStringLiteral("/no/such/folder/");
        window->HelpReleaseNotes()->trigger();
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")});
        // An existing folder without the notes: the same message, and where
        // the notes were looked for. Nothing goes to the desktop.
        QTemporaryDir folder;
        Globals::m_FolderPath = folder.path() + QLatin1Char('/');
        window->HelpReleaseNotes()->trigger();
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
            window->close();
            QVERIFY(window->isVisible());
            QVERIFY(!readPrefs().contains("Changed"));
        }
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(readPrefs().contains("\nMacro1Button\nChanged\n"));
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
        QPointer<QWidget> viewer = new QWidget;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("Help"));
        viewer->show();
        QVERIFY(viewer->testAttribute(Qt::WA_QuitOnClose));
        AboutWindow::showWindow();
        QVERIFY(AboutWindow::exists());

        QTimer::singleShot(0, window->FileQuit(), &QAction::trigger);
        // Should the program keep running, the test ends the loop itself.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        watchdog.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window->isVisible());
        QVERIFY(!viewer || !viewer->isVisible());
        QVERIFY(!AboutWindow::exists());
        QVERIFY(readPrefs().contains("\nMacro1Button\nSaved at quit\n"));
    }
};

ZEV_TEST_MAIN(TestWindow1Menus)
#include "tst_window1menus.moc"
