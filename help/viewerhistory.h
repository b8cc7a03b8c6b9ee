#pragma once

#include "help/viewerhooks.h"

#include <QStringList>

// The viewer's own page history until the contents-aware one is plugged
// in: the same lists and insertion rule, titled by file name.
class ListHistory final : public ViewerHistory
{
public:
    void AddToHistory(const QString &file) override;
    int size() const override { return int(mFiles.size()); }
    int position() const override { return mPosition; }
    void setPosition(int position) override { mPosition = position; }
    QString fileAt(int index) const override { return mFiles.value(index); }
    QString titleAt(int index) const override { return mTitles.value(index); }

private:
    // Created holding the one empty entry.
    QStringList mFiles{QString()};
    QStringList mTitles{QString()};
    int mPosition = 0;
};
