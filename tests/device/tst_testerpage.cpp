// The "Command Tester" page of the main window against the simulated
// amplifier: typed commands, macros, received bytes, the bound, the
// terminal's keys and menu, and a macro that outlives a restart.
#include "app/window1.h"
#include "device/commandtester.h"
#include "device/devicelink.h"
#include "dialogs/commandmacrowin.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

namespace {

QString terminalText(Window1 *w)
{
    return w->TesterTermField()->toPlainText();
}

QColor colourAt(QTextEdit *edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat().foreground().color();
}

} // namespace

class TestTesterPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<ScriptedPrompts> prompts;
    Window1 *w = nullptr;
    // How much the device had received when the page was opened: start-up
    // talks to it first.
    int receivedBefore = 0;

    // Most cases share one simulator and main window, emptied between
    // cases; a case that needs another device starts its own.
    bool shared = false;

    // The page on the shared simulator, as after a fresh start.
    void openPage()
    {
        if (!shared) {
            ZevTest::discardMainWindow();
            sim = std::make_unique<SimulatorProcess>();
            QVERIFY2(sim->start(), qPrintable(sim->errorString()));
            startWindow();
            shared = true;
        }
        QVERIFY(sim->control(QStringLiteral("set band=5,fault=0,operate=0")));
        w->TabPanel1()->setCurrentIndex(0);
        w->TesterTermField()->clear();
        w->TesterField()->clear();
        for (int i = 0; i < 15; ++i)
            w->mCommandMacroCommandText[i].clear();
        showPage();
    }

    // The page on a simulator of its own, started with arguments.
    void openPageOn(const QStringList &arguments)
    {
        ZevTest::discardMainWindow();
        shared = false;
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(arguments), qPrintable(sim->errorString()));
        startWindow();
        showPage();
    }

    void startWindow()
    {
        w = ZevTest::startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                      {QStringLiteral("PortField"), sim->devicePath()}});
        QVERIFY(w->Serial1()->isOpen());
    }

    void showPage()
    {
        w->TabPanel1()->setCurrentIndex(4);
        QCOMPARE(Globals::m_TabPanel, 4);
        receivedBefore = sim->received().size();
    }

    // What the device received since the page was opened.
    QByteArray received() const
    {
        return sim->received().mid(receivedBefore);
    }

    void type(const QString &text, int key)
    {
        QTest::keyClicks(w->TesterField(), text);
        QTest::keyClick(w->TesterField(), Qt::Key(key));
    }

    // A pasted line may hold several commands; only the key ending it sends.
    void paste(const QString &text, int key)
    {
        w->TesterField()->insert(text);
        QTest::keyClick(w->TesterField(), Qt::Key(key));
    }

