#pragma once

#include "dialogs/zevdialog.h"

class QLabel;
class QPushButton;

// The new-firmware notice: tells the user that newer firmware is at hand
// and offers the release notes ("zevfwnotes.rtf" in the firmware folder),
// which the desktop opens without the program waiting for the viewer.
class MessageWindow : public ZevDialog
{
    Q_OBJECT
public:
    static MessageWindow *instance();
    static bool exists();
    // Shows the notice modally and returns once it has closed.
    static void showNotice();
    // Hands the release notes to the desktop, or says why it cannot: no
    // firmware folder, no notes in it, or no application that opens them.
    // The Help menu's "ZEV Firmware Release Notes..." does the same.
    static void openReleaseNotes();

    QLabel *StaticText1() const { return w_StaticText1; }
    QPushButton *PushButton1() const { return w_PushButton1; }
    QPushButton *PushButton2() const { return w_PushButton2; }

    void PushButton1_Action();
    void PushButton2_Action();

private:
    MessageWindow();
    void Event_Open();

    QLabel *w_StaticText1 = nullptr;
    QPushButton *w_PushButton1 = nullptr;
    QPushButton *w_PushButton2 = nullptr;
};
