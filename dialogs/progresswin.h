#pragma once

#include "dialogs/zevdialog.h"

class QLabel;
class QProgressBar;

// A line of text above a progress bar, shown while a long device operation
// runs on the main thread. It has no logic of its own: the caller sets the
// text, title, position and bar, shows it, steps it, asks for repaints and
// closes it. The user cannot dismiss it.
//
// Step the bar through setValue(): a value outside 0..maximum is clamped, so
// a last step past the maximum shows a full bar instead of being dropped.
// A maximum of 0 shows the bar busy without a fraction.
class ProgressWin : public ZevDialog
{
    Q_OBJECT
public:
    // The open window, or a new one with the design values (value 0,
    // maximum 100, empty text and title).
    static ProgressWin *instance();
    static bool exists();

    void setLabelText(const QString &text);
    QString labelText() const;
    // 0 left, 1 centre, 2 right.
    void setTextAlign(int code);

    int value() const;
    void setValue(int value);
    int maximum() const;
    void setMaximum(int maximum);

    // Paints the window at once, also inside a loop that does not return to
    // the event loop.
    void Refresh();

    QLabel *StaticText1() const { return w_StaticText1; }
    QProgressBar *ProgressBar1() const { return w_ProgressBar1; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ProgressWin();
    void StaticText1_Open();

    QLabel *w_StaticText1 = nullptr;
    QProgressBar *w_ProgressBar1 = nullptr;
};
