#include "dialogs/mymsgboxwin.h"

#include <QMessageBox>
#include <QPointer>

namespace MyMsgBoxWin {

void showMessage(const QString &text)
{
    static QPointer<QMessageBox> box;
    if (!box) {
        box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
    }
    box->setText(text);
    box->show();
    box->raise();
}

} // namespace MyMsgBoxWin