private slots:
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        if (!shared || QTest::currentTestFailed()) {
            ZevTest::discardMainWindow();
            DeviceLink::reset();
            shared = false;
            w = nullptr;
            sim.reset();
        }
        prompts.reset();
    }
    void cleanupTestCase()
    {
        ZevTest::discardMainWindow();
        sim.reset();
    }

    void typedCommand_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("shown");
        // The echo shows exactly the bytes sent; the first one starts the
        // terminal, with no empty line above it.
        QTest::newRow("semicolon") << false << "^OS" << int(Qt::Key_Semicolon) << QByteArray("^OS;") << "^OS;^OS0;";
        QTest::newRow("return") << false << "^BN" << int(Qt::Key_Return) << QByteArray("^BN;") << "^BN;^BN05;";
        QTest::newRow("enter") << false << "^TM" << int(Qt::Key_Enter) << QByteArray("^TM;") << "^TM;^TM030;";
        QTest::newRow("several commands in one line") << true << "^OS1;^OS;^VI" << int(Qt::Key_Return)
                                                     << QByteArray("^OS1;^OS;^VI;") << "^OS1;^OS;^VI;^OS1;^VI538 000;";
        QTest::newRow("blanks around") << false << " ^FL " << int(Qt::Key_Return) << QByteArray("^FL;") << "^FL;^FL00;";
        QTest::newRow("blank before semicolon") << false << " ^BN " << int(Qt::Key_Semicolon) << QByteArray("^BN ;")
                                                << "^BN ;?;";
    }
    void typedCommand()
    {
        QFETCH(bool, pasted);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QByteArray, sent);
        QFETCH(QString, shown);
        openPage();

        if (pasted)
            paste(typed, key);
        else
            type(typed, key);
        QCOMPARE(w->TesterField()->text(), QString());
        QTRY_COMPARE(terminalText(w), shown);
        QCOMPARE(received(), sent);
        // The echo is green, the reply black.
        QCOMPARE(colourAt(w->TesterTermField(), 0), CommandTester::echoColour());
        QCOMPARE(colourAt(w->TesterTermField(), sent.size() - 1), CommandTester::echoColour());
        QCOMPARE(colourAt(w->TesterTermField(), sent.size()), CommandTester::receivedColour());
        QCOMPARE(colourAt(w->TesterTermField(), shown.length() - 1), CommandTester::receivedColour());
    }

    // A Return without its ";" used to leave the device holding the text,
    // so that the next command reached it corrupted.
    void commandAfterReturnIsUnharmed()
    {
        openPage();
        type(QStringLiteral("^OS1"), Qt::Key_Return);
        type(QStringLiteral("^OS"), Qt::Key_Semicolon);
        QTRY_VERIFY(terminalText(w).endsWith(QStringLiteral("^OS1;")));
        QCOMPARE(received(), QByteArray("^OS1;^OS;"));
        QCOMPARE(terminalText(w), QStringLiteral("^OS1;\n^OS;^OS1;"));
    }

    void macroOfSeveralCommands()
    {
        openPage();
        w->mCommandMacroCommandText[2] = QStringLiteral("^OS1;^OS;^BN;");
        w->CommandMacroButton(2)->click();
        QTRY_COMPARE(terminalText(w), QStringLiteral("^OS1;^OS;^BN;^OS1;^BN05;"));
        QCOMPARE(received(), QByteArray("^OS1;^OS;^BN;"));
        QCOMPARE(colourAt(w->TesterTermField(), 1), CommandTester::echoColour());
        QCOMPARE(colourAt(w->TesterTermField(), 14), CommandTester::receivedColour());
    }

    void emptyMacroDoesNothing()
    {
        openPage();
        w->mCommandMacroCommandText[0] = QString();
        w->CommandMacroButton(0)->click();
        // A blank is a command like any other: it is sent as it stands.
        w->mCommandMacroCommandText[1] = QStringLiteral(" ");
        w->CommandMacroButton(1)->click();
        QTRY_COMPARE(received(), QByteArray(" "));
        QCOMPARE(terminalText(w), QStringLiteral(" "));
    }

    void receivedBytesInPrintableForm()
    {
        // A sibling firmware answers "I;" with whatever text it is given.
        openPageOn({QStringLiteral("--state"),
                    QStringLiteral("sibling:^ID\r\n\x7f\x01") + QChar(0xE9) + QStringLiteral("~ ;")});
        type(QStringLiteral("I"), Qt::Key_Semicolon);
        QTRY_COMPARE(terminalText(w), QStringLiteral("I;^ID\\xD\\xA\\x7F\\x1\\xC3\\xA9~ ;"));
        QCOMPARE(received(), QByteArray("I;"));
    }

    // The bound holds however much arrives and wherever the user clicked.
    void bound()
    {
        openPage();
        w->showTesterInput(QByteArray(CommandTester::kBoundChars + 10, 'x'));
        QTextCursor top = w->TesterTermField()->textCursor();
        top.setPosition(2);
        w->TesterTermField()->setTextCursor(top);

        type(QStringLiteral("^VI"), Qt::Key_Semicolon);
        QTRY_VERIFY(terminalText(w).endsWith(QStringLiteral("\n^VI;^VI538 000;")));
        QCOMPARE(terminalText(w).length(), CommandTester::kBoundChars + 10 - CommandTester::kDropChars + 16);
    }

    // An echo used to replace the user's selection and land in the middle
    // of the transcript.
    void echoLeavesTheSelectionAlone()
    {
        openPage();
        w->showTesterInput(QByteArray("earlier text;"));
        QTextCursor selection = w->TesterTermField()->textCursor();
        selection.setPosition(0);
        selection.setPosition(7, QTextCursor::KeepAnchor);
        w->TesterTermField()->setTextCursor(selection);

        type(QStringLiteral("^OS"), Qt::Key_Semicolon);
        QTRY_COMPARE(terminalText(w), QStringLiteral("earlier text;\n^OS;^OS0;"));
        QCOMPARE(w->TesterTermField()->textCursor().selectedText(), QStringLiteral("earlier"));
    }

    void echoScrollsToTheEnd()
    {
        openPage();
        w->show();
        for (int i = 0; i < 60; ++i)
            w->showTesterInput(QByteArray("line;\r\n"));
        for (int i = 0; i < 40; ++i)
            w->ProcessCommandMacro(-1); // no such macro: nothing happens
        w->mCommandMacroCommandText[4] = QStringLiteral("^FL;");
        for (int i = 0; i < 40; ++i)
            w->CommandMacroButton(4)->click();
        QScrollBar *bar = w->TesterTermField()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void terminalKeys()
    {
        openPage();
        w->showTesterInput(QByteArray("^OS1;"));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("untouched"));
        QTextEdit *terminal = w->TesterTermField();

        QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("untouched"));
        QTest::keyClick(terminal, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(terminalText(w), QStringLiteral("^OS1;"));

        QTest::keyClick(terminal, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(terminal->textCursor().selectedText(), QStringLiteral("^OS1;"));
        QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("^OS1;"));

        QTextCursor part = terminal->textCursor();
        part.setPosition(0);
        part.setPosition(3, QTextCursor::KeepAnchor);
        terminal->setTextCursor(part);
        QTest::keyClick(terminal, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("^OS"));
        QCOMPARE(terminalText(w), QStringLiteral("1;"));

        // Typing does not change the terminal.
        QTest::keyClicks(terminal, QStringLiteral("abc"));
        QCOMPARE(terminalText(w), QStringLiteral("1;"));
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("nothing selected") << false << QString() << "^BN05;^FL00;" << "before";
        QTest::newRow("dismissed") << true << QString() << "^BN05;^FL00;" << "before";
        QTest::newRow("copy") << true << "Copy" << "^BN05;^FL00;" << "^BN05;";
        QTest::newRow("cut") << true << "Cut" << "^FL00;" << "^BN05;";
        QTest::newRow("delete") << true << "Delete" << "^FL00;" << "before";
    }
    void contextMenu()
    {
        QFETCH(bool, select);
        QFETCH(QString, choice);
        QFETCH(QString, left);
        QFETCH(QString, clipboard);
        openPage();
        w->show();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        w->showTesterInput(QByteArray("^BN05;^FL00;"));
        if (select) {
            QTextCursor cursor = w->TesterTermField()->textCursor();
            cursor.setPosition(0);
            cursor.setPosition(6, QTextCursor::KeepAnchor);
            w->TesterTermField()->setTextCursor(cursor);
        }

        // A right click as the platform delivers it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), w->TesterTermField()->viewport()->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(w->TesterTermField()->viewport(), &click);
        QMenu *menu = w->TesterTermField()->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList texts;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            texts << action->text();
            QCOMPARE(action->isEnabled(), select);
        }
        QCOMPARE(texts, QStringList({QStringLiteral("Copy"), QStringLiteral("Cut"), QStringLiteral("Delete")}));
        for (QAction *action : actions) {
            if (action->text() == choice)
                action->trigger();
        }
        menu->close();
        QCOMPARE(terminalText(w), left);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // Another model of the same command family gets nothing from the page,
    // even when its handlers are reached with the controls disabled.
    void lockedOutDeviceGetsNothing()
    {
        openPageOn({QStringLiteral("--state"), QStringLiteral("sibling:LUM900;")});
        QVERIFY(!DeviceLink::deviceVerified());
        QVERIFY(!w->TesterField()->isEnabled());
        QVERIFY(!w->CommandMacroButton(0)->isEnabled());

        w->TesterField()->setText(QStringLiteral("^OS1"));
        QVERIFY(w->TesterField_KeyDown(QStringLiteral(";")));
        QVERIFY(!w->TesterField_KeyDown(QStringLiteral("a")));
        w->mCommandMacroCommandText[0] = QStringLiteral("^OS1;");
        w->ProcessCommandMacro(0);
        w->TesterField()->setEnabled(true);
        QTest::keyClick(w->TesterField(), Qt::Key_Return);

        // A marker written past the page: the line keeps the order, so when
        // the marker has arrived, anything the page wrote has too.
        w->Serial1()->write("^BN05;"); // answered by nothing
        QTRY_VERIFY(received().endsWith("^BN05;"));
        QCOMPARE(received(), QByteArray("^BN05;"));
        QCOMPARE(terminalText(w), QString());
    }

    void terminalKeepsItsTextAcrossPages()
    {
        openPage();
        type(QStringLiteral("^OS"), Qt::Key_Semicolon);
        QTRY_COMPARE(terminalText(w), QStringLiteral("^OS;^OS0;"));
        w->TabPanel1()->setCurrentIndex(0);
        w->TabPanel1()->setCurrentIndex(4);
        QCOMPARE(terminalText(w), QStringLiteral("^OS;^OS0;"));
    }

    void clearEmptiesOnlyTheTerminal()
    {
        openPage();
        w->showTesterInput(QByteArray("^OS0;"));
        w->TesterField()->setText(QStringLiteral("^BN"));
        w->ClearButton()->click();
        QCOMPARE(terminalText(w), QString());
        QCOMPARE(w->TesterField()->text(), QStringLiteral("^BN"));
        QVERIFY(w->Serial1()->isOpen());

        // The next echo starts the cleared terminal, with no empty line.
        QTest::keyClick(w->TesterField(), Qt::Key_Semicolon);
        QTRY_COMPARE(terminalText(w), QStringLiteral("^BN;^BN05;"));
    }

    // A macro saved in the editor is written to the preferences when the
    // window closes, comes back at the next start and still runs.
    void savedMacroSurvivesARestart()
    {
        openPage();
        prompts->modalActions.append([](QDialog *dialog) {
            auto *editor = qobject_cast<CommandMacroWin *>(dialog);
            QVERIFY(editor);
            editor->MacroField(6)->setText(QStringLiteral("Status "));
            editor->MacroCommand(6)->setText(QStringLiteral("^OS;^BN;"));
            editor->PushButton1()->click();
        });
        w->EditMacrosButton()->click();
        QCOMPARE(w->CommandMacroButton(6)->text(), QStringLiteral("Status "));

        w->close();
        QTRY_VERIFY(!w->isVisible());
        QFile prefs(ZevTest::prefsFilePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(prefs.readAll().contains("Macro7Command\n^OS;^BN;\n"));

        // A fresh start from the file as written.
        shared = false;
        ZevTest::discardMainWindow();
        Globals::appHelpFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
        w = Window1::instance();
        QVERIFY(w->Serial1()->isOpen());
        QCOMPARE(w->mCommandMacroButtonText.at(6), QStringLiteral("Status "));
        QCOMPARE(w->mCommandMacroCommandText.at(6), QStringLiteral("^OS;^BN;"));
        QCOMPARE(w->CommandMacroButton(6)->text(), QStringLiteral("Status "));

        showPage();
        w->CommandMacroButton(6)->click();
        QTRY_COMPARE(terminalText(w), QStringLiteral("^OS;^BN;^OS0;^BN05;"));
        QCOMPARE(received(), QByteArray("^OS;^BN;"));
    }
};

ZEV_TEST_MAIN(TestTesterPage)
#include "tst_testerpage.moc"
