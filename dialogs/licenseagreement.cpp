/*
 * Shows the licence text from Help/License.rtf in a read-only text area, modally through Prompts,
 * and collects the answer. Event_Open loads the text once, when instance() builds the window. If
 * loading fails it sets mKill, keeps the reader's error text and starts the single-shot timer at
 * once. Both buttons only start the timer, and Timer1_Action then closes the window; when mKill is
 * set it first gives the failure message and records a refusal. closeEvent records that refusal
 * again for a close by the close box, and mFailureReported keeps the message to one showing.
 */
#include "dialogs/licenseagreement.h"

#include "dialogs/dialogshost.h"
#include "dialogs/progresswheel.h"
#include "dialogs/rtfreader.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <chrono>

namespace {
QPointer<LicenseAgreement> s_instance;
}

LicenseAgreement *LicenseAgreement::instance()
{
    // A closed window counts as absent, so each ShowModal after a close builds and loads a new
    // one.
    if (!exists()) {
        s_instance = new LicenseAgreement();
        s_instance->Event_Open();
    }
    return s_instance;
}

bool LicenseAgreement::exists()
{
    return s_instance && !s_instance->isClosed();
}

void LicenseAgreement::ShowModal()
{
    Prompts::instance().runModal(instance());
}

LicenseAgreement::LicenseAgreement()
    : ZevDialog(QSize(765, 503), Frame::Titled)
{
    using namespace std::chrono_literals;
    setWindowTitle(QStringLiteral("Software License Agreement"));

    w_StaticText1 = addLabel(QStringLiteral("Please read the following License Agreement.  Scroll down to see the rest of the agreement."),
                             QRect(42, 7, 680, 20));
    w_StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    w_TextArea1 = new QTextEdit(this);
    w_TextArea1->setGeometry(15, 35, 735, 385);
    w_TextArea1->setReadOnly(true);
    w_TextArea1->setAcceptRichText(true);
    w_TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    w_ProgressWheel1 = new ProgressWheel(this);
    w_ProgressWheel1->setGeometry(366, 211, 32, 32);
    w_ProgressWheel1->raise();

    w_StaticText2 = addLabel(QStringLiteral("Do you accept all the terms of the preceding License Agreement?  If you choose No, "
                                            "the program will close.  To use this software, you must accept this agreement."),
                             QRect(42, 432, 680, 40));
    w_StaticText2->setWordWrap(true);
    w_StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    w_PushButton1 = addButton(QStringLiteral("Yes"), QRect(558, 466, 80, 20));
    w_PushButton2 = addButton(QStringLiteral("No"), QRect(650, 466, 80, 20));

    w_Timer1 = new QTimer(this);
    w_Timer1->setSingleShot(true);
    // Both buttons and a load failure act 250 ms after the timer starts. Starting it again within
    // that time restarts the count.
    w_Timer1->setInterval(250ms);

    connect(w_PushButton1, &QPushButton::clicked, this, &LicenseAgreement::PushButton1_Action);
    connect(w_PushButton2, &QPushButton::clicked, this, &LicenseAgreement::PushButton2_Action);
    connect(w_Timer1, &QTimer::timeout, this, &LicenseAgreement::Timer1_Action);
}

void LicenseAgreement::Event_Open()
{
    w_ProgressWheel1->show();
    setPushButtonHeights(30);

    RtfReader reader;
    const QString path = QDir(Globals::appHelpFolder).filePath(QStringLiteral("License.rtf"));
    // An empty help folder is refused before any read, so the bare relative name is never tried.
    if (Globals::appHelpFolder.isEmpty() || !reader.readFile(path, w_TextArea1->document())) {
        mKill = true;
        mLoadError = reader.errorString();
    } else {
        // The text went in behind the text area's caret: start at the top.
        w_TextArea1->moveCursor(QTextCursor::Start);
        w_ProgressWheel1->hide();
        w_TextArea1->update();
    }

    // On failure the wheel is hidden and the timer starts without any button, so the timer reports
    // the failure 250 ms later.
    if (mKill) {
        w_ProgressWheel1->hide();
        w_Timer1->start();
    }
}

void LicenseAgreement::PushButton1_Action()
{
    // An agreement to a text the user could not see does not count.
    DialogsHost *host = DialogsHost::current();
    if (!mKill && host)
        host->setAgreed(true);
    // Yes closes the window through the same timer as No.
    w_Timer1->start();
}

void LicenseAgreement::PushButton2_Action()
{
    w_Timer1->start();
}

void LicenseAgreement::Timer1_Action()
{
    if (mKill) {
        // The message runs its own event loop, in which the user may close
        // this window through its close box.
        const QPointer<LicenseAgreement> self(this);
        reportFailure();
        // Ends the program: the start-up quits when the agreement is missing.
        if (DialogsHost *host = DialogsHost::current())
            host->setAgreed(false);
        // If the window was deleted during the message, close() is not called on it.
        if (!self)
            return;
    }
    // With mKill set, this close runs closeEvent, which records the refusal again but shows no
    // second message.
    close();
}

void LicenseAgreement::reportFailure()
{
    // The timer and closeEvent can both reach here after one failure; the flag limits it to a
    // single message.
    if (mFailureReported)
        return;
    mFailureReported = true;
    Prompts::instance().message(QStringLiteral("ERROR: File not found! (License.rtf)\n"
                                               "The HELP folder must be in the same\n"
                                               "location as the ZEV Utility app."),
                                mLoadError);
}

void LicenseAgreement::closeEvent(QCloseEvent *event)
{
    // Closed through the close box before the timer has told the user why
    // the program ends.
    if (mKill) {
        reportFailure();
        if (DialogsHost *host = DialogsHost::current())
            host->setAgreed(false);
    }
    ZevDialog::closeEvent(event);
}
