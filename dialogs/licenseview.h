#pragma once

#include "dialogs/zevdialog.h"

class ProgressWheel;
class QPushButton;
class QTextEdit;

// The licence viewer: the formatted text of the file named by
// Globals::fileToDisplay in the help folder, in an ordinary window with a
// "Close" button (Escape presses it).
class LicenseView : public ZevDialog
{
    Q_OBJECT
public:
    // The open viewer (not reloaded), or a new one that loads its text now.
    // Returns nullptr when the text could not be loaded: the user has been
    // told and the viewer has closed itself, so the opener skips it.
    static LicenseView *instance();
    static bool exists();

    QTextEdit *TextArea1() const { return w_TextArea1; }
    ProgressWheel *ProgressWheel1() const { return w_ProgressWheel1; }
    QPushButton *PushButton1() const { return w_PushButton1; }

    void PushButton1_Action();

private:
    LicenseView();
    bool Event_Open();

    QTextEdit *w_TextArea1 = nullptr;
    ProgressWheel *w_ProgressWheel1 = nullptr;
    QPushButton *w_PushButton1 = nullptr;
};
