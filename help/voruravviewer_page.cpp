// The help viewer's page side: starting the window, showing help files by
// kind and routing the links the user follows.
#include "help/voruravviewer.h"

#include "help/helplinks.h"
#include "help/helppageview.h"
#include "help/paintcanvas.h"
#include "help/viewerhooks.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

// Checks run in order and the first that fails reports through UHError, sets StartError and
// returns before anything is set up: first whether the page view can work, then whether the help
// folder exists. Only after both pass does the window centre itself and take its fonts, pictures,
// print button, contents and index.
void VorUravViewer::CustomizeHelp()
{
    StartError = false;
    if (!VorUravGlobals::UHViewerStatus(w_HelpView->IsAvailable())) {
        VorUravGlobals::UHError(
            QStringLiteral("The GtkHTML library required by the HTML Help Viewer is not installed."));
        StartError = true;
        return;
    }
    // An empty folder name counts as missing; the message names only the last part of the path.
    if (HelpFolder.isEmpty() || !QFileInfo(HelpFolder).isDir()) {
        VorUravGlobals::UHError(QStringLiteral("The \"%1\" folder is missing! This folder must remain in the same "
                                               "directory as the application.")
                                    .arg(QFileInfo(HelpFolder).fileName()));
        StartError = true;
        return;
    }
    // Centres the window in the screen's free area: a free area 1920 x 1040 has its centre at
    // (959, 519), a window 800 x 600 has its own at (399, 299), so the window moves to (560, 220).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetFontName(FontName);
    // Sizes outside 9 to 16 become 11 pixels, so the default FontSize of 0 gives 11.
    SetFontSize(FontSize);
    ConfigureGraphics();
    // PaintPrint draws nothing while ShowPrintButton is off, so hiding and disabling here is all
    // the button gets.
    if (ShowPrintButton) {
        w_BtnPrint->setVisible(true);
        w_BtnPrint->setEnabled(true);
    } else {
        w_BtnPrint->setEnabled(false);
        w_BtnPrint->setVisible(false);
    }
    // Without a contents plug-in both lists stay empty, and the window still works on pages alone.
    if (mContents) {
        mContents->LoadTOC(*this);
        mContents->ListIndex(*this);
    }
}

// Contents is chosen first, so the contents list is the one shown when the first page is listed in
// it.
void VorUravViewer::OpenPage(const QString &page)
{
    TabSelected(0);
    const QString first = page.isEmpty() ? HomePage : page;
    // With no page and no home page the contents are listed from the help folder and no page is
    // shown.
    if (first.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    // The first page goes into the history without making Back available.
    AddToHistory(first);
    ListTOC(first);
    // record is false because AddToHistory above has already put the page in the history.
    LoadHelpFile(first, false, false, QString());
}

void VorUravViewer::LoadHelpFile(const QString &file, bool record, bool highlight, const QString &term)
{
    // A missing file is ignored silently: the view, the history and mIsUHLink stay as they were.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    switch (HelpLinks::kindOf(QFileInfo(file).fileName())) {
    case HelpLinks::FileKind::Text:
        if (record)
            recordPage(file);
        // Set before the load, so HelpView_DocumentComplete sees the page as the window's own and
        // does not record it a second time.
        mIsUHLink = true;
        w_HelpView->LoadPage(file);
        return;
    case HelpLinks::FileKind::Picture:
    case HelpLinks::FileKind::Movie:
    case HelpLinks::FileKind::Sound:
        // Shown, or handed to the desktop, but never recorded.
        mIsUHLink = true;
        w_HelpView->LoadPage(file);
        return;
    case HelpLinks::FileKind::Html:
        if (record)
            recordPage(file);
        mIsUHLink = true;
        // Hits are marked only when the caller asks and both search settings are on; if the search
        // gives no text, the plain file is loaded instead.
        if (highlight && UseFullTextSearch && ShowSearchHighlights && mSearch) {
            const QString text = mSearch->SearchHighlight(*this, term, file);
            if (!text.isEmpty()) {
                w_HelpView->LoadPage(text, file);
                return;
            }
        }
        w_HelpView->LoadPage(file);
        return;
    // Unknown files load nothing and leave mIsUHLink as it was.
    case HelpLinks::FileKind::Unknown:
        return;
    }
}

// Returns true when the link has been handed elsewhere (the desktop or the engine), false when the
// view is to go on with it.
bool VorUravViewer::HelpView_CancelLoad(const QString &url)
{
    switch (HelpLinks::classify(url)) {
    case HelpLinks::LinkClass::Outside:
        VorUravGlobals::ShowURL(url);
        return true;
    case HelpLinks::LinkClass::Script:
        // With no engine to take it the link is not handled, and the view
        // reports that it cannot show it.
        if (VorUravEngine *engine = VorUravGlobals::VorUrav()) {
            engine->RunScript(HelpLinks::scriptText(url));
            return true;
        }
        return false;
    case HelpLinks::LinkClass::Local:
        break;
    }
    return false;
}

void VorUravViewer::HelpView_DocumentComplete(const QString &url)
{
    // The flag covers one completion only; clearing it here lets the next page reached by a link
    // be recorded.
    if (mIsUHLink) {
        mIsUHLink = false;
        return;
    }
    // A page reached by a link: its file, without anchor or query and with
    // its escapes decoded, so a page name with a blank is found too.
    const QString file = HelpLinks::localFile(url);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const QString name = QFileInfo(file).fileName();
    // A substring test, so ".html" passes as ".htm" does; pictures and other files reached by a
    // link are neither recorded nor listed.
    if (name.contains(QLatin1String(".htm"), Qt::CaseInsensitive)
        || name.contains(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        recordPage(file);
        ListTOC(file);
    }
}

void VorUravViewer::HelpView_StatusChanged(const QString &text)
{
    // Outside links show their address, script links a fixed prompt, and local links clear the
    // label.
    switch (HelpLinks::classify(text)) {
    case HelpLinks::LinkClass::Outside:
        w_StatusLabel->setText(text);
        break;
    case HelpLinks::LinkClass::Script:
        w_StatusLabel->setText(QStringLiteral("Click to Run Script"));
        break;
    case HelpLinks::LinkClass::Local:
        w_StatusLabel->setText(QString());
        break;
    }
}

void VorUravViewer::HelpView_Error(int code, const QString &text)
{
    VorUravGlobals::UHViewerError(code, text);
}
