// Help > "ZEV Utility Help..." by its shortcut, Control with "?", pressed as
// a user presses it: the keys go through an X server of the test's own
// (XTEST, by xdotool) and reach the main window through Qt's X11 key
// mapper, which offers a shifted "?" as more than one key combination. One
// row per keyboard layout, each with the keys that give "?" there.
#include "app/window1.h"
#include "foundation/globals.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "help/voruravviewer.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "xvfbserver.h"
#include "zevtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>


class TestHelpShortcut : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (VorUravViewer *viewer : VorUravEngine::openViewers())
            delete viewer;
        ZevTest::discardMainWindow();
    }

    void controlWithQuestionMarkOpensTheHelp_data()
    {
        QTest::addColumn<QString>("layout");
        // The key that gives "?" with Shift, by its unshifted name.
        QTest::addColumn<QString>("key");
        QTest::newRow("us") << "us" << "slash";
        QTest::newRow("gb") << "gb" << "slash";
        QTest::newRow("de") << "de" << "ssharp";
        QTest::newRow("fr") << "fr" << "comma";
    }
    void controlWithQuestionMarkOpensTheHelp()
    {
        QFETCH(QString, layout);
        QFETCH(QString, key);
        QString error;
        QVERIFY2(XvfbServer::runClient(QStringLiteral("setxkbmap"), {layout}, &error), qPrintable(error));

        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        VorUravEngine engine(Globals::appHelpFolder, window->pos());
        VorUravGlobals::setVorUrav(&engine);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The row's keys give "?" on its layout: typed into a field, Shift
        // with the key writes it.
        QLineEdit *field = window->PortField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->clear();
        QVERIFY2(XvfbServer::runClient(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+") + key},
                                       &error),
                 qPrintable(error));
        QTRY_COMPARE(field->text(), QStringLiteral("?"));

        QVERIFY(VorUravEngine::openViewers().isEmpty());
        QVERIFY2(XvfbServer::runClient(QStringLiteral("xdotool"),
                                       {QStringLiteral("key"), QStringLiteral("ctrl+shift+") + key}, &error),
                 qPrintable(error));
        QTRY_COMPARE(VorUravEngine::openViewers().size(), 1);
        VorUravGlobals::setVorUrav(nullptr);
    }
};

// The test's own X server must exist before QApplication, which is made on
// it; everything else is as in every other test.
int main(int argc, char *argv[])
{
    XvfbServer server;
    if (!server.serveThisProcess(XvfbServer::WindowManager::None))
        return 1;
    ZevTest::prepareHermeticEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ScriptedPrompts fallbackPrompts;
    TestHelpShortcut tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_helpshortcut.moc"
