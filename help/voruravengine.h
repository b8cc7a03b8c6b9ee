#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class VorUravViewer;

// The help engine: the help system's settings, and the one way a help
// window is opened. There is one engine for the program's run.
class VorUravEngine
{
public:
    // helpFolder: the "Help" folder beside the program; mainWindowAt: the
    // main window's top-left corner now, which places the first help window.
    VorUravEngine(const QString &helpFolder, QPoint mainWindowAt);

    QImage IconCategory;
    QImage IconCategoryOpen;
    QImage IconPage;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    // The home page's file name inside HelpFolder.
    QString HomePage;
    QString HelpTitle;
    QString HelpFolder;
    bool UseVirtualVolume = false;
    // True: a new window keeps the place and size it gives itself.
    bool AutoSet = false;
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = false;
    qint64 FontSize = 11;

    // Closes every open help window and opens a new one on page (a file
    // path; empty for the home page), placed at the remembered bounds.
    void Run(const QString &page);

    // The hook for script links and rows. Nothing here runs scripts: the
    // text comes from help pages, and running it would let a page run
    // code, so it is accepted and dropped.
    void RunScript(const QString &script);

    // The help windows open now.
    static QList<VorUravViewer *> openViewers();

    // bounds moved and cut so the whole window lies on one available
    // screen (the one holding most of it, else the primary), at least
    // minimum in size.
    static QRect onScreen(const QRect &bounds, QSize minimum);
};
