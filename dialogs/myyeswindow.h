#pragma once

#include "dialogs/zevdialog.h"

class QGroupBox;
class QLabel;
class QPushButton;

// The yes-or-cancel question: a bold question, a detail line and the
// buttons "Yes" and "Cancel". The answer goes to the main window's
// m_MyYesWindowResponse (DialogsHost): true only when "Yes" closed the window.
// "Cancel" holds the keyboard focus and Escape presses it.
class MyYesWindow : public ZevDialog
{
    Q_OBJECT
public:
    // The open window, or a new one (which resets the answer to false).
    static MyYesWindow *instance();
    static bool exists();
    // Fills both labels, shows the window modally and returns the answer
    // once it has closed.
    static bool ask(const QString &question, const QString &detail);

    QGroupBox *GroupBox1() const { return w_GroupBox1; }
    QLabel *Canvas1() const { return w_Canvas1; }
    QLabel *LabelText() const { return w_LabelText; }
    QLabel *LabelText2() const { return w_LabelText2; }
    QPushButton *YesButton() const { return w_YesButton; }
    QPushButton *CancelButton() const { return w_CancelButton; }

    void YesButton_Action();
    void CancelButton_Action();
    void Event_Open();
    void Event_Activate();

protected:
    bool event(QEvent *event) override;

private:
    MyYesWindow();

    QGroupBox *w_GroupBox1 = nullptr;
    QLabel *w_Canvas1 = nullptr;
    QLabel *w_LabelText = nullptr;
    QLabel *w_LabelText2 = nullptr;
    QPushButton *w_YesButton = nullptr;
    QPushButton *w_CancelButton = nullptr;
};
