#pragma once

#include <QPlainTextEdit>

// The activity log: a read-only text area that only grows by appended lines.
// It shows no text caret; every change puts the (hidden) insertion point at
// the end. The user can select with the mouse and copy through its context
// menu ("Copy", "Select All") and Control+A/C/X; nothing the user does
// removes a line, so the record of a failed load stays whole. Control+X
// copies, as in other read-only views.
class ActivityLog : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ActivityLog(QWidget *parent = nullptr);

    // Appends text (which carries its own line end) at the end of the log,
    // whatever the user has selected or where the caret was.
    void appendLine(const QString &text);
    // Makes the line holding the end of the text the first visible line.
    void scrollToEnd();

    // Copies the current selection to the clipboard (nothing selected:
    // the clipboard is left alone).
    void copySelection();

    // The handler for the main window's own Control+A/C/X (acts even when
    // nothing is selected).
    bool handleShortcutKey(const QString &key, bool requireSelection);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void caretToEnd();
};
