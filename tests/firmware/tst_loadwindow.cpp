/*
 * Drives LoadWindow against the zevsim simulator process, with a main window opened on the
 * simulator's port and a firmware file in a temporary folder. Each load test starts through
 * startWithFirmware, then gives ScriptedPrompts a modal action that gets the window when it is
 * shown. The action built by watching copies the log into a Watch on every change and, when asked,
 * presses Close once the load is over. runLoad returns only when the window is done, so the slots
 * then compare the Watch, the main window's fields, the simulator's image and the bytes it
 * received. The remaining slots check the window's fixed design and its log's key and context-menu
 * editing without running a load.
 */
#include "firmware/loadwindow.h"
#include "firmware/versionedfilename.h"

#include "app/window1.h"
#include "firmwarefiles.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "loaderrig.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// What a test saw of the load window while it was open.
struct Watch
{
    QString logText;            // the window's log as it last was
    QStringList closeAttempts;  // what tried to close it during the load
    bool stayedOpen = true;     // every attempt left it open and loading
    // Set together with the two bar values by the poll in watching once the load is over and Close
    // is enabled; the -1 defaults show the poll never got there.
    bool closeEnabledAtEnd = false;
    int barValue = -1;
    int barMaximum = -1;
};

} // namespace

class TestLoadWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets its own folder and simulator process.
        m_dir = std::make_unique<QTemporaryDir>();
        m_sim = std::make_unique<SimulatorProcess>();
    }
    void cleanup()
    {
        // The main window, whose serial port is open on the simulator, goes before the simulator,
        // and the static file name is cleared so no test inherits another's.
        ZevTest::discardMainWindow();
        VersionedFilename::m_mstrPath.clear();
        m_sim.reset();
        m_dir.reset();
    }

    void design()
    {
        // instance() hands back the same window until it is deleted, after which exists() is
        // false.
        QPointer<LoadWindow> window = LoadWindow::instance();
        QCOMPARE(LoadWindow::instance(), window.data());
        QCOMPARE(window->windowTitle(), QStringLiteral("Loading ZEV Firmware"));
        QCOMPARE(window->size(), QSize(500, 317));
        QVERIFY(window->isModal());
        QCOMPARE(window->CloseIt()->text(), QStringLiteral("Close"));
        QVERIFY(window->CloseIt()->isEnabled());
        QVERIFY(!window->CloseIt()->isDefault() && !window->CloseIt()->autoDefault());
        QCOMPARE(window->ProgressBar1()->value(), 0);
        QCOMPARE(window->ProgressBar1()->maximum(), 100);
        QVERIFY(window->ActivityLog()->isReadOnly());
        QVERIFY(window->ActivityLog()->toPlainText().isEmpty());
        // Timer1 is a 25 ms single shot that isn't running while the window is only created.
        QCOMPARE(window->Timer1()->interval(), 25);
        QVERIFY(window->Timer1()->isSingleShot());
        QVERIFY(!window->Timer1()->isActive());
        QCOMPARE(window->ActivityLog()->parentWidget(), window->GroupBox1());
        // The log sits inside GroupBox1 at 20, 23 of the window.
        QCOMPARE(window->ActivityLog()->mapTo(window.data(), QPoint(0, 0)), QPoint(20, 23));
        delete window.data();
        QVERIFY(!LoadWindow::exists());
    }

    // A good file into the boot loader: the window runs the load, closes
    // itself, and the device holds the file with the version it promised.
    void successClosesTheWindow()
    {
        // Device in its boot loader reporting 01.35, Available label also 01.35; data is the
        // firmware bytes written to the file, kept for the image check.
        const QByteArray data = startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot"),
                                                   QStringLiteral("--version"), QStringLiteral("01.35")},
                                                  QStringLiteral("01.35"));
        ScriptedPrompts prompts;
        Watch watch;
        // Without closeWhenDone nothing presses Close, so the window must close itself.
        prompts.modalActions.append(watching(&watch));

        QVERIFY(LoadWindow::runLoad());

        // The window may be gone or only hidden.
        QVERIFY(!LoadWindow::exists() || !LoadWindow::instance()->isVisible());
        QVERIFY(!Globals::m_loadingfirmware);
        QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
        QVERIFY(watch.logText.startsWith(QStringLiteral("Quorvane ZEV Utility for Linux Version ")
                                         + QCoreApplication::applicationVersion() + QLatin1Char('\n')));
        QVERIFY(watch.logText.endsWith(QLatin1String("ZEV firmware load is complete\n")));
        const QString activity = Window1::instance()->StatusField()->toPlainText();
        // The main window's status field gets the same line with an HH:MM:SS stamp, which the load
        // window's log goes without.
        QVERIFY(activity.contains(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d ZEV firmware load is complete\n"))));
        QCOMPARE(Window1::instance()->MCUinstalledText()->text(), QStringLiteral("01.35"));
        // The simulator's memory must match what LoaderRig builds from the data and the checksum
        // word FirmwareFiles expects for it.
        QCOMPARE(m_sim->image(), LoaderRig::expectedImage(data, FirmwareFiles::expectedChecksumWord(data)));
    }

    // The version the device reports after "P;" decides the outcome.
    void versionAfterRestart_data()
    {
        QTest::addColumn<QString>("deviceVersion");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("the file's version") << QStringLiteral("01.35") << true;
        QTest::newRow("another version") << QStringLiteral("01.34") << false;
    }
    void versionAfterRestart()
    {
        QFETCH(QString, deviceVersion);
        QFETCH(bool, loaded);
        startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                           deviceVersion},
                          QStringLiteral("01.35"));
        // With the trace on the window stays open after a success too.
        Globals::m_Verbose = true;
        ScriptedPrompts prompts;
        Watch watch;
        // closeWhenDone presses Close for the test, since the window stays open here.
        prompts.modalActions.append(watching(&watch, true));

        QCOMPARE(LoadWindow::runLoad(), loaded);

        QVERIFY(watch.logText.contains(QStringLiteral("Loaded ZEV firmware version 01.35\nZEV responded with version ")
                                       + deviceVersion + QLatin1Char('\n')));
        // The failure lines appear only when the device reports another version.
        QCOMPARE(watch.logText.contains(QLatin1String("ZEV verification failed. Reload ZEV firmware.\n")), !loaded);
        QCOMPARE(watch.logText.contains(QLatin1String("\nZEV firmware load failed\n")), !loaded);
        QVERIFY(watch.logText.endsWith(QLatin1String("Click \"Close\" to close this window\n")));
        QVERIFY(watch.closeEnabledAtEnd);
        QCOMPARE(watch.barMaximum, 100);
        QCOMPARE(watch.barValue, 100);
        // The installed label shows what the device reported, even when it differs from the file's
        // version.
        QCOMPARE(Window1::instance()->MCUinstalledText()->text(), deviceVersion);
        QVERIFY(!Globals::m_loadingfirmware);
    }

    // A broken file: nothing reaches the device, the window stays open for
    // reading, and without the trace there is no "Click" line.
    void failedLoadStaysOpen()
    {
        startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot")}, QStringLiteral("01.34"));
        // Cutting 13 characters off the end removes the end record, so verification stops with End
        // File record was not found.
        QVERIFY(FirmwareFiles::writeFile(m_dir->filePath(VersionedFilename::m_mstrPath),
                                         m_hex.left(m_hex.size() - 13)));
        // Bytes the simulator had received so far; the failed check must add none.
        const QByteArray heardBefore = m_sim->received();
        ScriptedPrompts prompts;
        Watch watch;
        prompts.modalActions.append(watching(&watch, true));

        QVERIFY(!LoadWindow::runLoad());

        QVERIFY(watch.logText.endsWith(QLatin1String("End File record was not found\n"
                                                     "Verification of ZEV firmware file \"ZEV900FP0134.hex\" failed\n"
                                                     "ZEV programming failed.\n\n"
                                                     "Power cycle ZEV and re-try the firmware load.\n"
                                                     "ZEV firmware load failed\n")));
        QVERIFY(watch.closeEnabledAtEnd);
        // The bar reaches 100 even on a failed load.
        QCOMPARE(watch.barValue, 100);
        QCOMPARE(m_sim->received(), heardBefore);
        QVERIFY(!Globals::m_loadingfirmware);
    }

    // While the load runs inside the window, nothing closes it.
    void refusesToCloseDuringTheLoad()
    {
        startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                           QStringLiteral("01.35")},
                          QStringLiteral("01.35"));
        ScriptedPrompts prompts;
        Watch watch;
        prompts.modalActions.append([this, &watch](QDialog *dialog) {
            auto *window = qobject_cast<LoadWindow *>(dialog);
            // A 5 ms timer, parented to the window so it dies with it, makes the attempts only
            // while isLoading() holds.
            auto *timer = new QTimer(window);
            QObject::connect(timer, &QTimer::timeout, window, [window, &watch] {
                if (!window->isLoading())
                    return;
                // Every way out, all at one event-loop turn of the load (a
                // slow machine may give the load only a few of them): the
                // close box, Escape, the dialog's own reject, a plain close.
                window->windowHandle()->close();
                watch.closeAttempts.append(QStringLiteral("close box"));
                QTest::keyClick(window, Qt::Key_Escape);
                watch.closeAttempts.append(QStringLiteral("Escape"));
                window->reject();
                watch.closeAttempts.append(QStringLiteral("reject"));
                window->close();
                watch.closeAttempts.append(QStringLiteral("close"));
                // Any attempt that hid the window or cleared the loading flag marks the test
                // failed.
                if (!window->isVisible() || !Globals::m_loadingfirmware)
                    watch.stayedOpen = false;
            });
            timer->start(5);
            // Then the usual watch; on success the window must still close itself.
            watching(&watch)(dialog);
        });

        QVERIFY(LoadWindow::runLoad());

        // Four attempts or more means at least one tick ran during the load.
        QVERIFY2(watch.closeAttempts.size() >= 4, qPrintable(watch.closeAttempts.join(QLatin1Char(','))));
        QVERIFY(watch.stayedOpen);
        QVERIFY(watch.logText.endsWith(QLatin1String("ZEV firmware load is complete\n")));
        QVERIFY(!Globals::m_loadingfirmware);
    }

    // A close asked for while the outcome is being logged (log lines let
    // timers run) waits: the window shows the outcome, then closes.
    void closeAsTheEndIsLoggedWaits()
    {
        // Same broken file as in failedLoadStaysOpen, with no trace, so the last line is the
        // failure line and no Click line follows.
        startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot")}, QStringLiteral("01.34"));
        QVERIFY(FirmwareFiles::writeFile(m_dir->filePath(VersionedFilename::m_mstrPath),
                                         m_hex.left(m_hex.size() - 13)));
        ScriptedPrompts prompts;
        Watch watch;
        bool asked = false;
        prompts.modalActions.append([this, &watch, &asked](QDialog *dialog) {
            auto *window = qobject_cast<LoadWindow *>(dialog);
            QPlainTextEdit *log = window->ActivityLog();
            // When the failure line lands, a close is queued with a zero timer, which the
            // following log lines let run while the end is still being logged.
            QObject::connect(log, &QPlainTextEdit::textChanged, window, [window, log, &asked] {
                if (asked || !log->toPlainText().endsWith(QLatin1String("\nZEV firmware load failed\n")))
                    return;
                asked = true;
                QTimer::singleShot(0, window, [window] { window->close(); });
            });
            // The poll lives in the window, so closeEnabledAtEnd set shows the window was still
            // there, finished and closable, after the close was asked for.
            watching(&watch, true)(dialog);
        });

        QVERIFY(!LoadWindow::runLoad());

        QVERIFY(asked);
        QVERIFY(watch.closeEnabledAtEnd);
        QCOMPARE(watch.barValue, 100);
        QVERIFY(watch.logText.endsWith(QLatin1String("ZEV firmware load failed\n")));
        QVERIFY(!Globals::m_loadingfirmware);
        // The window is deleted some time after closing, so exists() turns false only later.
        QTRY_VERIFY(!LoadWindow::exists());
    }

    // A new load after a closed one starts with a fresh window; a window
    // closed before its timer fired starts no load at all.
    void freshWindowEachTime()
    {
        startWithFirmware({QStringLiteral("--state"), QStringLiteral("boot")}, QStringLiteral("01.34"));
        const QByteArray heardBefore = m_sim->received();
        ScriptedPrompts prompts;
        QPointer<LoadWindow> first;
        QString firstLog;
        // The first window is closed from its modal action before its 25 ms Timer1 fires, so no
        // load runs; the extra line shows the window's log takes SetStatusText output while it is
        // open.
        prompts.modalActions.append([&first, &firstLog](QDialog *dialog) {
            first = qobject_cast<LoadWindow *>(dialog);
            Globals::SetStatusText(QStringLiteral("an extra line"), false);
            firstLog = first->ActivityLog()->toPlainText();
            QVERIFY(Globals::m_loadingfirmware);
            QVERIFY(first->Timer1()->isActive());
            first->close();
        });
        QVERIFY(!LoadWindow::runLoad());
        QCOMPARE(firstLog, QStringLiteral("Quorvane ZEV Utility for Linux Version ")
                               + QCoreApplication::applicationVersion() + QStringLiteral("\nan extra line\n"));
        QVERIFY(!Globals::m_loadingfirmware);

        QString secondLog;
        int barValue = -1;
        int barMaximum = -1;
        bool closeEnabled = false;
        prompts.modalActions.append([&](QDialog *dialog) {
            auto *window = qobject_cast<LoadWindow *>(dialog);
            // A new window, unless the first one is already deleted and its address reused.
            QVERIFY(window != first.data() || first.isNull());
            secondLog = window->ActivityLog()->toPlainText();
            barValue = window->ProgressBar1()->value();
            barMaximum = window->ProgressBar1()->maximum();
            closeEnabled = window->CloseIt()->isEnabled();
            window->reject();
        });
        QVERIFY(!LoadWindow::runLoad());
        QCOMPARE(secondLog, QStringLiteral("Quorvane ZEV Utility for Linux Version ")
                                + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        QCOMPARE(barValue, 0);
        QCOMPARE(barMaximum, 100);
        QVERIFY(closeEnabled);
        // The first window is deleted later, not at its close.
        QTRY_VERIFY(first.isNull());
        // Neither run sent the simulator anything.
        QCOMPARE(m_sim->received(), heardBefore);
    }

    void logKeys()
    {
        QPointer<LoadWindow> window = LoadWindow::instance();
        QPlainTextEdit *log = window->ActivityLog();
        log->setPlainText(QStringLiteral("first line\nsecond line\n"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        // Nothing selected: the handler leaves the keys alone.
        window->ActivityLog_KeyDown(QStringLiteral("c"));
        window->ActivityLog_KeyDown(QStringLiteral("x"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(log->toPlainText(), QStringLiteral("first line\nsecond line\n"));

        selectFirstWord(log);
        window->ActivityLog_KeyDown(QStringLiteral("C"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
        window->ActivityLog_KeyDown(QStringLiteral("x"));
        QCOMPARE(log->toPlainText(), QStringLiteral(" line\nsecond line\n"));
        // A small selection first, so a must widen it to the whole text.
        select(log, 1, 4);
        window->ActivityLog_KeyDown(QStringLiteral("a"));
        QCOMPARE(log->textCursor().selectedText().size(), log->toPlainText().size());
        delete window.data();
    }

    void logContextMenu_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::newRow("Copy") << QStringLiteral("Copy") << QStringLiteral("first")
                              << QStringLiteral("first line\nsecond line");
        QTest::newRow("Cut") << QStringLiteral("Cut") << QStringLiteral("first") << QStringLiteral(" line\nsecond line");
        // Delete removes the selection but leaves the clipboard as it was.
        QTest::newRow("Delete") << QStringLiteral("Delete") << QStringLiteral("before")
                                << QStringLiteral(" line\nsecond line");
    }
    void logContextMenu()
    {
        QFETCH(QString, entry);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QPointer<LoadWindow> window = LoadWindow::instance();
        QPlainTextEdit *log = window->ActivityLog();
        log->setPlainText(QStringLiteral("first line\nsecond line"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        // Without a selection all three entries are there and disabled.
        window->ActivityLog_MouseDown(QPoint(5, 5));
        // The menu is found as a child of the log by its object name.
        QMenu *menu = log->findChild<QMenu *>(QStringLiteral("ActivityLogMenu"));
        QVERIFY(menu);
        QStringList names;
        for (QAction *action : menu->actions()) {
            names.append(action->text());
            QVERIFY(!action->isEnabled());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Copy"), QStringLiteral("Cut"), QStringLiteral("Delete")}));
        menu->close();
        // QTRY because the closed menu leaves the log's children only later.
        QTRY_VERIFY(!log->findChild<QMenu *>(QStringLiteral("ActivityLogMenu")));

        selectFirstWord(log);
        window->ActivityLog_MouseDown(QPoint(5, 5));
        menu = log->findChild<QMenu *>(QStringLiteral("ActivityLogMenu"));
        QVERIFY(menu);
        // With a selection every entry is enabled, but only the row's entry is triggered.
        for (QAction *action : menu->actions()) {
            QVERIFY(action->isEnabled());
            if (action->text() == entry)
                action->trigger();
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(log->toPlainText(), text);
        menu->close();
        delete window.data();
    }

private:
    // Starts the simulator with arguments and a main window on its port,
    // and writes firmware whose version the "Available" label shows.
    QByteArray startWithFirmware(const QStringList &arguments, const QString &available)
    {
        // A simulator that fails to start ends the whole run.
        if (!m_sim->start(arguments))
            qFatal("zevsim: %s", qPrintable(m_sim->errorString()));
        Window1 *window = ZevTest::startMainWindow(
            {{QStringLiteral("PortCheck"), QStringLiteral("true")}, {QStringLiteral("PortField"), m_sim->devicePath()}});
        if (!window->Serial1()->isOpen())
            qFatal("the main window did not open the simulator's port");
        // The status is BootLoader only when the arguments name the boot state.
        Globals::m_FirmwareStatus = arguments.contains(QStringLiteral("boot")) ? QStringLiteral("BootLoader")
                                                                               : QStringLiteral("Main");
        Globals::m_dwBaudRate = 38400;
        // The trailing slash lets the loader join the folder with a bare file name.
        Globals::m_FolderPath = m_dir->path() + QLatin1Char('/');
        window->MCUavailableText()->setText(available);
        // 512 bytes of firmware data written as Intel Hex at 0x800; m_hex keeps the text so tests
        // can write cut copies.
        const QByteArray data = FirmwareFiles::firmwareData(512, 0, 4);
        m_hex = FirmwareFiles::hexText({{0x800, data}});
        // The file name is the same in every test; versionAfterRestart logs version 01.35 with
        // this name, so the version reported for the load follows the Available label.
        VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
        FirmwareFiles::writeFile(m_dir->filePath(VersionedFilename::m_mstrPath), m_hex);
        return data;
    }

    // A modal action that lets the window run and keeps what it shows;
    // with closeWhenDone it presses "Close" once the load has finished.
    std::function<void(QDialog *)> watching(Watch *watch, bool closeWhenDone = false)
    {
        // The Watch is reached through a pointer, so it must outlive the window.
        return [watch, closeWhenDone](QDialog *dialog) {
            auto *window = qobject_cast<LoadWindow *>(dialog);
            QVERIFY(window);
            QPlainTextEdit *log = window->ActivityLog();
            watch->logText = log->toPlainText();
            QObject::connect(log, &QPlainTextEdit::textChanged, window,
                             [watch, log] { watch->logText = log->toPlainText(); });
            if (!closeWhenDone)
                return;
            // The poll is the window's child and stops with the window's deletion.
            auto *poll = new QTimer(window);
            QObject::connect(poll, &QTimer::timeout, window, [watch, window, poll] {
                // Waits until the load is over, Close is enabled and Timer1 is idle, so a window
                // whose load hasn't begun is never closed.
                if (window->isLoading() || !window->CloseIt()->isEnabled() || window->Timer1()->isActive())
                    return;
                poll->stop();
                watch->closeEnabledAtEnd = true;
                watch->barValue = window->ProgressBar1()->value();
                watch->barMaximum = window->ProgressBar1()->maximum();
                QTest::mouseClick(window->CloseIt(), Qt::LeftButton);
            });
            poll->start(20);
        };
    }

    static void select(QPlainTextEdit *log, int from, int to)
    {
        // from is the anchor and to the cursor position, both character offsets into the document.
        QTextCursor cursor(log->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        log->setTextCursor(cursor);
    }

    // Offsets 0 to 5 select the word first.
    static void selectFirstWord(QPlainTextEdit *log) { select(log, 0, 5); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimulatorProcess> m_sim;
    // The Intel Hex text of the last startWithFirmware, kept for writing cut copies.
    QByteArray m_hex;
};

ZEV_TEST_MAIN(TestLoadWindow)
#include "tst_loadwindow.moc"
