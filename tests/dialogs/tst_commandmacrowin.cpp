// The macro editor: what it shows, Save and Cancel, its placement over the
// main window, and the keys and menu of its command fields.
#include "app/window1.h"
#include "dialogs/commandmacrowin.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>

// Each test gets a fresh main window and a fresh set of scripted prompts from init, and cleanup
// deletes any editor still alive.
class TestCommandMacroWin : public QObject
{
    Q_OBJECT

private:
    // Scripted answers for modal dialogs: runEditor queues an action that runs when the editor is
    // shown modally, and tests count the modal showings it recorded.
    std::unique_ptr<ScriptedPrompts> prompts;
    Window1 *w = nullptr;

    // Opens the editor from its button and runs action inside its modal
    // showing; the action must close it.
    void runEditor(const std::function<void(CommandMacroWin *)> &action)
    {
        // The action is queued before the click because the modal showing begins inside click()
        // and returns only after the editor closes.
        prompts->modalActions.append([action](QDialog *dialog) {
            // A failed QVERIFY here leaves only the lambda, but the test is still marked failed.
            auto *editor = qobject_cast<CommandMacroWin *>(dialog);
            QVERIFY(editor);
            action(editor);
        });
        w->EditMacrosButton()->click();
        // An empty queue proves the editor was shown modally and the queued action was used up.
        QVERIFY(prompts->modalActions.isEmpty());
        // QTRY_VERIFY keeps processing events and rechecking until the single editor instance is
        // gone or its timeout runs out.
        QTRY_VERIFY(!CommandMacroWin::exists());
    }

    // Fills all fifteen slots with known texts, with commands zero-padded to two digits: slot 3
    // gets "Label 3" and "^BN03;". It also puts each label on its main-window button.
    void storeMacros()
    {
        for (int i = 0; i < 15; ++i) {
            w->mCommandMacroButtonText[i] = QStringLiteral("Label %1").arg(i);
            w->mCommandMacroCommandText[i] = QStringLiteral("^BN%1;").arg(i, 2, 10, QLatin1Char('0'));
            w->CommandMacroButton(i)->setText(w->mCommandMacroButtonText.at(i));
        }
    }

    // Returns the first menu action whose text matches exactly, or nullptr when none does.
    static QAction *entry(QMenu *menu, const QString &text)
    {
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
        w = ZevTest::startMainWindow();
        // Clearing the clipboard keeps one test's cut or copy from reaching the next test.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // Tests that open the editor through instance() leave it alive, so it is deleted here
        // before the main window is discarded.
        if (CommandMacroWin::exists())
            delete CommandMacroWin::instance();
        ZevTest::discardMainWindow();
        prompts.reset();
    }

    void opensWithTheStoredMacros()
    {
        // Opened through instance() without storeMacros, so the fields hold their defaults: labels
        // "Macro 1" to "Macro 15" and empty commands.
        CommandMacroWin *editor = CommandMacroWin::instance();
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Macros"));
        QCOMPARE(editor->size(), QSize(594, 500));
        // Equal minimum and maximum sizes fix the editor at 594 by 500.
        QCOMPARE(editor->minimumSize(), editor->maximumSize());
        QCOMPARE(editor->StaticText1()->text(), QStringLiteral("Macro Label"));
        QCOMPARE(editor->StaticText2()->text(), QStringLiteral("Macro Commands"));
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(editor->MacroField(i)->text(), QStringLiteral("Macro %1").arg(i + 1));
            QCOMPARE(editor->MacroCommand(i)->text(), QString());
        }
        QCOMPARE(editor->MacroField(0)->selectedText(), QStringLiteral("Macro 1"));

        // Design positions: row 10 stands 27 pixels below row 9.
        QCOMPARE(editor->MacroField(0)->geometry(), QRect(20, 39, 97, 22));
        // The other rows step 28 pixels: 39 + 9 × 28 puts row 9 at 291, and 318 + 4 × 28 puts row
        // 14 at 430.
        QCOMPARE(editor->MacroCommand(9)->geometry(), QRect(129, 291, 445, 22));
        QCOMPARE(editor->MacroCommand(10)->geometry(), QRect(129, 318, 445, 22));
        QCOMPARE(editor->MacroField(14)->geometry(), QRect(20, 430, 97, 22));
        QCOMPARE(editor->PushButton1()->geometry(), QRect(382, 464, 90, 30));
        QCOMPARE(editor->PushButton2()->geometry(), QRect(484, 464, 90, 30));
        QCOMPARE(editor->PushButton1()->text(), QStringLiteral("Save"));
        QCOMPARE(editor->PushButton2()->text(), QStringLiteral("Cancel"));
        // Neither button is a default, so Return does not press Save, as returnDoesNotSave checks.
        QVERIFY(!editor->PushButton1()->autoDefault() && !editor->PushButton1()->isDefault());
        QVERIFY(!editor->PushButton2()->autoDefault() && !editor->PushButton2()->isDefault());

