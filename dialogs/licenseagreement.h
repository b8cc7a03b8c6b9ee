#pragma once

#include "dialogs/zevdialog.h"

class ProgressWheel;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

// The licence agreement asked for at the first start: the formatted text of
// Help/License.rtf and the buttons "Yes" and "No". "Yes" records the
// agreement in the main window (DialogsHost, m_Agree); "No", the close box, or a licence text that
// cannot be read leave it false, and the start-up then ends the program.
// Return and Escape answer nothing.
class LicenseAgreement : public ZevDialog
{
    Q_OBJECT
public:
    static LicenseAgreement *instance();
    static bool exists();
    // Shows the agreement modally; returns once it has closed.
    static void ShowModal();

    // Set when the licence text could not be loaded: the window then only
    // tells the user and ends the program.
    bool kill() const { return mKill; }

    QLabel *StaticText1() const { return w_StaticText1; }
    QTextEdit *TextArea1() const { return w_TextArea1; }
    ProgressWheel *ProgressWheel1() const { return w_ProgressWheel1; }
    QLabel *StaticText2() const { return w_StaticText2; }
    QPushButton *PushButton1() const { return w_PushButton1; }
    QPushButton *PushButton2() const { return w_PushButton2; }
    QTimer *Timer1() const { return w_Timer1; }

    void PushButton1_Action();
    void PushButton2_Action();
    void Timer1_Action();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    LicenseAgreement();
    void Event_Open();
    void reportFailure();

    bool mKill = false;
    bool mFailureReported = false;
    QString mLoadError;

    QLabel *w_StaticText1 = nullptr;
    QTextEdit *w_TextArea1 = nullptr;
    ProgressWheel *w_ProgressWheel1 = nullptr;
    QLabel *w_StaticText2 = nullptr;
    QPushButton *w_PushButton1 = nullptr;
    QPushButton *w_PushButton2 = nullptr;
    QTimer *w_Timer1 = nullptr;
};
