#pragma once

#include <QDialog>
#include <QPoint>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;

// The macro editor: fifteen rows of a label and a command text, copied from
// the main window's two macro lists when the window is made and written back
// (with the macro buttons' captions) only by "Save", exactly as typed.
// "Cancel", Escape and the close box drop the edits. The window is made on
// first use and deleted when it closes, so every opening starts from the
// stored texts.
class CommandMacroWin : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMacroCount = 15;
    static constexpr int kWidth = 594;
    static constexpr int kHeight = 500;

    ~CommandMacroWin() override;

    // The single instance; made (and filled) when none is open.
    static CommandMacroWin *instance();
    static bool exists();

    // Where the editor goes over a main window: centred on it horizontally
    // (computed with fractions, cut toward zero) and 40 pixels below its top.
    static QPoint placement(int mainLeft, int mainTop, int mainWidth, int editorWidth);

    QLabel *StaticText1() const { return w_StaticText1; }
    QLabel *StaticText2() const { return w_StaticText2; }
    QLineEdit *MacroField(int index) const { return w_MacroField.at(index); }
    QLineEdit *MacroCommand(int index) const { return w_MacroCommand.at(index); }
    QPushButton *PushButton1() const { return w_PushButton1; }
    QPushButton *PushButton2() const { return w_PushButton2; }

    // Fills the fields from the main window's macro lists.
    void Event_Open();
    // Key handler of the command fields, given the key's letter while the
    // menu-shortcut key is held: Control+A, C, X and V act, every other
    // Control key does nothing. True means consumed.
    bool MacroCommand_KeyDown(QLineEdit *field, const QString &key, bool menuShortcutHeld);
    // The command fields' context menu ("Cut", "Copy", "Paste", "Delete",
    // "Select All"), shown at pos (field coordinates) without waiting.
    void MacroCommand_ContextMenu(QLineEdit *field, const QPoint &pos);
    // "Save" and "Cancel".
    void PushButton1_Action();
    void PushButton2_Action();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CommandMacroWin(QWidget *parent);

    QLabel *w_StaticText1 = nullptr;
    QLabel *w_StaticText2 = nullptr;
    QVector<QLineEdit *> w_MacroField;
    QVector<QLineEdit *> w_MacroCommand;
    QPushButton *w_PushButton1 = nullptr;
    QPushButton *w_PushButton2 = nullptr;
};
