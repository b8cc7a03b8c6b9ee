/*
 * Shows a formatted text file in a modeless, read-only window with a Close button. The file is
 * named by Globals::fileToDisplay and read from the help folder. instance() builds the window and
 * runs Event_Open, which shows it, loads the file and reports a failure through Prompts. On
 * failure the window is closed and instance() returns null; a window that is still open is
 * returned unchanged, without reloading.
 */
#include "dialogs/licenseview.h"

#include "dialogs/progresswheel.h"
#include "dialogs/rtfreader.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {
QPointer<LicenseView> s_instance;
}

LicenseView *LicenseView::instance()
{
    if (!exists()) {
        s_instance = new LicenseView();
        const QPointer<LicenseView> opened = s_instance;
        // The failure message runs its own event loop; the new window may be
        // gone when it returns.
        if (!opened->Event_Open()) {
            if (opened)
                opened->close();
            return nullptr;
        }
        // The guard makes the result null if the window is gone.
        if (!opened)
            return nullptr;
    }
    return s_instance;
}

bool LicenseView::exists()
{
    return s_instance && !s_instance->isClosed();
}

LicenseView::LicenseView()
    : ZevDialog(QSize(765, 503), Frame::Titled)
{
    setModal(false);

    w_TextArea1 = new QTextEdit(this);
    w_TextArea1->setGeometry(13, 14, 739, 438);
    w_TextArea1->setReadOnly(true);
    w_TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    w_ProgressWheel1 = new ProgressWheel(this);
    w_ProgressWheel1->setGeometry(366, 217, 32, 32);
    w_ProgressWheel1->raise();

    w_PushButton1 = addButton(QStringLiteral("Close"), QRect(654, 466, 80, 20));
    setCancelButton(w_PushButton1);
    connect(w_PushButton1, &QPushButton::clicked, this, &LicenseView::PushButton1_Action);
}

bool LicenseView::Event_Open()
{
    setPushButtonHeights(30);
    w_ProgressWheel1->show();
    // The window is shown, with the wheel over the text area, before the file is read.
    show();
    setWindowTitle(QStringLiteral("ZEV900 License Agreement"));

    RtfReader reader;
    const QString path = QDir(Globals::appHelpFolder).filePath(Globals::fileToDisplay);
    // An empty help folder or file name fails without any read. Every failure hides the wheel and
    // gives a message naming the requested file.
    if (Globals::appHelpFolder.isEmpty() || Globals::fileToDisplay.isEmpty()
        || !reader.readFile(path, w_TextArea1->document())) {
        w_ProgressWheel1->hide();
        Prompts::instance().message(QStringLiteral("ERROR: File not found! (") + Globals::fileToDisplay + QStringLiteral(")"),
                                    reader.errorString());
        return false;
    }
    // The text went in behind the text area's caret: start at the top.
    w_TextArea1->moveCursor(QTextCursor::Start);
    w_ProgressWheel1->hide();
    w_TextArea1->update();
    return true;
}

void LicenseView::PushButton1_Action()
{
    close();
}
