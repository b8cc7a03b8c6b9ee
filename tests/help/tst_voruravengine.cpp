// The help engine: one help window at a time, opened from the Help menu,
// placed where the last one was and always on a screen; the hooks; and no
// help window keeps the program running.
#include "zevtest.h"

#include "app/window1.h"
#include "foundation/globals.h"
#include "help/helparchive.h"
#include "help/helplistbox.h"
#include "help/helppageview.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "help/voruravviewer.h"
#include "helpbook.h"
#include "mainwindowfixture.h"
#include "viewertestkit.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QRect bounds()
{
    return QRect(int(VorUravGlobals::UHelpLeft), int(VorUravGlobals::UHelpTop), int(VorUravGlobals::UHelpWidth),
                 int(VorUravGlobals::UHelpHeight));
}

} // namespace

class TestVorUravEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPrompts> prompts;

private slots:
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanup()
    {
        for (VorUravViewer *v : VorUravEngine::openViewers())
            v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        prompts.reset();
    }

    void settingsAndFirstBounds()
    {
        VorUravEngine engine(ViewerTestKit::helpFolder(), QPoint(30, 50));
        QCOMPARE(bounds(), QRect(110, 130, 800, 400));
        QCOMPARE(engine.HelpTitle, QStringLiteral("ZEV900 Utility Help"));
        QCOMPARE(engine.HomePage, QStringLiteral("ZEV900Utility.html"));
        QCOMPARE(engine.FontName, QStringLiteral("Arial"));
        QCOMPARE(engine.AltFont, QStringLiteral("Helvetica"));
        QCOMPARE(engine.FontSize, 11);
        QVERIFY(engine.UseFullTextSearch && engine.ShowSearchHighlights);
        QVERIFY(!engine.ShowPrintButton && !engine.UseVirtualVolume && !engine.AutoSet);
        QVERIFY(!engine.IconCategory.isNull() && !engine.IconCategoryOpen.isNull() && !engine.IconPage.isNull());
    }

    // The first help window's content lies 80 pixels right of and below the
    // main window's content, as the program makes them: the engine is made
    // before the main window is shown. The offscreen platform draws frames,
    // so a frame corner taken for a content corner would show.
    void firstWindowAt80OfTheMainWindow()
    {
        Window1 *window = ZevTest::startMainWindow({{QStringLiteral("winLEFT"), QStringLiteral("20")},
                                                    {QStringLiteral("winTOP"), QStringLiteral("30")}});
        VorUravEngine engine(Globals::appHelpFolder, window->pos());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->geometry().topLeft() != window->frameGeometry().topLeft());
        // The offscreen screen is 800 x 600: a smaller window keeps the
        // figure clear of its edges.
        VorUravGlobals::UHelpWidth = 400;
        VorUravGlobals::UHelpHeight = 200;
        engine.Run(QString());
        VorUravViewer *viewer = VorUravEngine::openViewers().value(0);
        QVERIFY(viewer);
        QCOMPARE(viewer->geometry().topLeft() - window->geometry().topLeft(), QPoint(80, 80));
        QCOMPARE(viewer->size(), QSize(400, 200));

        // Closed and opened again, it comes back exactly where it was.
        const QRect where = viewer->geometry();
        viewer->close();
        engine.Run(QString());
        QCOMPARE(VorUravEngine::openViewers().value(0)->geometry(), where);
        ZevTest::discardMainWindow();
    }

    // Every request closes the open window; the new one takes its place.
    void oneWindowAtATime()
    {
        VorUravEngine engine(ViewerTestKit::helpFolder(), QPoint(0, 0));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        engine.Run(QString());
        QList<VorUravViewer *> open = VorUravEngine::openViewers();
        QCOMPARE(open.size(), 1);
        QPointer<VorUravViewer> first = open.first();
        QCOMPARE(first->windowTitle(), QStringLiteral("ZEV900 Utility Help"));
        QVERIFY(first->isVisible());
        QTRY_VERIFY(first->HelpView()->toPlainText().contains("ZEV900 Utility Help"));
        QVERIFY(screen.contains(first->geometry()));

        const QRect moved(screen.x() + 20, screen.y() + 30, 500, 300);
        first->setGeometry(moved);
        // Kept as the frame's corner and the content's size.
        const QRect kept(first->pos(), first->size());
        engine.Run(QDir(ViewerTestKit::helpFolder()).filePath("port.htm"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        open = VorUravEngine::openViewers();
        QCOMPARE(open.size(), 1);
        QCOMPARE(bounds(), kept);
        QCOMPARE(open.first()->geometry(), moved);
        QCOMPARE(open.first()->HelpView()->currentFile(), QDir(ViewerTestKit::helpFolder()).filePath("port.htm"));
    }

    void boundsStayOnAScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("far left") << QRect(-5000, 40, 600, 300);
        QTest::newRow("far below") << QRect(10, 90000, 600, 300);
        QTest::newRow("larger than the screen") << QRect(0, 0, 30000, 20000);
        QTest::newRow("no size") << QRect(10, 10, 0, 0);
    }

    void boundsStayOnAScreen()
    {
        QFETCH(QRect, stored);
        VorUravEngine engine(ViewerTestKit::helpFolder(), QPoint(0, 0));
        VorUravGlobals::UHelpLeft = stored.x();
        VorUravGlobals::UHelpTop = stored.y();
        VorUravGlobals::UHelpWidth = stored.width();
        VorUravGlobals::UHelpHeight = stored.height();
        engine.Run(QString());
        VorUravViewer *viewer = VorUravEngine::openViewers().value(0);
        QVERIFY(viewer);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(viewer->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                     .arg(viewer->x())
                                                                     .arg(viewer->y())
                                                                     .arg(viewer->width())
                                                                     .arg(viewer->height())));
        QVERIFY(viewer->width() >= 400 && viewer->height() >= 200);
    }

    // A missing help folder: the reason is shown, no window stays open and
    // the bounds are not touched by the window that never showed.
    void missingHelpFolder()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath(QStringLiteral("Help"));
        VorUravEngine engine(gone, QPoint(0, 0));
        engine.Run(QString());
        engine.Run(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(VorUravEngine::openViewers().isEmpty());
        QCOMPARE(prompts->count("message"), 2);
        QCOMPARE(prompts->shown.last().explanation,
                 QStringLiteral("The \"Help\" folder is missing! This folder must remain in the same directory as the "
                                "application."));
        QCOMPARE(bounds(), QRect(80, 80, 800, 400));
    }

    void hooks()
    {
        QVERIFY(VorUravGlobals::UHViewerStatus(true));
        QVERIFY(!VorUravGlobals::UHViewerStatus(false));
        VorUravGlobals::UHPrint();
        VorUravGlobals::UHClosed();
        VorUravEngine engine(ViewerTestKit::helpFolder(), QPoint(0, 0));
        engine.RunScript(QStringLiteral("rm -rf \"/\""));
        QVERIFY(prompts->shown.isEmpty());
        VorUravGlobals::UHError(QString());
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown.at(1).text, QStringLiteral("The Help System encounted a problem."));
        QCOMPARE(prompts->shown.at(1).explanation, QString());
    }

    // The help taken from an archive: unpacked into a private folder that
    // becomes the help folder, the windows on the old folder closed, every
    // failure shown, the folder removed with the engine.
    void helpFromAnArchive()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book"));
        HelpBook::write(book);
        const QString archive = dir.filePath(QStringLiteral("VorUravGuide.vv"));
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), book,
                                          QStringLiteral(".")});
        QVERIFY(tar.waitForFinished(30000));
        QCOMPARE(tar.exitCode(), 0);

        QString unpacked;
        {
            VorUravEngine engine(ViewerTestKit::helpFolder(), QPoint(0, 0));
            QCOMPARE(engine.HelpFolder, ViewerTestKit::helpFolder());
            engine.Run(QString());
            QPointer<VorUravViewer> before = VorUravEngine::openViewers().value(0);
            QVERIFY(before);

            engine.VVInitialize(archive);
            QVERIFY(VorUravEngine::openViewers().isEmpty());
            QVERIFY(prompts->shown.isEmpty());
            unpacked = engine.HelpFolder;
            QVERIFY(unpacked.startsWith(QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/ZEVHelp-")));
            for (const char *name : {"uhtoc.xml", "uhindex.xml", "sub/it's here.htm", "two words.htm"}) {
                QFile copy(QDir(unpacked).filePath(QString::fromUtf8(name)));
                QFile original(QDir(book).filePath(QString::fromUtf8(name)));
                QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
                QCOMPARE(copy.readAll(), original.readAll());
            }
            QCOMPARE(QFileInfo(unpacked).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());

            engine.HomePage = QStringLiteral("home.htm");
            engine.Run(QString());
            VorUravViewer *viewer = VorUravEngine::openViewers().value(0);
            QVERIFY(viewer);
            QCOMPARE(ViewerTestKit::rowTitles(viewer->HelpList()),
                     (QStringList{"Welcome", "Getting Started", "Reference", "Tail"}));
            QCOMPARE(viewer->HelpView()->currentFile(), QDir(unpacked).filePath(QStringLiteral("home.htm")));

            // No archive: the new folder stays empty and says so; the help
            // cannot open from it. The earlier folder is gone.
            engine.VVInitialize(dir.filePath(QStringLiteral("missing.vv")));
            QVERIFY(!QFileInfo::exists(unpacked));
            QCOMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
            QCOMPARE(prompts->shown.last().explanation, QString(HelpArchive::kFolderNotCreated));
            unpacked = engine.HelpFolder;
            QVERIFY(QFileInfo(unpacked).isDir());
            QVERIFY(QDir(unpacked).isEmpty());
            engine.Run(QString());
            QVERIFY(VorUravEngine::openViewers().isEmpty());
            QCOMPARE(prompts->count("message"), 3);
        }
        QVERIFY(!QFileInfo::exists(unpacked));
    }

    // The Help menu opens the viewer on the menu's page through the engine;
    // File > Quit then ends the program with the viewer open.
    void quittingWithAHelpWindowOpen()
    {
        Window1 *window = ZevTest::startMainWindow();
        QVERIFY(window);
        window->show();
        VorUravEngine engine(Globals::appHelpFolder, window->pos());
        VorUravGlobals::setVorUrav(&engine);
        window->HelpZEVUtilHelp()->trigger();
        QPointer<VorUravViewer> viewer = VorUravEngine::openViewers().value(0);
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->HelpView()->toPlainText().contains("Using the ZEV Utility"));
        QCOMPARE(QFileInfo(viewer->HelpView()->currentFile()).fileName(), QStringLiteral("ZEVUtility.htm"));

        QTimer::singleShot(0, window, [window] { window->FileQuit()->trigger(); });
        // Should the program keep running, this ends the loop with a code
        // the test refuses.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        const int rc = QCoreApplication::exec();
        VorUravGlobals::setVorUrav(nullptr);
        QCOMPARE(rc, 0);
        QVERIFY(viewer.isNull());
    }
};

ZEV_TEST_MAIN(TestVorUravEngine)
#include "tst_voruravengine.moc"
