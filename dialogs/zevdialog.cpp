/*
 * Common base for the program's fixed-size dialogs. It sets the frame flags, deletes the window on
 * close, creates plain buttons and labels at given rectangles, and handles Escape and Return
 * itself. mClosed records the close whichever way it happens, whether through a close event or
 * through done().
 */
#include "dialogs/zevdialog.h"

#include "foundation/mainwindowhandle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

ZevDialog::ZevDialog(const QSize &size, Frame frame)
    : QDialog(nullptr)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // NoClose gets neither a close box nor a minimise box; Titled gets a close box; TitledMinimise
    // gets both.
    if (frame == Frame::Titled || frame == Frame::TitledMinimise)
        flags |= Qt::WindowCloseButtonHint;
    if (frame == Frame::TitledMinimise)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program even while one of these is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(size);
    setSizeGripEnabled(false);
    // done() (from reject() or accept()) closes without a close event.
    connect(this, &QDialog::finished, this, [this] { mClosed = true; });
}

QPushButton *ZevDialog::addButton(const QString &caption, const QRect &rect, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent ? parent : this);
    // No button is ever a default button, so Return cannot press one.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(rect);
    return button;
}

QLabel *ZevDialog::addLabel(const QString &text, const QRect &rect, QWidget *parent)
{
    auto *label = new QLabel(parent ? parent : this);
    // Plain text, so text containing markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setGeometry(rect);
    return label;
}

void ZevDialog::setCancelButton(QPushButton *button)
{
    mCancelButton = button;
}

void ZevDialog::setPushButtonHeights(int height)
{
    // findChildren searches all descendants, so buttons inside group boxes are resized too; top,
    // left and width stay as they were.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        QRect r = button->geometry();
        r.setHeight(height);
        button->setGeometry(r);
    }
}

void ZevDialog::centreOver(const QWidget *window)
{
    if (!window || window == this)
        return;
    const QRect over = window->frameGeometry();
    move(over.center() - QPoint(width() / 2, height() / 2));
}

QWidget *ZevDialog::frontWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return MainWindowHandle::widget();
}

void ZevDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The key is accepted even when no cancel button can be pressed, so QDialog never sees it
        // and does not reject the window.
        if (mCancelButton && mCancelButton->isVisible() && mCancelButton->isEnabled())
            mCancelButton->click();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No window of the program has a default button.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ZevDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // A handler that ignores the event, as ProgressWin does for a spontaneous close, leaves
    // mClosed false.
    if (event->isAccepted())
        mClosed = true;
}
