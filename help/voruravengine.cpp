#include "help/voruravengine.h"

#include "help/helparchive.h"
#include "help/helppictures.h"
#include "help/voruravglobals.h"
#include "help/voruravviewer.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

VorUravEngine::VorUravEngine(const QString &helpFolder, QPoint mainWindowAt)
{
    AutoSet = false;
    VorUravGlobals::UHelpWidth = 800;
    VorUravGlobals::UHelpHeight = 400;
    VorUravGlobals::UHelpTop = mainWindowAt.y() + 80;
    VorUravGlobals::UHelpLeft = mainWindowAt.x() + 80;
    HelpPictures::setFolder(helpFolder);
    IconCategory = HelpPictures::bookblue();
    IconCategoryOpen = HelpPictures::bookblueopen();
    IconPage = HelpPictures::docwhite();
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    if (UseVirtualVolume)
        VVInitialize(QStringLiteral("VorUravGuide.vv"));
    else
        HelpFolder = helpFolder;
    HomePage = QStringLiteral("ZEV900Utility.html");
    HelpTitle = QStringLiteral("ZEV900 Utility Help");

    // A help window must never keep the program running: when it quits,
    // whatever help window is open goes with it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        for (VorUravViewer *viewer : openViewers()) {
            viewer->close();
            delete viewer;
        }
    });
}

VorUravEngine::~VorUravEngine() = default;

void VorUravEngine::VVInitialize(const QString &archiveName)
{
    // The windows open now show the folder that is about to be replaced.
    for (VorUravViewer *viewer : openViewers())
        viewer->close();
    HelpFolder.clear();
    if (!mArchive)
        mArchive = std::make_unique<HelpArchive>();
    mArchive->VVInitialize(HelpArchive::besideProgram(archiveName));
    HelpFolder = mArchive->helpFolder();
    const QStringList reports = mArchive->reports();
    for (const QString &report : reports)
        VorUravGlobals::UHError(report);
}

QList<VorUravViewer *> VorUravEngine::openViewers()
{
    QList<VorUravViewer *> viewers;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *viewer = qobject_cast<VorUravViewer *>(w); viewer && !viewer->isClosed())
            viewers.append(viewer);
    }
    return viewers;
}

QRect VorUravEngine::onScreen(const QRect &bounds, QSize minimum)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(bounds);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    if (!best)
        return bounds;
    const QRect area = best->availableGeometry();
    QRect r = bounds;
    r.setWidth(qBound(minimum.width(), r.width(), qMax(minimum.width(), area.width())));
    r.setHeight(qBound(minimum.height(), r.height(), qMax(minimum.height(), area.height())));
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

VorUravViewer *VorUravEngine::newViewer()
{
    // A closing window stores its bounds, so the new one takes its place.
    for (VorUravViewer *viewer : openViewers())
        viewer->close();

    auto *viewer = new VorUravViewer();
    viewer->UseFullTextSearch = UseFullTextSearch;
    viewer->ShowSearchHighlights = ShowSearchHighlights;
    viewer->ShowPrintButton = ShowPrintButton;
    viewer->UseVirtualVolume = UseVirtualVolume;
    viewer->IconCategory = IconCategory;
    viewer->IconCategoryOpen = IconCategoryOpen;
    viewer->IconPage = IconPage;
    viewer->FontName = FontName;
    viewer->AltFont = AltFont;
    viewer->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        viewer->PrintSettings = PrintSettings;
    viewer->HelpFolder = HelpFolder;
    viewer->setWindowTitle(HelpTitle);
    viewer->HomePage = QDir(HelpFolder).filePath(HomePage);

    viewer->CustomizeHelp();
    if (viewer->StartError) {
        viewer->close();
        return nullptr;
    }
    return viewer;
}

void VorUravEngine::placeViewer(VorUravViewer *viewer) const
{
    // Placed by its frame's corner, the kind of position the main window
    // gave (its pos()), so that the first window's content lies 80 pixels
    // right of and below the main window's content, whatever the frames.
    const QSize frame = viewer->frameGeometry().size() - viewer->size();
    const QRect bounds(int(VorUravGlobals::UHelpLeft), int(VorUravGlobals::UHelpTop),
                       int(VorUravGlobals::UHelpWidth) + frame.width(), int(VorUravGlobals::UHelpHeight) + frame.height());
    const QRect placed = onScreen(bounds, viewer->minimumSize() + frame);
    if (viewer->pos() != placed.topLeft())
        viewer->move(placed.topLeft());
    if (viewer->size() != placed.size() - frame)
        viewer->resize(placed.size() - frame);
}

void VorUravEngine::showPlaced(VorUravViewer *viewer) const
{
    // Placed before it is shown. A window manager frames a shown window
    // only a little later, and a frame corner set in between lands on the
    // content's corner instead: the window would creep up and left by its
    // frame at every opening. Before it is shown, the corner given is the
    // frame's for the window manager to honour when it frames the window.
    if (!AutoSet)
        placeViewer(viewer);
    viewer->show();
    // A platform that frames the window as it is shown knows the frame
    // now, which must fit on the screen as well; where the frame comes
    // later this changes nothing.
    if (!AutoSet)
        placeViewer(viewer);
}

void VorUravEngine::Run(const QString &page)
{
    VorUravViewer *viewer = newViewer();
    if (!viewer)
        return;
    showPlaced(viewer);
    viewer->OpenPage(page);
}

void VorUravEngine::Run(const SearchTerm &term)
{
    VorUravViewer *viewer = newViewer();
    if (!viewer)
        return;
    showPlaced(viewer);
    viewer->OpenSearch(term.text);
}

void VorUravEngine::RunScript(const QString &script)
{
    Q_UNUSED(script);
}
