#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class HelpArchive;
class VorUravViewer;

// The help engine: the help system's settings, and the one way a help
// window is opened. There is one engine for the program's run.
class VorUravEngine
{
public:
    // helpFolder: the "Help" folder beside the program; mainWindowAt: the
    // main window's position now (QWidget::pos(), its frame's corner),
    // which places the first help window's frame 80 pixels right and below.
    VorUravEngine(const QString &helpFolder, QPoint mainWindowAt);
    ~VorUravEngine();
    VorUravEngine(const VorUravEngine &) = delete;
    VorUravEngine &operator=(const VorUravEngine &) = delete;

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

    // A search term for Run, told apart from a page's path.
    struct SearchTerm
    {
        QString text;
    };

    // Closes every open help window and opens a new one on page (a file
    // path; empty for the home page), placed at the remembered bounds.
    void Run(const QString &page);
    // The same, the new window opening on a search for term instead of a
    // page. Nothing in the program asks for it.
    void Run(const SearchTerm &term);

    // The hook for script links and rows. Nothing here runs scripts: the
    // text comes from help pages, and running it would let a page run
    // code, so it is accepted and dropped.
    void RunScript(const QString &script);

    // Takes the help from one archive file (tar, plain or compressed, or
    // zip; a bare name lies beside the program) instead of the Help folder:
    // closes the help windows, unpacks the archive into a new private
    // temporary folder and makes that the HelpFolder. Every failure is
    // shown; a folder from an earlier call is removed, and the last one
    // goes with the engine. Used only while UseVirtualVolume is on, which
    // this program leaves off.
    void VVInitialize(const QString &archiveName);

    // The help windows open now.
    static QList<VorUravViewer *> openViewers();

    // bounds moved and cut so the whole window lies on one available
    // screen (the one holding most of it, else the primary), at least
    // minimum in size.
    static QRect onScreen(const QRect &bounds, QSize minimum);

private:
    // Closes the open help windows and makes a new one with the settings;
    // nullptr when it cannot start (the user has been told why).
    VorUravViewer *newViewer();
    // Moves the window to the remembered bounds, kept on a screen, by as
    // much of its frame as is known now.
    void placeViewer(VorUravViewer *viewer) const;
    // Places the new window (unless AutoSet) and shows it.
    void showPlaced(VorUravViewer *viewer) const;

    std::unique_ptr<HelpArchive> mArchive;
};
