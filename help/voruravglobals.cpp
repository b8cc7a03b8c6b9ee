/*
 * Keeps the help system's shared state in one namespace: the engine pointer, which only setVorUrav
 * stores and VorUrav returns, and the four window bounds, which stay zero until the engine sets
 * them. Each error report goes through the program's Prompts singleton, which beeps before it
 * shows the caution message.
 */
#include "help/voruravglobals.h"

#include "foundation/prompts.h"

#include <QUrl>

namespace VorUravGlobals {

namespace {
VorUravEngine *s_engine = nullptr;
}

qint64 UHelpLeft = 0;
qint64 UHelpTop = 0;
qint64 UHelpWidth = 0;
qint64 UHelpHeight = 0;

VorUravEngine *VorUrav()
{
    return s_engine;
}

void setVorUrav(VorUravEngine *engine)
{
    s_engine = engine;
}

void UHError(const QString &explanation)
{
    Prompts::instance().beep();
    Prompts::instance().message(QStringLiteral("The Help System encounted a problem."), explanation,
                                Prompts::Icon::Caution);
}

void UHViewerError(qint64 code, const QString &text)
{
    Prompts::instance().beep();
    Prompts::instance().message(QStringLiteral("The Help System's HTML Viewer encounted a problem."),
                                QStringLiteral("HTMLViewer.Error (%1): %2").arg(code).arg(text),
                                Prompts::Icon::Caution);
}

void ShowURL(const QString &url)
{
    // The failure callback passes the desktop's reason to UHError, so it gets the same beep and
    // message.
    Prompts::instance().openWithDesktop(QUrl(url), nullptr, [](const QString &reason) { UHError(reason); });
}

bool UHViewerStatus(bool available)
{
    return available;
}

void UHPrint()
{
}

void UHClosed()
{
}

} // namespace VorUravGlobals
