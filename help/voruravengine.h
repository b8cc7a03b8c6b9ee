#pragma once

#include <QRect>
#include <QString>

// The help engine: remembers the help folder and where the help window
// goes, and opens pages in a new help viewer.
class VorUravEngine
{
public:
    VorUravEngine();

    QString HelpFolder() const { return mHelpFolder; }
    QString HomePage() const { return mHomePage; }
    QString Title() const { return mTitle; }
    QRect windowRect() const { return mWindowRect; }

    // Closes any open viewer and opens a new one on page.
    void Run(const QString &page);

private:
    QString mHelpFolder;
    QString mHomePage;
    QString mTitle;
    QRect mWindowRect;
};
