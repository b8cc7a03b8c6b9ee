// The "Command Tester" page: typed commands, the terminal and the macros.
#include "app/window1.h"

#include "app/designlayout.h"
#include "app/prompts.h"

#include <QLabel>
#include <QLineEdit>

namespace {
void notAvailable(const QString &what)
{
    Prompts::instance().message(what + QStringLiteral(" is not available in this version."));
}
} // namespace

void Window1::StaticText19_Open()
{
    QRect r = mDesign->designRect(w_StaticText19);
    r.moveTop(r.top() + 5);
    mDesign->setDesignRect(w_StaticText19, r);
}

void Window1::TesterField_Open()
{
    QRect r = mDesign->designRect(w_TesterField);
    r.moveTop(r.top() + 5);
    mDesign->setDesignRect(w_TesterField, r);
}

bool Window1::TesterField_KeyDown(const QString &) { return false; }
bool Window1::TesterTermField_KeyDown(const QString &) { return false; }
void Window1::ClearButton_Action() { notAvailable(QStringLiteral("The command tester")); }
void Window1::EditMacrosButton_Action() { notAvailable(QStringLiteral("The macro editor")); }
void Window1::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }
void Window1::ProcessCommandMacro(int) { notAvailable(QStringLiteral("Running macros")); }
void Window1::showTesterInput(const QByteArray &) {}
