/*
 * Builds the macro editor: fifteen rows, each with a label field and a command field, filled from
 * DialogsHost when the window is made. Only Save writes them back through setMacro, and then
 * accepts; Cancel rejects without storing. The single window is held by a guarded pointer and has
 * WA_DeleteOnClose set, so a later instance() builds and fills a new one. Only the command fields
 * carry the event filter and the custom context menu. The filter sends every Control key to
 * MacroCommand_KeyDown, which does select all, copy, cut and paste itself; the menu offers the
 * same edits plus Delete.
 */
#include "dialogs/commandmacrowin.h"

#include "dialogs/dialogshost.h"
#include "foundation/mainwindowhandle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<CommandMacroWin> s_instance;

// Row 10 stands 27 pixels below row 9, the others 28 apart.
int rowTop(int row)
{
    // Worked numbers: row 0 sits at 39, row 9 at 291 and row 10 at 318, 27 lower. Row 14 sits at
    // 430, so its fields end at 452, above the buttons at 464.
    return row < 10 ? 39 + 28 * row : 38 + 28 * row;
}

} // namespace

CommandMacroWin *CommandMacroWin::instance()
{
    // While a window exists, every call returns that same window with its unsaved edits.
    if (!s_instance)
        s_instance = new CommandMacroWin(MainWindowHandle::widget());
    return s_instance;
}

bool CommandMacroWin::exists()
{
    // The guarded pointer becomes null once the window has been deleted.
    return !s_instance.isNull();
}

QPoint CommandMacroWin::placement(int mainLeft, int mainTop, int mainWidth, int editorWidth)
{
    // Example: mainLeft 100, mainWidth 801 and editorWidth 594 give 100 + 400.5 - 297 = 203.5,
    // which is cut to 203.
    const double left = mainLeft + mainWidth / 2.0 - editorWidth / 2.0;
    return QPoint(static_cast<int>(left), mainTop + 40);
}

