#pragma once

#include "dialogs/zevdialog.h"

class QGroupBox;
class QLabel;
class QPushButton;

// The About window: the icon, the program's name and version, copyright and
// credit lines, and a button that opens the licence viewer. A click on the
// window's background closes it, as does "Ok"; Return and Escape do nothing.
class AboutWindow : public ZevDialog
{
    Q_OBJECT
public:
    static AboutWindow *instance();
    static bool exists();
    // Shows the window modeless, or brings the open one to the front.
    static void showWindow();

    QGroupBox *GroupBox1() const { return w_GroupBox1; }
    QLabel *Canvas1() const { return w_Canvas1; }
    QLabel *StaticText1() const { return w_StaticText1; }
    QLabel *StaticText2() const { return w_StaticText2; }
    QLabel *StaticText3() const { return w_StaticText3; }
    QLabel *StaticText4() const { return w_StaticText4; }
    QLabel *StaticText5() const { return w_StaticText5; }
    QLabel *StaticText6() const { return w_StaticText6; }
    QPushButton *PushButton1() const { return w_PushButton1; }
    QPushButton *PushButton2() const { return w_PushButton2; }

    void PushButton1_Action();
    void PushButton2_Action();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AboutWindow();
    void Event_Open();
    void StaticText2_Open();
    void StaticText5_Open();

    bool mPressed = false;

    QGroupBox *w_GroupBox1 = nullptr;
    QLabel *w_Canvas1 = nullptr;
    QLabel *w_StaticText1 = nullptr;
    QLabel *w_StaticText2 = nullptr;
    QLabel *w_StaticText4 = nullptr;
    QLabel *w_StaticText3 = nullptr;
    QLabel *w_StaticText5 = nullptr;
    QLabel *w_StaticText6 = nullptr;
    QPushButton *w_PushButton2 = nullptr;
    QPushButton *w_PushButton1 = nullptr;
};
