/*
 * Implements Prompts with Qt's message boxes, file dialogs and desktop services, and keeps the
 * object Prompts::instance hands out. The Qt implementation is one static object, used whenever no
 * replacement is set; setInstance stores only a pointer, so a replacement must outlive its use.
 * Every box and dialog is parented to the active window, which can be none.
 */
#include "foundation/prompts.h"

#include "foundation/desktopopener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

class QtPrompts final : public Prompts
{
public:
    void message(const QString &text, const QString &explanation, Icon icon) override
    {
        // Only Caution gets an icon (a warning); None shows the box without one.
        const QMessageBox::Icon shown = icon == Icon::Caution ? QMessageBox::Warning : QMessageBox::NoIcon;
        QMessageBox box(shown, QString(), text, QMessageBox::Ok, activeWindow());
        box.setInformativeText(explanation);
        box.exec();
    }

    Answer question(const QString &text, const QString &explanation, Buttons buttons, Answer defaultAnswer) override
    {
        QMessageBox::StandardButtons standard;
        QMessageBox::StandardButton escape = QMessageBox::NoButton;
        // The escape button is the most cautious button offered: No, Cancel, or Ok when it is the
        // only one.
        switch (buttons) {
        case Buttons::Ok:
            standard = QMessageBox::Ok;
            escape = QMessageBox::Ok;
            break;
        case Buttons::YesNo:
            standard = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
            break;
        case Buttons::YesNoCancel:
            standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case Buttons::OkCancel:
            standard = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        }
        QMessageBox box(QMessageBox::Question, QString(), text, standard, activeWindow());
        box.setInformativeText(explanation);
        box.setEscapeButton(escape);
        // Without this the box makes its first accepting button (Yes or
        // Ok) the default.
        box.setDefaultButton(standardButton(defaultAnswer));
        box.exec();
        // Closed without a button: the answer of the escape button.
        return answerOf(box.standardButton(box.clickedButton()), answerOf(escape, Answer::Cancel));
    }

    QString openFile(const QString &title, const QString &folder, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(activeWindow(), title, folder, filter);
    }

    QString saveFile(const QString &title, const QString &folder, const QString &suggestedName,
                     const QString &filter) override
    {
        // Without a folder the dialog starts in the home folder, not at "/".
        const QString base = folder.isEmpty() ? QDir::homePath() : folder;
        // With no folder and the name "a.ZEVConfig", the dialog starts at that name inside the
        // home folder.
        const QString start = suggestedName.isEmpty() ? base : QDir(base).filePath(suggestedName);
        return QFileDialog::getSaveFileName(activeWindow(), title, start, filter);
    }

    QString chooseFolder(const QString &title, const QString &folder, const QString &acceptText) override
    {
        QFileDialog dialog(activeWindow(), title, folder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // After the mode: choosing the mode sets the button's own word.
        if (!acceptText.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, acceptText);
        // Any result other than Accepted, including a closed dialog, counts as cancelled.
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        // value(0) gives the empty text when nothing was selected.
        return dialog.selectedFiles().value(0);
    }

    void beep() override { QApplication::beep(); }

    void openWithDesktop(const QUrl &url, const QObject *context,
                         const std::function<void(const QString &reason)> &failed) override
    {
        // A local file is passed as a path, anything else as the URL's text.
        const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QStringList command = DesktopOpener::defaultCommand();
        // Searches the PATH for the opener program; only when it is found does DesktopOpener run
        // it and watch its exit status.
        if (!QStandardPaths::findExecutable(command.first()).isEmpty()) {
            DesktopOpener::open(command, target, context, failed);
            return;
        }
        // Without xdg-open, Qt's own ways of reaching the desktop.
        if (!QDesktopServices::openUrl(url))
            DesktopOpener::reportLater(context, failed,
                                       QStringLiteral("No application could be started to open %1.").arg(target));
    }

    int runModal(QDialog *dialog) override { return dialog->exec(); }

private:
    static QWidget *activeWindow() { return QApplication::activeWindow(); }

    struct AnswerButton
    {
        Answer answer;
        QMessageBox::StandardButton button;
    };
    // One table serves both directions: Answer to button for the default, and button to Answer for
    // the result.
    static constexpr AnswerButton kAnswerButtons[] = {{Answer::Ok, QMessageBox::Ok},
                                                      {Answer::Yes, QMessageBox::Yes},
                                                      {Answer::No, QMessageBox::No},
                                                      {Answer::Cancel, QMessageBox::Cancel}};

    static QMessageBox::StandardButton standardButton(Answer answer)
    {
        for (const AnswerButton &pair : kAnswerButtons) {
            if (pair.answer == answer)
                return pair.button;
        }
        // Not reached for any current Answer, since all four are in the table.
        return QMessageBox::NoButton;
    }

    static Answer answerOf(QMessageBox::StandardButton button, Answer otherwise)
    {
        for (const AnswerButton &pair : kAnswerButtons) {
            if (pair.button == button)
                return pair.answer;
        }
        // Used for NoButton and for any button the table does not list.
        return otherwise;
    }
};

QtPrompts s_qtPrompts;
Prompts *s_current = nullptr;

} // namespace

Prompts &Prompts::instance()
{
    // Falls back to the Qt object whenever no replacement is set, including after
    // setInstance(nullptr).
    return s_current ? *s_current : s_qtPrompts;
}

void Prompts::setInstance(Prompts *prompts)
{
    s_current = prompts;
}

Prompts *Prompts::replacement()
{
    return s_current;
}
