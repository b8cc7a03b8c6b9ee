#pragma once

#include "foundation/prompts.h"

#include <QList>
#include <QStringList>

#include <functional>

// A Prompts implementation for tests: it records every box, dialog and beep
// the program asks for and answers from queues filled by the test. It puts
// itself in place on construction and puts back the one it replaced on
// destruction (every test process starts with one that answers nothing, so
// no test can hang on a box).
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "message", "question", "openFile", "saveFile", "chooseFolder", "beep", "desktop", "modal"
        QString text; // message text, dialog title, URL, or the modal window's class name
        QString explanation;
        Icon icon = Icon::None; // of a message
        // Of a question: its buttons and the one Return presses.
        Buttons buttons = Buttons::Ok;
        Answer defaultAnswer = Answer::Ok;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Answers, taken first in first out. An unanswered question gets its
    // closing answer (No, Cancel or Ok), an unanswered file dialog the empty
    // text, an unscripted modal window is rejected as soon as it shows.
    QList<Answer> answers;
    QStringList files;
    QList<std::function<void(QDialog *)>> modalActions;
    // Desktop hand-offs are recorded; with desktopOpens false each fails
    // ("no desktop in tests"), and with a desktopCommand each runs that
    // command as the program runs its opener.
    bool desktopOpens = true;
    QStringList desktopCommand;
    int modalTimeoutMs = 60000;

    QList<Shown> shown;

    // The texts of every message and question shown, in order.
    QStringList texts(const QString &kind = QString()) const;
    int count(const QString &kind) const;

    void message(const QString &text, const QString &explanation, Icon icon) override;
    Answer question(const QString &text, const QString &explanation, Buttons buttons, Answer defaultAnswer) override;
    QString openFile(const QString &title, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &title, const QString &folder, const QString &suggestedName,
                     const QString &filter) override;
    QString chooseFolder(const QString &title, const QString &folder, const QString &acceptText) override;
    void beep() override;
    void openWithDesktop(const QUrl &url, const QObject *context,
                         const std::function<void(const QString &reason)> &failed) override;
    int runModal(QDialog *dialog) override;

    // Filters given to the last open or save dialog.
    QString lastFilter;
    QString lastFolder;
    // The confirming button's text given to the last folder dialog.
    QString lastAcceptText;

private:
    Prompts *mPrevious = nullptr;
};
