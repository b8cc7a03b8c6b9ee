#pragma once

#include <QAction>
#include <QString>

// One entry of the help window's history menu: remembers a page's title and
// file and, when chosen, asks for that page to be opened.
//
// The window builds one per PageHistory::menuEntries() row each time the
// menu is shown, sets its text and check mark, and connects openRequested
// to a slot that, while the help window is the active window, calls its
// LoadHistoryTopic(title, file). A page whose file has gone asks for
// nothing.
class VorUravHistory : public QAction
{
    Q_OBJECT
public:
    VorUravHistory(const QString &title, const QString &file, QObject *parent = nullptr);

    QString pageTitle() const { return mPageTitle; }
    QString pageFile() const { return mPageFile; }

    // Runs when the entry is chosen (it is connected to triggered()); the
    // choice is always handled, so it returns true.
    bool Event_Action();

signals:
    void openRequested(const QString &title, const QString &file);

private:
    QString mPageTitle;
    QString mPageFile;
};
