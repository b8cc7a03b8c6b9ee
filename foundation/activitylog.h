#pragma once

#include <QPlainTextEdit>

// The activity log: a read-only text area that only grows by appended lines.
// It shows no text caret; every change puts the (hidden) insertion point at
// the end. The user can still select with the mouse and copy, cut and
// delete a selection through its context menu and Control+A/C/X.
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

    // The three context-menu commands; they act on the current selection.
    void copySelection();
    void cutSelection();
    void deleteSelection();

    // The handler for the main window's own Control+A/C/X (acts even when
    // nothing is selected).
    bool handleShortcutKey(const QString &key, bool requireSelection);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void caretToEnd();
};
