/*
 * A non-modal progress window that callers drive from outside. They fetch the single instance, set
 * the text, alignment, maximum and value, call Refresh() between steps and close the window.
 * Values are clamped into the bar's range on every set, and closes that come from the window
 * system are ignored.
 */
#include "dialogs/progresswin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {
QPointer<ProgressWin> s_instance;
}

ProgressWin *ProgressWin::instance()
{
    if (!exists())
        s_instance = new ProgressWin();
    return s_instance;
}

bool ProgressWin::exists()
{
    return s_instance && !s_instance->isClosed();
}

ProgressWin::ProgressWin()
    : ZevDialog(QSize(300, 91), Frame::NoClose)
{
    setModal(false);

    w_StaticText1 = addLabel(QString(), QRect(20, 20, 274, 20));
    w_StaticText1->setWordWrap(false);
    w_StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // This overrides the centring set just above, so the label starts left-aligned.
    StaticText1_Open();

    w_ProgressBar1 = new QProgressBar(this);
    w_ProgressBar1->setGeometry(20, 52, 260, 20);
    w_ProgressBar1->setRange(0, 100);
    w_ProgressBar1->setValue(0);
    w_ProgressBar1->setTextVisible(false);
}

void ProgressWin::StaticText1_Open()
{
    setTextAlign(0);
}

void ProgressWin::setLabelText(const QString &text)
{
    w_StaticText1->setText(text);
}

QString ProgressWin::labelText() const
{
    return w_StaticText1->text();
}

void ProgressWin::setTextAlign(int code)
{
    const Qt::Alignment horizontal = code == 1 ? Qt::AlignHCenter : code == 2 ? Qt::AlignRight : Qt::AlignLeft;
    w_StaticText1->setAlignment(horizontal | Qt::AlignVCenter);
}

int ProgressWin::value() const
{
    // After a reset QProgressBar reports minimum - 1, here -1, and this maps it to 0.
    return qMax(0, w_ProgressBar1->value());
}

void ProgressWin::setValue(int value)
{
    // QProgressBar drops a value outside its range and keeps the old one.
    w_ProgressBar1->setValue(qBound(0, value, w_ProgressBar1->maximum()));
}

int ProgressWin::maximum() const
{
    return w_ProgressBar1->maximum();
}

void ProgressWin::setMaximum(int maximum)
{
    // QProgressBar resets a value the new range no longer holds; keep it
    // clamped instead.
    const int current = value();
    w_ProgressBar1->setRange(0, qMax(0, maximum));
    setValue(current);
}

void ProgressWin::Refresh()
{
    repaint();
}

void ProgressWin::closeEvent(QCloseEvent *event)
{
    // The window has no close box; only the caller closes it.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    ZevDialog::closeEvent(event);
}