CommandMacroWin::CommandMacroWin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("CommandMacroWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Macros"));
    setFixedSize(kWidth, kHeight);

    w_StaticText1 = new QLabel(QStringLiteral("Macro Label"), this);
    w_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    w_StaticText1->setGeometry(20, 14, 100, 20);
    w_StaticText2 = new QLabel(QStringLiteral("Macro Commands"), this);
    w_StaticText2->setObjectName(QStringLiteral("StaticText2"));
    w_StaticText2->setGeometry(129, 14, 193, 20);

    // Made row by row so the tab order runs label, command, next row.
    for (int i = 0; i < kMacroCount; ++i) {
        auto *label = new QLineEdit(this);
        label->setObjectName(QStringLiteral("MacroField"));
        // The index property records the row number on each field.
        label->setProperty("index", i);
        label->setGeometry(20, rowTop(i), 97, 22);
        w_MacroField.append(label);

        auto *command = new QLineEdit(this);
        command->setObjectName(QStringLiteral("MacroCommand"));
        command->setProperty("index", i);
        command->setGeometry(129, rowTop(i), 445, 22);
        command->setContextMenuPolicy(Qt::CustomContextMenu);
        // Only command fields are filtered, so label fields keep the line edit's own keys and
        // context menu.
        command->installEventFilter(this);
        connect(command, &QLineEdit::customContextMenuRequested, this,
                [this, command](const QPoint &pos) { MacroCommand_ContextMenu(command, pos); });
        w_MacroCommand.append(command);
    }

    // Neither button is the default: Return in a field must not save.
    w_PushButton1 = new QPushButton(QStringLiteral("Save"), this);
    w_PushButton1->setObjectName(QStringLiteral("PushButton1"));
    w_PushButton1->setGeometry(382, 464, 90, 20);
    w_PushButton1->setAutoDefault(false);
    w_PushButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    w_PushButton2->setObjectName(QStringLiteral("PushButton2"));
    w_PushButton2->setGeometry(484, 464, 90, 20);
    w_PushButton2->setAutoDefault(false);
    connect(w_PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(w_PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    Event_Open();
}

CommandMacroWin::~CommandMacroWin() = default;

void CommandMacroWin::Event_Open()
{
    // Each direct child button keeps its width and gets a height of 30, so Save and Cancel become
    // 90 by 30.
    for (QPushButton *button : findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        button->resize(button->width(), 30);

    // With no host the fields stay empty.
    if (const DialogsHost *host = DialogsHost::current()) {
        for (int i = 0; i < kMacroCount; ++i) {
            w_MacroField[i]->setText(host->macroLabel(i));
            w_MacroCommand[i]->setText(host->macroCommand(i));
        }
    }
    // Focus starts on the first label with its text selected, so typing replaces it.
    w_MacroField[0]->setFocus();
    w_MacroField[0]->selectAll();
}

bool CommandMacroWin::MacroCommand_KeyDown(QLineEdit *field, const QString &key, bool menuShortcutHeld)
{
    if (!menuShortcutHeld)
        return false;
    // The key text is an upper-case letter, such as "A" for Qt::Key_A, so it is lowered before the
    // comparison.
    const QString letter = key.toLower();
    if (letter == QLatin1String("a")) {
        field->selectAll();
    } else if (letter == QLatin1String("c")) {
        if (field->hasSelectedText())
            QGuiApplication::clipboard()->setText(field->selectedText());
    } else if (letter == QLatin1String("x")) {
        if (field->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(field->selectedText());
            field->del();
        }
    } else if (letter == QLatin1String("v")) {
        // No test for text on the clipboard: with none, the selection is
        // simply removed.
        field->insert(QGuiApplication::clipboard()->text());
    }
    // True for every Control key, including those with no branch above, so none of them reaches
    // the field's own key handling.
    return true;
}

void CommandMacroWin::MacroCommand_ContextMenu(QLineEdit *field, const QPoint &pos)
{
    field->setFocus(Qt::MouseFocusReason);

    // The menu is parented to the field and deletes itself when closed, so each request makes a
    // fresh menu.
    auto *menu = new QMenu(field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selection = field->hasSelectedText();
    const bool clipboardText = !QGuiApplication::clipboard()->text().isEmpty();

    // popup() returns at once, so the field could change or be deleted while the menu is open. For
    // that reason each action checks the field, and where it matters the selection, again when it
    // is triggered.
    QPointer<QLineEdit> target(field);
    QAction *cut = menu->addAction(QStringLiteral("Cut"), field, [target] {
        if (target && target->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(target->selectedText());
            target->del();
        }
    });
    QAction *copy = menu->addAction(QStringLiteral("Copy"), field, [target] {
        if (target && target->hasSelectedText())
            QGuiApplication::clipboard()->setText(target->selectedText());
    });
    QAction *paste = menu->addAction(QStringLiteral("Paste"), field, [target] {
        if (target)
            target->insert(QGuiApplication::clipboard()->text());
    });
    QAction *remove = menu->addAction(QStringLiteral("Delete"), field, [target] {
        if (target && target->hasSelectedText())
            target->del();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), field, [target] {
        if (target)
            target->selectAll();
    });
    // The enabled states are fixed when the menu opens. Cut, Copy and Delete need a selection;
    // Paste needs text on the clipboard.
    cut->setEnabled(selection);
    copy->setEnabled(selection);
    remove->setEnabled(selection);
    paste->setEnabled(clipboardText);

    menu->popup(field->mapToGlobal(pos));
}

void CommandMacroWin::PushButton1_Action()
{
    if (DialogsHost *host = DialogsHost::current()) {
        for (int i = 0; i < kMacroCount; ++i)
            host->setMacro(i, w_MacroField[i]->text(), w_MacroCommand[i]->text());
    }
    accept();
}

void CommandMacroWin::PushButton2_Action()
{
    reject();
}

bool CommandMacroWin::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && w_MacroCommand.contains(field)) {
        // A ShortcutOverride comes before the KeyPress. Accepting it for Control keys keeps
        // application shortcuts from taking them, so the KeyPress then reaches this filter.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool control = key->modifiers() & Qt::ControlModifier;
            if (event->type() == QEvent::ShortcutOverride) {
                // Every Control key goes to the field's own handler below,
                // never to a shortcut elsewhere.
                if (!control)
                    return false;
                event->accept();
                return true;
            }
            // A key pressed without Control makes the handler return false and goes on to the
            // field as usual.
            if (MacroCommand_KeyDown(field, QKeySequence(key->key()).toString(), control))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
