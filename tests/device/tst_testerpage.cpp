// The "Command Tester" page of the main window against the simulated
// amplifier: typed commands, macros, received bytes, the bound, the
// terminal's keys and menu, and a macro that outlives a restart.
#include "app/easyprefs.h"
#include "app/globals.h"
#include "app/window1.h"
#include "device/commandtester.h"
#include "dialogs/commandmacrowin.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

namespace {

// Runs zevsim for one test and reads back what it received from its log.
class Zevsim
{
public:
    ~Zevsim()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool start(const QStringList &arguments = {})
    {
        m_logPath = m_dir.filePath(QStringLiteral("traffic.log"));
        m_process.setProgram(QStringLiteral(ZEVSIM_PATH));
        m_process.setArguments(QStringList(arguments) << QStringLiteral("--log") << m_logPath);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_devicePath.isEmpty();
    }

    QString devicePath() const { return m_devicePath; }

    // Every byte the device read from the line, in order.
    QByteArray received() const
    {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 3 || fields.at(1) != "RX")
                continue;
            bytes += unescape(line.mid(fields.at(0).size() + 4));
        }
        return bytes;
    }

private:
    static QByteArray unescape(const QByteArray &text)
    {
        QByteArray bytes;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == '\\' && i + 1 < text.size() && text.at(i + 1) == '\\') {
                bytes += '\\';
                ++i;
            } else if (text.at(i) == '\\' && i + 3 < text.size() && text.at(i + 1) == 'x') {
                bytes += char(text.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
            } else {
                bytes += text.at(i);
            }
        }
        return bytes;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_logPath;
    QString m_devicePath;
};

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
    std::unique_ptr<Zevsim> sim;
    std::unique_ptr<ScriptedPrompts> prompts;
    Window1 *w = nullptr;

    bool startSim(const QStringList &arguments = {})
    {
        sim = std::make_unique<Zevsim>();
        return sim->start(arguments);
    }

    // Starts the main window on the simulator and shows the tester page.
    void openPage()
    {
        w = ZevTest::startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                      {QStringLiteral("PortField"), sim->devicePath()}});
        QVERIFY(w->Serial1()->isOpen());
        routeInput();
        w->TabPanel1()->setCurrentIndex(4);
        QCOMPARE(Globals::m_TabPanel, 4);
    }

    // The data-available handler hands the bytes to the terminal while the
    // tester page is shown. Until it does, the test reads the port itself;
    // whichever reads first, the terminal gets each byte once.
    void routeInput()
    {
        QObject::connect(w->Serial1(), &QSerialPort::readyRead, w, [this] {
            if (Globals::m_TabPanel == 4 && !w->mStartup)
                w->showTesterInput(w->Serial1()->readAll());
        });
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
        ZevTest::discardMainWindow();
        w = nullptr;
        sim.reset();
        prompts.reset();
    }

    void typedCommand_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("semicolon") << false << "^OS" << int(Qt::Key_Semicolon) << QByteArray("^OS;") << "\n^OS;^OS0;";
        QTest::newRow("return") << false << "^BN" << int(Qt::Key_Return) << QByteArray("^BN;") << "\n^BN\n^BN05;";
        QTest::newRow("enter") << false << "^TM" << int(Qt::Key_Enter) << QByteArray("^TM;") << "\n^TM\n^TM030;";
        QTest::newRow("several commands in one line") << true << "^OS1;^OS;^VI" << int(Qt::Key_Return)
                                                     << QByteArray("^OS1;^OS;^VI;") << "\n^OS1;^OS;^VI\n^OS1;^VI538 000;";
        QTest::newRow("blanks around") << false << " ^FL " << int(Qt::Key_Return) << QByteArray("^FL;") << "\n ^FL \n^FL00;";
    }
    void typedCommand()
    {
        QFETCH(bool, pasted);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QByteArray, sent);
        QFETCH(QString, shown);
        QVERIFY(startSim());
        openPage();

        if (pasted)
            paste(typed, key);
        else
            type(typed, key);
        QCOMPARE(w->TesterField()->text(), QString());
        QTRY_COMPARE(terminalText(w), shown);
        QCOMPARE(sim->received(), sent);
        // The echo is green, the reply black.
        QCOMPARE(colourAt(w->TesterTermField(), 1), CommandTester::echoColour());
        QCOMPARE(colourAt(w->TesterTermField(), shown.length() - 1), CommandTester::receivedColour());
    }

    // A Return without its ";" used to leave the device holding the text,
    // so that the next command reached it corrupted.
    void commandAfterReturnIsUnharmed()
    {
        QVERIFY(startSim());
        openPage();
        type(QStringLiteral("^OS1"), Qt::Key_Return);
        type(QStringLiteral("^OS"), Qt::Key_Semicolon);
        QTRY_VERIFY(terminalText(w).endsWith(QStringLiteral("^OS1;")));
        QCOMPARE(sim->received(), QByteArray("^OS1;^OS;"));
        QCOMPARE(terminalText(w), QStringLiteral("\n^OS1\n\n^OS;^OS1;"));
    }

    void macroOfSeveralCommands()
    {
        QVERIFY(startSim());
        openPage();
        w->mCommandMacroCommandText[2] = QStringLiteral("^OS1;^OS;^BN;");
        w->CommandMacroButton(2)->click();
        QTRY_COMPARE(terminalText(w), QStringLiteral("\n^OS1;^OS;^BN;^OS1;^BN05;"));
        QCOMPARE(sim->received(), QByteArray("^OS1;^OS;^BN;"));
        QCOMPARE(colourAt(w->TesterTermField(), 1), CommandTester::echoColour());
        QCOMPARE(colourAt(w->TesterTermField(), 14), CommandTester::receivedColour());
    }

    void emptyMacroDoesNothing()
    {
        QVERIFY(startSim());
        openPage();
        w->mCommandMacroCommandText[0] = QString();
        w->CommandMacroButton(0)->click();
        // A blank is a command like any other: it is sent as it stands.
        w->mCommandMacroCommandText[1] = QStringLiteral(" ");
        w->CommandMacroButton(1)->click();
        QTRY_COMPARE(sim->received(), QByteArray(" "));
        QCOMPARE(terminalText(w), QStringLiteral("\n "));
    }

    void receivedBytesInPrintableForm()
    {
        // A sibling firmware answers "I;" with whatever text it is given.
        QVERIFY(startSim({QStringLiteral("--state"),
                          QStringLiteral("sibling:^ID\r\n\x7f\x01") + QChar(0xE9) + QStringLiteral("~ ;")}));
        openPage();
        type(QStringLiteral("I"), Qt::Key_Semicolon);
        QTRY_COMPARE(terminalText(w), QStringLiteral("\nI;^ID\\xD\\xA\\x7F\\x1\\xC3\\xA9~ ;"));
        QCOMPARE(sim->received(), QByteArray("I;"));
    }

    // The bound holds however much arrives and wherever the user clicked.
    void bound()
    {
        QVERIFY(startSim());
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
        QVERIFY(startSim());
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
        QVERIFY(startSim());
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
        QVERIFY(startSim());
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
        QVERIFY(startSim());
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

        w->TesterTermField_ContextMenu(QPoint(10, 10));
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

    void clearEmptiesOnlyTheTerminal()
    {
        QVERIFY(startSim());
        openPage();
        w->showTesterInput(QByteArray("^OS0;"));
        w->TesterField()->setText(QStringLiteral("^BN"));
        w->ClearButton()->click();
        QCOMPARE(terminalText(w), QString());
        QCOMPARE(w->TesterField()->text(), QStringLiteral("^BN"));
        QVERIFY(w->Serial1()->isOpen());
    }

    // A macro saved in the editor is written to the preferences when the
    // window closes, comes back at the next start and still runs.
    void savedMacroSurvivesARestart()
    {
        QVERIFY(startSim());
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
        ZevTest::discardMainWindow();
        Globals::appHelpFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
        w = Window1::instance();
        QVERIFY(w->Serial1()->isOpen());
        QCOMPARE(w->mCommandMacroButtonText.at(6), QStringLiteral("Status "));
        QCOMPARE(w->mCommandMacroCommandText.at(6), QStringLiteral("^OS;^BN;"));
        QCOMPARE(w->CommandMacroButton(6)->text(), QStringLiteral("Status "));

        routeInput();
        w->TabPanel1()->setCurrentIndex(4);
        w->CommandMacroButton(6)->click();
        QTRY_COMPARE(terminalText(w), QStringLiteral("\n^OS;^BN;^OS0;^BN05;"));
        QCOMPARE(sim->received(), QByteArray("^OS;^BN;"));
    }
};

ZEV_TEST_MAIN(TestTesterPage)
#include "tst_testerpage.moc"
