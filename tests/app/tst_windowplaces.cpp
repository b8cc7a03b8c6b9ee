// Where windows stand under a real window manager. The offscreen platform
// the other tests use knows every frame at once; a window manager frames a
// window only after it is shown, and a place given meanwhile by the wrong
// corner shows only here. An X server and openbox of the test's own, the
// windows moved by dragging their title bars as a user does, and every
// place read back from the X server, not from what Qt believes:
// - the first help window's content opens 80 pixels right of and below the
//   main window's content, and every later one exactly where the last was
//   left, however often it is closed and opened again;
// - the main window opens again, after each restart, exactly where it was
//   left.
#include "app/app.h"
#include "app/window1.h"
#include "help/voruravengine.h"
#include "help/voruravviewer.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "xvfbserver.h"
#include "zevtest.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>


namespace {

// A window as the X server has it: its content's rectangle on the screen,
// and how far its content lies inside the window manager's frame (nothing
// until the window is framed).
struct ScreenPlace
{
    QRect content;
    QPoint inFrame;
};

ScreenPlace screenPlace(const QWidget *window)
{
    QString output;
    QString error;
    if (!XvfbServer::runClient(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())},
                               &error, &output)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    const auto number = [&output](const char *label) {
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QLatin1String(label)),
                                      QRegularExpression::MultilineOption);
        return line.match(output).captured(1).toInt();
    };
    return {QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")),
            QPoint(number("Relative upper-left X"), number("Relative upper-left Y"))};
}

QRect contentOf(const QWidget *window)
{
    return screenPlace(window).content;
}

bool isFramed(const QWidget *window)
{
    return screenPlace(window).inFrame.y() > 0;
}

bool runXdotool(const QStringList &arguments, QString *error)
{
    return XvfbServer::runClient(QStringLiteral("xdotool"), arguments, error);
}

QStringList pointerTo(QPoint at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

// Presses the mouse on the window's title bar, drags it by offset and lets
// go, as a user moves a window. The window manager follows only the
// motions it sees after it has taken the press, so each step waits for the
// window to follow before the next.
bool dragByTitleBar(const QWidget *window, QPoint offset, QString *error)
{
    const ScreenPlace place = screenPlace(window);
    const QPoint start = place.content.topLeft();
    // Halfway up the title bar, clear of the buttons at both of its ends.
    const QPoint grip = start + QPoint(place.content.width() / 3, -place.inFrame.y() / 2);
    if (!runXdotool(pointerTo(grip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}, error))
        return false;
    const auto follows = [&](QPoint by) {
        QDeadlineTimer deadline(5000);
        // Moved by one pixel more or less on every try, as a motion to
        // where the pointer is already is no motion.
        for (int attempt = 0; !deadline.hasExpired(); ++attempt) {
            const QPoint step = by + QPoint(attempt % 2, 0);
            if (!runXdotool(pointerTo(grip + step), error))
                return false;
            QDeadlineTimer settle(200);
            while (!settle.hasExpired()) {
                if (contentOf(window).topLeft() == start + step)
                    return attempt % 2 == 0 || runXdotool(pointerTo(grip + by), error);
                QTest::qWait(10);
            }
        }
        *error = QStringLiteral("the window did not follow the pointer");
        return false;
    };
    const bool dragged = follows(QPoint(4, 4)) && follows(offset);
    QString released;
    if (!runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, &released) && dragged) {
        *error = released;
        return false;
    }
    return dragged;
}

bool pressKeys(const QString &keys, QString *error)
{
    return XvfbServer::runClient(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, error);
}

// How far each drag moves a window: different each time, in every
// direction, and never off the screen from where the windows start.
const QList<QPoint> kDrags{{37, 23}, {-41, 58}, {66, -29}, {-18, -47}, {52, 31}};

} // namespace

class TestWindowPlaces : public QObject
{
    Q_OBJECT

    QPointer<Window1> window;

    // The main window as a user finds it at start: shown, framed and
    // active.
    void showMainWindow()
    {
        window = Window1::instance();
        QCOMPARE(window->startupResult(), Window1::StartupResult::Running);
        window->show();
        QTRY_VERIFY(isFramed(window));
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
    }

private slots:
    // The program's own start: the preferences place the main window, the
    // application object makes the main window and then the help engine,
    // which takes the main window's place as it is then, and the main
    // window is shown.
    void initTestCase()
    {
        QDir().mkpath(QFileInfo(ZevTest::prefsFilePath()).path());
        QFile prefs(ZevTest::prefsFilePath());
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write("First\n1\nwinLEFT\n200\nwinTOP\n150\n");
        prefs.close();
        static_cast<App *>(QCoreApplication::instance())->Event_Open();
        showMainWindow();
    }

    void cleanupTestCase()
    {
        for (VorUravViewer *viewer : VorUravEngine::openViewers())
            delete viewer;
        ZevTest::discardMainWindow();
    }

    void helpWindowOpensWhereItWasLeft()
    {
        QVERIFY(window);
        QString error;
        QRect expected(contentOf(window).topLeft() + QPoint(80, 80), QSize(800, 400));
        for (int opening = 0; opening <= kDrags.size(); ++opening) {
            window->HelpZEVUtilHelp()->trigger();
            QTRY_COMPARE(VorUravEngine::openViewers().size(), 1);
            const QPointer<VorUravViewer> viewer = VorUravEngine::openViewers().first();
            QTRY_VERIFY(isFramed(viewer));
            QTRY_COMPARE(contentOf(viewer), expected);
            if (opening == kDrags.size())
                break;

            QVERIFY2(dragByTitleBar(viewer, kDrags.at(opening), &error), qPrintable(error));
            expected.translate(kDrags.at(opening));
            QTRY_COMPARE(contentOf(viewer), expected);
            // Closed by its key, which reaches the window after every
            // event of the drag, as a user's key would.
            QTRY_VERIFY(viewer->isActiveWindow());
            QVERIFY2(pressKeys(QStringLiteral("ctrl+w"), &error), qPrintable(error));
            QTRY_VERIFY(VorUravEngine::openViewers().isEmpty());
        }
    }

    void mainWindowOpensWhereItWasLeft()
    {
        QString error;
        for (const QPoint &drag : kDrags) {
            QVERIFY(window);
            const QRect expected = contentOf(window).translated(drag);
            QVERIFY2(dragByTitleBar(window, drag, &error), qPrintable(error));
            QTRY_COMPARE(contentOf(window), expected);
            QTRY_VERIFY(window->isActiveWindow());
            // File > Quit by its key: the window closes and saves its place.
            QVERIFY2(pressKeys(QStringLiteral("ctrl+q"), &error), qPrintable(error));
            QTRY_VERIFY(!window->isVisible());

            // Started again as the program starts, on the preferences just
            // written.
            ZevTest::restartMainWindow();
            showMainWindow();
            QTRY_COMPARE(contentOf(window), expected);
        }
    }
};

// The test's own X server and window manager must exist before the
// application object, which is made on them; the application object is the
// program's own, so that the help engine is made as the program makes it.
int main(int argc, char *argv[])
{
    // First, so that the window manager too runs with the test's own home.
    ZevTest::prepareHermeticEnvironment();
    XvfbServer server;
    if (!server.serveThisProcess(XvfbServer::WindowManager::Openbox))
        return 1;
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ScriptedPrompts fallbackPrompts;
    TestWindowPlaces tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_windowplaces.moc"
