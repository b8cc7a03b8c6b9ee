/*
 * A non-modal message window that is reused for every message. showMessage() gets or creates the
 * single instance, replaces the label text and brings the window forward without blocking. OK is
 * the only button and also the Escape target; it closes the window, which deletes it, so the next
 * message builds a fresh one.
 */
#include "dialogs/mymsgboxwin.h"

#include "dialogs/apppictures.h"
#include "dialogs/designfont.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<MyMsgBoxWin> s_instance;
}

MyMsgBoxWin *MyMsgBoxWin::instance()
{
    if (!exists()) {
        s_instance = new MyMsgBoxWin();
        s_instance->Event_Open();
    }
    return s_instance;
}

bool MyMsgBoxWin::exists()
{
    return s_instance && !s_instance->isClosed();
}

void MyMsgBoxWin::showMessage(const QString &text)
{
    MyMsgBoxWin *window = instance();
    window->w_MyMsgBoxText->setText(text);
    window->show();
    window->raise();
    window->activateWindow();
}

MyMsgBoxWin::MyMsgBoxWin()
    : ZevDialog(QSize(382, 137), Frame::Titled)
{
    setModal(false);

    w_Canvas1 = new QLabel(this);
    w_Canvas1->setGeometry(20, 41, 48, 48);
    w_Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_Canvas1->setPixmap(AppPictures::icon48());

    // Starts empty; showMessage() fills it, and word wrap lets longer text run down the
    // 76-pixel-high area.
    w_MyMsgBoxText = addLabel(QString(), QRect(88, 41, 266, 76));
    w_MyMsgBoxText->setWordWrap(true);
    w_MyMsgBoxText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DesignFont::apply(w_MyMsgBoxText, 0, true);

    w_PushButton1 = addButton(QStringLiteral("OK"), QRect(274, 105, 80, 20));
    setCancelButton(w_PushButton1);
    connect(w_PushButton1, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);
}

void MyMsgBoxWin::Event_Open()
{
    setPushButtonHeights(30);
}

void MyMsgBoxWin::PushButton1_Action()
{
    close();
}
