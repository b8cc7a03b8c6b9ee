// The help viewer's toolbar and page history: Back, Next, Home, the history
// menu and the adding of pages to the history.
#include "help/voruravviewer.h"

#include "help/voruravglobals.h"
#include "help/voruravhistory.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>

void VorUravViewer::BtnBack_MouseDown()
{
    // At the oldest page Back shows it again without moving.
    if (mHistory.goBack())
        showHistoryEntry();
}

void VorUravViewer::BtnNext_MouseDown()
{
    if (mHistory.goNext())
        showHistoryEntry();
}

void VorUravViewer::showHistoryEntry()
{
    PaintBack();
    PaintNext();
    // The history button is lit while a step is possible; a step can end
    // that, so it is brought up to date with the other two.
    PaintHistory();
    const QString target = mHistory.currentFile();
    if (target.isEmpty())
        return;
    ListTOC(target);
    LoadHelpFile(target, false, false, QString());
}

void VorUravViewer::BtnHome_MouseDown()
{
    if (HomePage.isEmpty())
        return;
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
}

void VorUravViewer::BtnPrint_MouseDown()
{
    if (ShowPrintButton)
        VorUravGlobals::UHPrint();
}

void VorUravViewer::AddToHistory(const QString &file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    mHistory.AddToHistory(file, tocxml.pageTitle(file));
}

void VorUravViewer::recordPage(const QString &file)
{
    AddToHistory(file);
    mHistory.markBackAvailable();
    PaintBack();
    PaintHistory();
}

void VorUravViewer::ShowUHistoryMenu()
{
    if (!mHistory.menuAvailable())
        return;
    // The menu before may still be finishing the click that closed it.
    if (mUHistoryMenu)
        mUHistoryMenu->deleteLater();
    mUHistoryMenu = new QMenu(this);
    mUHistoryMenu->setObjectName(QStringLiteral("UHistoryMenu"));
    const QList<PageHistory::MenuEntry> entries = mHistory.menuEntries();
    for (const PageHistory::MenuEntry &entry : entries)
        AddUHistoryMenu(entry.title, entry.file, entry.index);
    mUHistoryMenu->popup(QCursor::pos());
}

void VorUravViewer::AddUHistoryMenu(const QString &title, const QString &file, int index)
{
    auto *entry = new VorUravHistory(title, file, mUHistoryMenu);
    // A title is shown as it stands; "&" would otherwise mark a shortcut.
    entry->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    entry->setCheckable(true);
    entry->setChecked(index == HistoryNum());
    // The page opens in the help window in front when the entry is chosen,
    // and in no other window.
    connect(entry, &VorUravHistory::openRequested, entry, [](const QString &pageTitle, const QString &pageFile) {
        if (auto *front = qobject_cast<VorUravViewer *>(QApplication::activeWindow()))
            front->LoadHistoryTopic(pageTitle, pageFile);
    });
    mUHistoryMenu->addAction(entry);
}

void VorUravViewer::LoadHistoryTopic(const QString &, const QString &file)
{
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, true, false, QString());
}
