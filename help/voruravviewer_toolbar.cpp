// The help viewer's toolbar: moving through the page history.
#include "help/voruravviewer.h"

#include "help/viewerhooks.h"
#include "help/voruravglobals.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>

// Entries run from 0 (newest) to U, the empty entry; the pages are 0 to
// U - 1. Back moves towards U - 1, Next towards 0.

void VorUravViewer::BtnBack_MouseDown()
{
    if (!mIsBackHistory)
        return;
    const int u = mHistory->size() - 1;
    int num = mHistory->position();
    QString target;
    if (num == u - 1) {
        // At the oldest page Back shows it again without moving.
        target = mHistory->fileAt(num);
    } else if (num < u - 1) {
        mHistory->setPosition(++num);
        target = mHistory->fileAt(num);
    }
    mIsNextHistory = u > 1 && num != 0;
    PaintNext();
    if (num == u - 1)
        mIsBackHistory = false;
    else if (num < u - 1)
        mIsBackHistory = true;
    PaintBack();
    if (!target.isEmpty()) {
        ListTOC(target);
        LoadHelpFile(target, false, false, QString());
    }
}

void VorUravViewer::BtnNext_MouseDown()
{
    if (!mIsNextHistory)
        return;
    const int u = mHistory->size() - 1;
    const int num = mHistory->position() - 1;
    mHistory->setPosition(num);
    const QString target = mHistory->fileAt(num);
    if (num == u - 1)
        mIsBackHistory = false;
    else if (num < u - 1)
        mIsBackHistory = true;
    PaintBack();
    mIsNextHistory = u > 1 && num != 0;
    PaintNext();
    if (!target.isEmpty()) {
        ListTOC(target);
        LoadHelpFile(target, false, false, QString());
    }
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

void VorUravViewer::recordPage(const QString &file)
{
    mHistory->AddToHistory(file);
    mIsBackHistory = true;
    PaintBack();
    PaintHistory();
}

void VorUravViewer::ShowUHistoryMenu()
{
    if (!mIsBackHistory && !mIsNextHistory)
        return;
    delete mUHistoryMenu;
    mUHistoryMenu = new QMenu(this);
    mUHistoryMenu->setObjectName(QStringLiteral("UHistoryMenu"));
    // The fifteen newest entries, newest at the top, the shown one ticked.
    const int last = qMin(mHistory->size() - 1, 14);
    for (int i = 0; i <= last; ++i) {
        const QString file = mHistory->fileAt(i);
        if (file.isEmpty())
            continue;
        const QString title = mHistory->titleAt(i);
        QAction *entry = mUHistoryMenu->addAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
        entry->setCheckable(true);
        entry->setChecked(i == mHistory->position());
        connect(entry, &QAction::triggered, this, [this, title, file] {
            // A page deleted since it was visited opens nothing.
            if (QFileInfo::exists(file))
                LoadHistoryTopic(title, file);
        });
    }
    mUHistoryMenu->popup(QCursor::pos());
}

void VorUravViewer::LoadHistoryTopic(const QString &, const QString &file)
{
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, true, false, QString());
}