        // Tab order: label, command, next row, then Save and Cancel.
        QWidget *focus = editor->MacroField(0);
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(focus, editor->MacroField(i));
            focus = focus->nextInFocusChain();
            QCOMPARE(focus, editor->MacroCommand(i));
            focus = focus->nextInFocusChain();
        }
        QCOMPARE(focus, editor->PushButton1());
        QCOMPARE(focus->nextInFocusChain(), editor->PushButton2());
    }

    void saveKeepsTextsExactlyAsTyped()
    {
        storeMacros();
        // Only slots 0, 1 and 14 are edited; slots 2 to 13 must keep what storeMacros put there.
        runEditor([](CommandMacroWin *editor) {
            editor->MacroField(0)->setText(QStringLiteral(" Operate "));
            editor->MacroCommand(0)->setText(QStringLiteral(" ^OS1 "));
            editor->MacroField(1)->setText(QString());
            editor->MacroCommand(1)->setText(QString());
            editor->MacroCommand(14)->setText(QStringLiteral("^OS1;^OS;"));
            editor->PushButton1()->click();
        });
        // Save keeps the surrounding spaces, so nothing is trimmed, and copies the label onto the
        // main-window button.
        QCOMPARE(w->mCommandMacroButtonText.at(0), QStringLiteral(" Operate "));
        QCOMPARE(w->mCommandMacroCommandText.at(0), QStringLiteral(" ^OS1 "));
        QCOMPARE(w->CommandMacroButton(0)->text(), QStringLiteral(" Operate "));
        // An emptied slot stays empty in both lists and on its button.
        QCOMPARE(w->mCommandMacroButtonText.at(1), QString());
        QCOMPARE(w->mCommandMacroCommandText.at(1), QString());
        QCOMPARE(w->CommandMacroButton(1)->text(), QString());
        QCOMPARE(w->mCommandMacroCommandText.at(14), QStringLiteral("^OS1;^OS;"));
        for (int i = 2; i < 14; ++i) {
            QCOMPARE(w->mCommandMacroButtonText.at(i), QStringLiteral("Label %1").arg(i));
            QCOMPARE(w->mCommandMacroCommandText.at(i), QStringLiteral("^BN%1;").arg(i, 2, 10, QLatin1Char('0')));
            QCOMPARE(w->CommandMacroButton(i)->text(), QStringLiteral("Label %1").arg(i));
        }
        // Both lists keep exactly fifteen entries after Save.
        QCOMPARE(w->mCommandMacroButtonText.size(), 15);
        QCOMPARE(w->mCommandMacroCommandText.size(), 15);
        // The editor was the only modal dialog shown; Save raised no other dialog.
        QCOMPARE(prompts->count(QStringLiteral("modal")), 1);
    }

    void cancelKeepsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape key") << "escape";
        QTest::newRow("close box") << "close";
    }
    void cancelKeepsNothing()
    {
        QFETCH(QString, how);
        storeMacros();
        // Each row closes the editor a different way after changing slot 3, and no way may store
        // the change.
        runEditor([how](CommandMacroWin *editor) {
            editor->MacroField(3)->setText(QStringLiteral("edited"));
            editor->MacroCommand(3)->setText(QStringLiteral("^FLC;"));
            if (how == QLatin1String("cancel"))
                editor->PushButton2()->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(editor->MacroCommand(3), Qt::Key_Escape);
            else
                editor->close();
        });
        // Slot 3 keeps its stored label and command, and its button still reads "Label 3".
        QCOMPARE(w->mCommandMacroButtonText.at(3), QStringLiteral("Label 3"));
        QCOMPARE(w->mCommandMacroCommandText.at(3), QStringLiteral("^BN03;"));
        QCOMPARE(w->CommandMacroButton(3)->text(), QStringLiteral("Label 3"));

        // The next opening shows the stored texts, not the dropped edits.
        runEditor([](CommandMacroWin *editor) {
            QCOMPARE(editor->MacroField(3)->text(), QStringLiteral("Label 3"));
            QCOMPARE(editor->MacroCommand(3)->text(), QStringLiteral("^BN03;"));
            editor->PushButton2()->click();
        });
    }

    void returnDoesNotSave()
    {
        storeMacros();
        runEditor([](CommandMacroWin *editor) {
            editor->MacroCommand(5)->setText(QStringLiteral("^TM;"));
            // Return in the command field and Enter in the label field both leave the editor open.
            // The unsaved "^TM;" is then cancelled, so slot 5 keeps "^BN05;".
            QTest::keyClick(editor->MacroCommand(5), Qt::Key_Return);
            QTest::keyClick(editor->MacroField(5), Qt::Key_Enter);
            QVERIFY(editor->isVisible());
            editor->PushButton2()->click();
        });
        QCOMPARE(w->mCommandMacroCommandText.at(5), QStringLiteral("^BN05;"));
    }

    void placement_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("placed");
        // The rows fit x = left + (width − 594) / 2, cut toward zero, and y = top + 40. Width 601
        // gives 7 / 2 = 3, so x is 103; width 593 gives −1 / 2 = 0, so x stays 0.
        QTest::newRow("even width") << 100 << 80 << 600 << QPoint(103, 120);
        QTest::newRow("odd width cut toward zero") << 100 << 50 << 601 << QPoint(103, 90);
        QTest::newRow("narrow window") << 0 << 0 << 500 << QPoint(-47, 40);
        QTest::newRow("negative half cut toward zero") << 0 << 0 << 593 << QPoint(0, 40);
    }
    void placement()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(QPoint, placed);
        // Called directly with the editor's width of 594, so no window is involved.
        QCOMPARE(CommandMacroWin::placement(left, top, width, 594), placed);
    }

    void placedOverTheMainWindow()
    {
        w->move(100, 80);
        // The expected point passes the central widget's width, not the whole window's, as the
        // width argument.
        const QPoint expected = CommandMacroWin::placement(w->x(), w->y(), w->centralWidget()->width(), 594);
        runEditor([expected](CommandMacroWin *editor) {
            QCOMPARE(editor->pos(), expected);
            editor->PushButton2()->click();
        });
    }

    void commandFieldKeys_data()
    {
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::newRow("A selects all") << "" << 0 << 0 << int(Qt::Key_A) << "^OS1;^OS;" << "^OS1;^OS;" << "";
        QTest::newRow("C without selection") << "kept" << 2 << 0 << int(Qt::Key_C) << "^OS1;^OS;" << "" << "kept";
        QTest::newRow("C copies") << "kept" << 0 << 5 << int(Qt::Key_C) << "^OS1;^OS;" << "^OS1;" << "^OS1;";
        QTest::newRow("X without selection") << "kept" << 2 << 0 << int(Qt::Key_X) << "^OS1;^OS;" << "" << "kept";
        QTest::newRow("X cuts") << "kept" << 0 << 5 << int(Qt::Key_X) << "^OS;" << "" << "^OS1;";
        // The selection from position 5 holds "^OS", and the clipboard text "^BN" replaces it to
        // give "^OS1;^BN;". With an empty clipboard the selection is only removed, giving
        // "^OS1;;".
        QTest::newRow("V replaces the selection") << "^BN" << 5 << 3 << int(Qt::Key_V) << "^OS1;^BN;" << "" << "^BN";
        QTest::newRow("V with an empty clipboard removes it") << "" << 5 << 3 << int(Qt::Key_V) << "^OS1;;" << "" << "";
        // Ctrl+Z and Ctrl+Y change nothing, even though the text was typed and so could be undone.
        QTest::newRow("Z does nothing") << "" << 0 << 0 << int(Qt::Key_Z) << "^OS1;^OS;" << "" << "";
        QTest::newRow("Y does nothing") << "" << 0 << 0 << int(Qt::Key_Y) << "^OS1;^OS;" << "" << "";
    }
    void commandFieldKeys()
    {
        QFETCH(QString, clipboardBefore);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        QFETCH(int, key);
        QFETCH(QString, fieldAfter);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, clipboardAfter);

        CommandMacroWin *editor = CommandMacroWin::instance();
        QLineEdit *field = editor->MacroCommand(2);
        field->setFocus();
        // Typed, so that an undo would have something to take back.
        QTest::keyClicks(field, QStringLiteral("^OS1;^OS;"));
        // An empty clipboardBefore means the clipboard is cleared, not set to an empty string.
        if (clipboardBefore.isEmpty())
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(clipboardBefore);
        // A zero length puts the cursor at selectFrom without selecting anything.
        if (selectLength > 0)
            field->setSelection(selectFrom, selectLength);
        else
            field->setCursorPosition(selectFrom);

        // Every row presses its key with Control held.
        QTest::keyClick(field, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(field->text(), fieldAfter);
        QCOMPARE(field->selectedText(), selectedAfter);
        // Without a selection, Ctrl+C and Ctrl+X leave the clipboard at "kept".
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    }

    void commandFieldMenu_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::newRow("nothing to work on") << false << "" << "" << "^OS1;^OS;" << "";
        QTest::newRow("dismissed") << true << "clip" << "" << "^OS1;^OS;" << "clip";
        QTest::newRow("cut") << true << "clip" << "Cut" << "^OS;" << "^OS1;";
        QTest::newRow("copy") << true << "clip" << "Copy" << "^OS1;^OS;" << "^OS1;";
        QTest::newRow("paste") << true << "^BN;" << "Paste" << "^BN;^OS;" << "^BN;";
        QTest::newRow("delete") << true << "clip" << "Delete" << "^OS;" << "clip";
        QTest::newRow("select all") << false << "" << "Select All" << "^OS1;^OS;" << "";
    }
    void commandFieldMenu()
    {
        QFETCH(bool, select);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, choice);
        QFETCH(QString, fieldAfter);
        QFETCH(QString, clipboardAfter);

        CommandMacroWin *editor = CommandMacroWin::instance();
        // The editor is shown so that the context-menu event and the focus change act on a visible
        // editor.
        editor->show();
        QLineEdit *field = editor->MacroCommand(7);
        field->setText(QStringLiteral("^OS1;^OS;"));
        // Focus starts on a label field so the check below proves the right click moved focus to
        // the command field.
        editor->MacroField(0)->setFocus();
        if (select)
            field->setSelection(0, 5);
        else
            field->deselect();
        if (clipboardBefore.isEmpty())
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(clipboardBefore);

        // A right click as the platform delivers it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(field, &click);
        QCOMPARE(editor->focusWidget(), field);
        // The custom menu is looked up as a child of the field; the check fails if the right click
        // created none.
        QMenu *menu = field->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList texts;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions)
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                     QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Select All")}));
        // Cut, Copy and Delete depend on a selection, Paste on clipboard text, and Select All is
        // enabled in every row.
        QCOMPARE(entry(menu, QStringLiteral("Cut"))->isEnabled(), select);
        QCOMPARE(entry(menu, QStringLiteral("Copy"))->isEnabled(), select);
        QCOMPARE(entry(menu, QStringLiteral("Delete"))->isEnabled(), select);
        QCOMPARE(entry(menu, QStringLiteral("Paste"))->isEnabled(), !clipboardBefore.isEmpty());
        QVERIFY(entry(menu, QStringLiteral("Select All"))->isEnabled());

        // An empty choice triggers nothing, as when the menu is dismissed.
        if (!choice.isEmpty())
            entry(menu, choice)->trigger();
        menu->close();
        QCOMPARE(field->text(), fieldAfter);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
        // Select All leaves the whole text selected.
        if (choice == QLatin1String("Select All"))
            QCOMPARE(field->selectedText(), fieldAfter);
    }

    void labelFieldsKeepTheirOwnMenu()
    {
        CommandMacroWin *editor = CommandMacroWin::instance();
        // Only the command fields use the custom menu; the label fields keep the standard
        // line-edit menu.
        QCOMPARE(editor->MacroField(0)->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(editor->MacroCommand(0)->contextMenuPolicy(), Qt::CustomContextMenu);
    }
};

ZEV_TEST_MAIN(TestCommandMacroWin)
#include "tst_commandmacrowin.moc"
