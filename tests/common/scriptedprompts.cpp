/*
 * Stands in for the program's prompts in tests: construction installs the object and destruction
 * reinstates what was there before, so instances must end in reverse order. Each prompt call
 * appends a Shown record, then answers from the front of its queue (answers, files or
 * modalActions) or falls back to a fixed closing answer once that queue is empty. runModal drives
 * a real dialog through a local event loop so that a scripted action can act on it while it is
 * open.
 */
#include "scriptedprompts.h"

#include "foundation/desktopopener.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

ScriptedPrompts::ScriptedPrompts()
    : mPrevious(Prompts::replacement())
{
    Prompts::setInstance(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::setInstance(mPrevious);
}

QStringList ScriptedPrompts::texts(const QString &kind) const
{
    QStringList result;
    for (const Shown &s : shown) {
        // An empty kind selects messages and questions together, so texts() gives every box's text
        // in order; any other kind must match exactly.
        if (kind.isEmpty() ? (s.kind == QLatin1String("message") || s.kind == QLatin1String("question")) : s.kind == kind)
            result.append(s.text);
    }
    return result;
}

int ScriptedPrompts::count(const QString &kind) const
{
    int n = 0;
    for (const Shown &s : shown)
        n += s.kind == kind ? 1 : 0;
    return n;
}

void ScriptedPrompts::message(const QString &text, const QString &explanation, Icon icon)
{
    shown.append({QStringLiteral("message"), text, explanation, icon});
}

Prompts::Answer ScriptedPrompts::question(const QString &text, const QString &explanation, Buttons buttons,
                                          Answer defaultAnswer)
{
    shown.append({QStringLiteral("question"), text, explanation, Icon::None, buttons, defaultAnswer});
    // Queued answers go to questions in call order, whatever their buttons. The fallback depends
    // only on buttons, never on defaultAnswer: Ok for an Ok box, No for YesNo, Cancel for any
    // other set.
    if (!answers.isEmpty())
        return answers.takeFirst();
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString ScriptedPrompts::openFile(const QString &title, const QString &folder, const QString &filter)
{
    shown.append({QStringLiteral("openFile"), title, folder});
    lastFilter = filter;
    lastFolder = folder;
    // The three file dialogs share one files queue, consumed in call order across them; an empty
    // queue answers like a cancelled dialog.
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompts::saveFile(const QString &title, const QString &folder, const QString &suggestedName,
                                  const QString &filter)
{
    shown.append({QStringLiteral("saveFile"), title, suggestedName});
    lastFilter = filter;
    lastFolder = folder;
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompts::chooseFolder(const QString &title, const QString &folder, const QString &acceptText)
{
    shown.append({QStringLiteral("chooseFolder"), title, folder});
    lastFolder = folder;
    lastAcceptText = acceptText;
    return files.isEmpty() ? QString() : files.takeFirst();
}

void ScriptedPrompts::beep()
{
    shown.append({QStringLiteral("beep"), QString(), QString()});
}

void ScriptedPrompts::openWithDesktop(const QUrl &url, const QObject *context,
                                      const std::function<void(const QString &reason)> &failed)
{
    shown.append({QStringLiteral("desktop"), url.toString(), QString()});
    // A desktopCommand takes precedence over desktopOpens, and a local-file URL is passed on as
    // its path. With no command and desktopOpens true, only the record is made.
    if (!desktopCommand.isEmpty())
        DesktopOpener::open(desktopCommand, url.isLocalFile() ? url.toLocalFile() : url.toString(), context, failed);
    else if (!desktopOpens)
        DesktopOpener::reportLater(context, failed, QStringLiteral("no desktop in tests"));
}

int ScriptedPrompts::runModal(QDialog *dialog)
{
    shown.append({QStringLiteral("modal"), QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle()});
    const std::function<void(QDialog *)> action = modalActions.isEmpty() ? nullptr : modalActions.takeFirst();

    // Like exec(): a local event loop that ends when the window finishes,
    // with the scripted action run from inside it, and a time-out so that a
    // test can never hang on a window.
    QPointer<QDialog> guarded(dialog);
    QEventLoop loop;
    int result = QDialog::Rejected;
    QObject::connect(dialog, &QDialog::finished, &loop, [&loop, &result](int r) {
        result = r;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->setModal(true);
    dialog->show();
    // Zero delay, so the action runs from inside loop.exec() below once the window has shown; the
    // QPointer check skips it if the window was deleted meanwhile.
    QTimer::singleShot(0, dialog, [guarded, action]() {
        if (!guarded)
            return;
        if (action)
            action(guarded);
        else
            guarded->reject();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [guarded]() {
        if (guarded)
            guarded->reject();
    });
    timeout.start(modalTimeoutMs);
    // A window that is already gone or hidden skips the loop and gives Rejected; otherwise
    // finished(), destruction or the time-out ends the loop.
    if (guarded && guarded->isVisible())
        loop.exec();
    return result;
}
