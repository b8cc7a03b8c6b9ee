#include "foundation/activitylog.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

ActivityLog::ActivityLog(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Selectable with the mouse only: keyboard selection would draw a text
    // caret in a log nobody can type into. The scrolling keys still work.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &ActivityLog::caretToEnd);
}

void ActivityLog::appendLine(const QString &text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void ActivityLog::scrollToEnd()
{
    // A plain text edit scrolls by blocks: the last block's number is the
    // line that holds the end of the text.
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ActivityLog::caretToEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void ActivityLog::copySelection()
{
    const QString selected = textCursor().selection().toPlainText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

bool ActivityLog::handleShortcutKey(const QString &key, bool requireSelection)
{
    if (requireSelection && !textCursor().hasSelection())
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        selectAll();
        return true;
    }
    if (k == QLatin1String("c") || k == QLatin1String("x")) {
        copySelection();
        return true;
    }
    return false;
}

void ActivityLog::contextMenuEvent(QContextMenuEvent *event)
{
    // Read-only: no entry that would change the text.
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    copy->setEnabled(textCursor().hasSelection());
    QAction *all = menu.addAction(QStringLiteral("Select All"));
    all->setEnabled(!document()->isEmpty());
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        copySelection();
    else if (chosen == all)
        selectAll();
    event->accept();
}

void ActivityLog::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int key = event->key();
        if (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_X) {
            // With nothing selected the three keys do nothing here. The key
            // is passed on all the same: on the "Firmware" page the main
            // window's own Control+A selects the whole log regardless.
            handleShortcutKey(QKeySequence(key).toString(), true);
            event->ignore();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
