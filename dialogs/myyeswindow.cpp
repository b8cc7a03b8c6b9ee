/*
 * Asks a yes-or-cancel question modally and reports the answer through the DialogsHost flag rather
 * than through a result code of the dialog. ask() fills the labels on the single instance, runs it
 * through Prompts and then reads the host's yesAnswer. Event_Open clears that flag only when a new
 * window is created, and only the Yes button sets it. Focus goes to Cancel at creation and again
 * on every activation.
 */
#include "dialogs/myyeswindow.h"

#include "dialogs/apppictures.h"
#include "dialogs/designfont.h"
#include "dialogs/dialogshost.h"
#include "foundation/prompts.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<MyYesWindow> s_instance;
}

MyYesWindow *MyYesWindow::instance()
{
    if (!exists()) {
        s_instance = new MyYesWindow();
        s_instance->Event_Open();
    }
    return s_instance;
}

bool MyYesWindow::exists()
{
    return s_instance && !s_instance->isClosed();
}

bool MyYesWindow::ask(const QString &question, const QString &detail)
{
    MyYesWindow *window = instance();
    window->w_LabelText->setText(question);
    window->w_LabelText2->setText(detail);
    Prompts::instance().runModal(window);
    const DialogsHost *host = DialogsHost::current();
    // Without a host the answer is false, the same as Cancel.
    return host && host->yesAnswer();
}

MyYesWindow::MyYesWindow()
    : ZevDialog(QSize(509, 185), Frame::Titled)
{
    // Controls inside the group box are placed in its own pixels.
    const QPoint box(7, 24);
    w_GroupBox1 = new QGroupBox(this);
    w_GroupBox1->setGeometry(QRect(box, QSize(495, 121)));

    w_Canvas1 = new QLabel(w_GroupBox1);
    // Example: the design position (14, 39) minus the box origin (7, 24) gives (7, 15) inside the
    // box.
    w_Canvas1->setGeometry(QRect(QPoint(14, 39) - box, QSize(48, 48)));
    w_Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_Canvas1->setPixmap(AppPictures::icon48());

    w_LabelText = addLabel(QString(), QRect(QPoint(80, 39) - box, QSize(410, 48)), w_GroupBox1);
    w_LabelText->setWordWrap(true);
    w_LabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DesignFont::apply(w_LabelText, 14, true);

    w_LabelText2 = addLabel(QString(), QRect(QPoint(80, 89) - box, QSize(410, 48)), w_GroupBox1);
    w_LabelText2->setWordWrap(true);
    w_LabelText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Created in their tab order: "Cancel" comes before "Yes".
    w_CancelButton = addButton(QStringLiteral("Cancel"), QRect(410, 157, 80, 20));
    w_YesButton = addButton(QStringLiteral("Yes"), QRect(318, 157, 80, 20));
    setCancelButton(w_CancelButton);
    w_CancelButton->setFocus();

    connect(w_YesButton, &QPushButton::clicked, this, &MyYesWindow::YesButton_Action);
    connect(w_CancelButton, &QPushButton::clicked, this, &MyYesWindow::CancelButton_Action);
}

bool MyYesWindow::event(QEvent *event)
{
    // The base class handles the event first; activation is then reported without changing whether
    // the event counted as handled.
    const bool handled = ZevDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        Event_Activate();
    return handled;
}

void MyYesWindow::Event_Open()
{
    if (DialogsHost *host = DialogsHost::current())
        host->setYesAnswer(false);
}

void MyYesWindow::Event_Activate()
{
    w_CancelButton->setFocus();
}

void MyYesWindow::YesButton_Action()
{
    if (DialogsHost *host = DialogsHost::current())
        host->setYesAnswer(true);
    // The flag is set before closing, so it is already in place when runModal returns to ask().
    close();
}

void MyYesWindow::CancelButton_Action()
{
    close();
}
