#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QDialog;
class QObject;

// Every modal box, file dialog, beep and desktop hand-off of the program
// goes through this one object, so that tests can answer them from a
// script instead of a screen and never hang on a box nobody will close.
class Prompts
{
public:
    enum class Answer { Ok, Yes, No, Cancel };
    enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
    enum class Icon { None, Caution };

    virtual ~Prompts() = default;

    // The object the program uses; a Qt implementation unless a test has
    // put another in its place. setInstance does not take ownership;
    // nullptr restores the Qt implementation.
    static Prompts &instance();
    static void setInstance(Prompts *prompts);
    // The object put in place by setInstance, nullptr for the Qt one.
    static Prompts *replacement();

    // A modal message box with an optional explanation below the text.
    virtual void message(const QString &text, const QString &explanation = QString(), Icon icon = Icon::None) = 0;
    // A modal question; returns the button pressed (closing the box counts
    // as the last button: No, Cancel or Ok). defaultAnswer names the
    // button that Return presses: one of buttons, chosen by the caller so
    // that a stray Return never does what cannot be undone.
    virtual Answer question(const QString &text, const QString &explanation, Buttons buttons,
                            Answer defaultAnswer) = 0;
    // File dialogs; the empty text when cancelled. filter is a Qt name filter.
    virtual QString openFile(const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QString saveFile(const QString &title, const QString &folder, const QString &suggestedName,
                             const QString &filter) = 0;
    // A folder dialog whose confirming button reads acceptText (the
    // dialog's own word when it is empty).
    virtual QString chooseFolder(const QString &title, const QString &folder, const QString &acceptText) = 0;
    virtual void beep() = 0;
    // Hands a file or URL to the desktop's opener and returns at once; the
    // opener runs on without holding up the program. When it cannot be
    // started or reports that it could not open the file, failed is called
    // with the reason, from the event loop after this call has returned,
    // unless context (when one is given) is gone by then.
    virtual void openWithDesktop(const QUrl &url, const QObject *context,
                                 const std::function<void(const QString &reason)> &failed) = 0;
    // Shows one of the program's own windows modally and returns its result.
    virtual int runModal(QDialog *dialog) = 0;
};
