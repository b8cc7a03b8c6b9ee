/*
 * Wraps a page title and file in a menu action whose triggering, through Event_Action, emits
 * openRequested only for an existing file.
 */
#include "help/voruravhistory.h"

#include <QFileInfo>

VorUravHistory::VorUravHistory(const QString &title, const QString &file, QObject *parent)
    : QAction(parent)
    , mPageTitle(title)
    , mPageFile(file)
{
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

bool VorUravHistory::Event_Action()
{
    if (!mPageFile.isEmpty() && QFileInfo::exists(mPageFile))
        emit openRequested(mPageTitle, mPageFile);
    return true;
}
