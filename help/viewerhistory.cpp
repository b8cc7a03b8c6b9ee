/*
 * Inserts an existing file and its file name at the current position of both lists.
 */
#include "help/viewerhistory.h"

#include <QFileInfo>

void ListHistory::AddToHistory(const QString &file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return;
    mFiles.insert(mPosition, file);
    mTitles.insert(mPosition, info.fileName());
}
