#pragma once

#include <QString>

// What the dialogs hand back to the main window, which keeps the answers as
// its own properties, and the command macros the editor reads and changes.
// app/ implements it and sets it while the main window exists; with no host
// the answers go nowhere and the macro editor opens empty.
class DialogsHost
{
public:
    static DialogsHost *current() { return s_current; }
    static void setCurrent(DialogsHost *host) { s_current = host; }

    // The licence agreement's answer (the main window's m_Agree).
    virtual void setAgreed(bool agreed) = 0;
    // The yes-or-cancel question's answer (its m_MyYesWindowResponse).
    virtual bool yesAnswer() const = 0;
    virtual void setYesAnswer(bool yes) = 0;
    // One command macro: the label its button shows and the command it sends;
    // empty for a macro not stored.
    virtual QString macroLabel(int index) const = 0;
    virtual QString macroCommand(int index) const = 0;
    // Stores macro index (the lists grow to hold it) and puts the label on
    // its button.
    virtual void setMacro(int index, const QString &label, const QString &command) = 0;

protected:
    ~DialogsHost() = default;

private:
    static inline DialogsHost *s_current = nullptr;
};
