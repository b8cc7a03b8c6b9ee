#pragma once

#include "dialogs/zevdialog.h"

class QLabel;
class QPushButton;

// The message window: a short text beside the application icon with an
// "OK" button, shown without making its caller wait. While it is open every
// new message replaces the text in the same window.
class MyMsgBoxWin : public ZevDialog
{
    Q_OBJECT
public:
    // The open window, or a new one.
    static MyMsgBoxWin *instance();
    // True while a window is open; never creates one.
    static bool exists();
    // Sets the text and shows the window in front; returns at once.
    static void showMessage(const QString &text);

    QLabel *Canvas1() const { return w_Canvas1; }
    QLabel *MyMsgBoxText() const { return w_MyMsgBoxText; }
    QPushButton *PushButton1() const { return w_PushButton1; }

    void PushButton1_Action();

private:
    MyMsgBoxWin();
    void Event_Open();

    QLabel *w_Canvas1 = nullptr;
    QLabel *w_MyMsgBoxText = nullptr;
    QPushButton *w_PushButton1 = nullptr;
};
