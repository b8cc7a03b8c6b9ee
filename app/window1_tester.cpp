// The "Command Tester" page: typed commands, the terminal and the macros.
// The rules (what a key sends, the printable form of received bytes, the
// terminal's bound) live in CommandTester; these handlers connect them to
// the page's controls and the serial port.
#include "app/window1.h"

#include "device/commandtester.h"
#include "device/devicelink.h"
#include "dialogs/commandmacrowin.h"
#include "foundation/designlayout.h"
#include "foundation/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSerialPort>
#include <QTextCursor>
#include <QTextEdit>

void Window1::StaticText19_Open()
{
    QRect r = mDesign->designRect(w_StaticText19);
    r.moveTop(r.top() + 5);
    mDesign->setDesignRect(w_StaticText19, r);
}

void Window1::TesterField_Open()
{
    QRect r = mDesign->designRect(w_TesterField);
    r.moveTop(r.top() + 5);
    mDesign->setDesignRect(w_TesterField, r);
}

void Window1::TesterTermField_Open()
{
    w_TesterTermField->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w_TesterTermField, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint &pos) { TesterTermField_ContextMenu(pos); });
}

bool Window1::TesterField_KeyDown(const QString &key)
{
    if (!CommandTester::isSendKey(key))
        return false;
    // Nothing goes to a device locked out as another model; the key is
    // still taken so that it does not land in the field.
    if (!DeviceLink::deviceVerified())
        return true;
    const QString typed = w_TesterField->text();
    CommandTester(w_TesterTermField->document()).appendEcho(CommandTester::typedEcho(typed, key));
    writeTesterCommand(CommandTester::typedCommand(typed, key));
    scrollTesterToEnd();
    w_TesterField->clear();
    return true;
}

bool Window1::TesterTermField_KeyDown(const QString &key)
{
    // Called only while the Control key is held. The terminal also gets
    // the key afterwards; being read-only it then copies or selects at
    // most once more, which changes nothing.
    const QString letter = key.toLower();
    if (letter == QLatin1String("a")) {
        w_TesterTermField->selectAll();
    } else if (letter == QLatin1String("c")) {
        if (w_TesterTermField->textCursor().hasSelection())
            w_TesterTermField->copy();
    } else if (letter == QLatin1String("x")) {
        QTextCursor cursor = w_TesterTermField->textCursor();
        if (cursor.hasSelection()) {
            w_TesterTermField->copy();
            cursor.removeSelectedText();
        }
    }
    return false;
}

void Window1::TesterTermField_ContextMenu(const QPoint &pos)
{
    auto *menu = new QMenu(w_TesterTermField);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QTextEdit> terminal(w_TesterTermField);
    QAction *copy = menu->addAction(QStringLiteral("Copy"), w_TesterTermField, [terminal] {
        if (terminal && terminal->textCursor().hasSelection())
            terminal->copy();
    });
    QAction *cut = menu->addAction(QStringLiteral("Cut"), w_TesterTermField, [terminal] {
        QTextCursor cursor = terminal ? terminal->textCursor() : QTextCursor();
        if (cursor.hasSelection()) {
            terminal->copy();
            cursor.removeSelectedText();
        }
    });
    QAction *remove = menu->addAction(QStringLiteral("Delete"), w_TesterTermField, [terminal] {
        QTextCursor cursor = terminal ? terminal->textCursor() : QTextCursor();
        if (cursor.hasSelection())
            cursor.removeSelectedText();
    });
    const bool selection = w_TesterTermField->textCursor().hasSelection();
    copy->setEnabled(selection);
    cut->setEnabled(selection);
    remove->setEnabled(selection);
    menu->popup(w_TesterTermField->viewport()->mapToGlobal(pos));
}

void Window1::ClearButton_Action()
{
    w_TesterTermField->clear();
}

void Window1::EditMacrosButton_Action()
{
    // The editor is deleted when it closes, so each opening starts from
    // the stored macros.
    CommandMacroWin *editor = CommandMacroWin::instance();
    editor->move(CommandMacroWin::placement(x(), y(), centralWidget()->width(), editor->width()));
    Prompts::instance().runModal(editor);
}

void Window1::CommandMacroButton_Action(int index)
{
    ProcessCommandMacro(index);
}

void Window1::ProcessCommandMacro(int index)
{
    const QString command = mCommandMacroCommandText.value(index);
    if (command.isEmpty() || !DeviceLink::deviceVerified())
        return;
    CommandTester(w_TesterTermField->document()).appendEcho(CommandTester::macroEcho(command));
    scrollTesterToEnd();
    writeTesterCommand(command.toUtf8());
}

void Window1::showTesterInput(const QByteArray &bytes)
{
    CommandTester(w_TesterTermField->document()).appendReceived(bytes);
}

void Window1::writeTesterCommand(const QByteArray &bytes)
{
    // Queued; nothing waits for the bytes to leave or for an answer, which
    // arrives through the port's data-available handler.
    if (w_Serial1->isOpen())
        w_Serial1->write(bytes);
}

void Window1::scrollTesterToEnd()
{
    QScrollBar *bar = w_TesterTermField->verticalScrollBar();
    bar->setValue(bar->maximum());
}
