#pragma once

#include <QString>
#include <QtGlobal>

class VorUravEngine;

// The help system's shared state and its hooks.
namespace VorUravGlobals {

// The program's one help engine, set once at start.
VorUravEngine *VorUrav();
void setVorUrav(VorUravEngine *engine);

// The bounds the next help window takes, in screen pixels: left and top
// are the corner of its frame, as the main window's position is, and width
// and height the size of its content area; in memory only. The engine
// gives them their first values; each help window stores its own when it
// is deactivated or closed.
extern qint64 UHelpLeft;
extern qint64 UHelpTop;
extern qint64 UHelpWidth;
extern qint64 UHelpHeight;

// Beeps and shows "The Help System encounted a problem." with the
// explanation below it and a caution icon; returns once it is closed.
void UHError(const QString &explanation);
// The same for an error of the page view: "HTMLViewer.Error (code): text".
void UHViewerError(qint64 code, const QString &text);
// Hands a web or mail address to the desktop's browser or mail program;
// when the desktop cannot open it, the reason is shown through UHError
// once the opener has said so.
void ShowURL(const QString &url);
// Decides from the page view's own answer whether it can be used; here
// the answer stands.
bool UHViewerStatus(bool available);
// The print button's action; this program prints nothing.
void UHPrint();
// Told when a help window has closed; nothing to do here.
void UHClosed();

} // namespace VorUravGlobals
