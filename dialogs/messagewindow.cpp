/*
 * Shows the new-firmware notice as a single window and hands the release notes to the desktop.
 * instance() builds the window on first use and runs Event_Open, which sets every button to 30
 * pixels high and centres the window over the active window or the main window. showNotice() runs
 * it modally through Prompts. "View Release Notes" calls the static openReleaseNotes(), which
 * checks the folder in Globals::m_FolderPath and then the file before handing the file over, and
 * reports each failure through Prompts. "Close" closes the window.
 */
#include "dialogs/messagewindow.h"

#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
// Guarded pointer: it turns null once the window, deleted on close, is gone. exists() also checks
// isClosed() to cover the gap between closing and deletion.
QPointer<MessageWindow> s_instance;
}

MessageWindow *MessageWindow::instance()
{
    if (!exists()) {
        s_instance = new MessageWindow();
        s_instance->Event_Open();
    }
    return s_instance;
}

bool MessageWindow::exists()
{
    return s_instance && !s_instance->isClosed();
}

void MessageWindow::showNotice()
{
    Prompts::instance().runModal(instance());
}

MessageWindow::MessageWindow()
    : ZevDialog(QSize(333, 120), Frame::Titled)
{
    setWindowTitle(QStringLiteral("ZEV New Firmware"));

    w_StaticText1 = addLabel(QStringLiteral("New firmware is available for your ZEV."), QRect(14, 35, 305, 20));
    w_StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    w_StaticText1->setWordWrap(true);

    w_PushButton1 = addButton(QStringLiteral("View Release Notes"), QRect(14, 86, 163, 20));
    w_PushButton2 = addButton(QStringLiteral("Close"), QRect(244, 86, 70, 20));

    connect(w_PushButton1, &QPushButton::clicked, this, &MessageWindow::PushButton1_Action);
    connect(w_PushButton2, &QPushButton::clicked, this, &MessageWindow::PushButton2_Action);
}

void MessageWindow::Event_Open()
{
    setPushButtonHeights(30);
    centreOver(frontWindow());
}

void MessageWindow::PushButton1_Action()
{
    openReleaseNotes();
}

void MessageWindow::openReleaseNotes()
{
    // The firmware folder path ends with the separator.
    const QString path = Globals::m_FolderPath + QStringLiteral("zevfwnotes.rtf");
    const QString notFound = QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)");
    // With an empty folder the path would be the bare file name, a relative path, so an empty
    // folder is treated like a missing one.
    if (Globals::m_FolderPath.isEmpty() || !QFileInfo(Globals::m_FolderPath).isDir()) {
        Prompts::instance().message(notFound);
        return;
    }
    // A button that did nothing would leave the user guessing.
    if (!QFileInfo::exists(path)) {
        Prompts::instance().message(
            notFound, QStringLiteral("The firmware folder %1 holds no release notes. \"Copy New Files from Quorvane\" "
                                     "fetches them together with newer firmware.")
                          .arg(QDir::toNativeSeparators(Globals::m_FolderPath)));
        return;
    }
    // Handed to the desktop without waiting: a viewer that stays open must
    // not hold up the program.
    Prompts::instance().openWithDesktop(QUrl::fromLocalFile(path), nullptr, [](const QString &reason) {
        Prompts::instance().message(QStringLiteral("The release notes could not be opened."), reason);
    });
}

void MessageWindow::PushButton2_Action()
{
    close();
}
