#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// What the program's small windows share: a fixed size, a frame chosen from
// a few kinds, controls placed at pixel positions, push buttons that are
// never auto-default (Return presses none) and Escape that presses only a
// declared cancel button. Each window is a single instance that is deleted
// after it closes (WA_DeleteOnClose, so never inside one of its own
// handlers); isClosed() tells a static accessor to make a fresh one.
class ZevDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Frame {
        Titled,         // title bar with a close box
        TitledMinimise, // title bar with a close box and a minimise box
        NoClose,        // title bar only: the user cannot dismiss the window
    };

    // True from the moment the window has closed for good.
    bool isClosed() const { return mClosed; }

protected:
    ZevDialog(const QSize &size, Frame frame);

    // A push button at a position given in the parent's pixels.
    QPushButton *addButton(const QString &caption, const QRect &rect, QWidget *parent = nullptr);
    // A one-line or wrapping label at a position given in the parent's pixels.
    QLabel *addLabel(const QString &text, const QRect &rect, QWidget *parent = nullptr);
    // The button Escape presses; none by default.
    void setCancelButton(QPushButton *button);
    // Gives every push button of the window the height (the windows are
    // designed with 20-pixel buttons and open with taller ones).
    void setPushButtonHeights(int height);
    // Centres the window over another one (the window in front).
    void centreOver(const QWidget *window);
    // The window in front, the main window when none is active.
    static QWidget *frontWindow();

    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QPushButton> mCancelButton;
    bool mClosed = false;
};
