#pragma once

// What the help viewer tests share: a viewer set up as the engine sets it
// up, and a contents plug-in that records what the window asks of it.

#include "help/helplistbox.h"
#include "help/helppictures.h"
#include "help/viewerhooks.h"
#include "help/voruravviewer.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTest>

namespace ViewerTestKit {

inline QString helpFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

// A viewer with the engine's settings, configured; not yet shown.
inline VorUravViewer *makeViewer(const QString &folder = helpFolder())
{
    HelpPictures::setFolder(helpFolder());
    auto *viewer = new VorUravViewer();
    viewer->UseFullTextSearch = true;
    viewer->ShowSearchHighlights = true;
    viewer->IconCategory = HelpPictures::bookblue();
    viewer->IconCategoryOpen = HelpPictures::bookblueopen();
    viewer->IconPage = HelpPictures::docwhite();
    viewer->FontName = QStringLiteral("Arial");
    viewer->AltFont = QStringLiteral("Helvetica");
    viewer->FontSize = 11;
    viewer->HelpFolder = folder;
    viewer->HomePage = QDir(folder).filePath(QStringLiteral("ZEV900Utility.html"));
    viewer->setWindowTitle(QStringLiteral("ZEV900 Utility Help"));
    return viewer;
}

// Stands in for the contents code: records each call, and fills a
// chapter with the rows given for its tag when it is expanded.
class RecordingContents final : public ViewerContents
{
public:
    QStringList calls;
    // Children per chapter tag: each "c:Name" a chapter (its tag "Name"),
    // anything else a page.
    QHash<QString, QStringList> children;

    void LoadTOC(VorUravViewer &) override { calls << QStringLiteral("LoadTOC"); }
    void ListIndex(VorUravViewer &) override { calls << QStringLiteral("ListIndex"); }
    void ListTOC(VorUravViewer &viewer, const QString &page) override
    {
        calls << QStringLiteral("ListTOC ") + QDir(viewer.HelpFolder).relativeFilePath(page);
    }
    int ListTOCFolder(VorUravViewer &viewer, const QVariant &chapter, const QString &address, int) override
    {
        calls << QStringLiteral("ListTOCFolder ") + address;
        const QStringList rows = children.value(chapter.toString());
        for (const QString &r : rows)
            addRow(*viewer.HelpList(), r);
        return int(rows.size());
    }
    void GetSelectedTopic(VorUravViewer &, int row, int pane) override
    {
        calls << QStringLiteral("GetSelectedTopic %1 %2").arg(row).arg(pane);
    }

    // A contents row as the contents code makes it.
    static void addRow(HelpListBox &list, const QString &row)
    {
        if (row.startsWith(QLatin1String("c:"))) {
            list.AddFolder(row.mid(2));
            list.setCell(list.LastIndex(), 2, QStringLiteral("chapter"));
            list.setCellTag(list.LastIndex(), 1, row.mid(2));
        } else {
            list.AddRow(row);
            list.setCell(list.LastIndex(), 2, QStringLiteral("page"));
        }
    }
};

// The titles of a list's rows, in screen order.
inline QStringList rowTitles(const HelpListBox *list)
{
    QStringList out;
    for (int i = 0; i < list->ListCount(); ++i)
        out.append(list->List(i));
    return out;
}

// A page of the shipped help.
inline QString page(const QString &name)
{
    return QDir(helpFolder()).filePath(name);
}

// A mouse press, move or release delivered straight to a control.
inline void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A test's viewer, shown on its home page, with the recording contents
// plug-in when asked for.
class ViewerFixture : public QObject
{
protected:
    QPointer<VorUravViewer> viewer;
    RecordingContents *contents = nullptr;

    void open(bool withContents = false)
    {
        viewer = makeViewer();
        if (withContents) {
            auto plugin = std::make_unique<RecordingContents>();
            contents = plugin.get();
            viewer->setContents(std::move(plugin));
        }
        viewer->CustomizeHelp();
        QVERIFY(!viewer->StartError);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        viewer->OpenPage(QString());
    }

    void closeViewer()
    {
        if (viewer) {
            viewer->close();
            delete viewer;
        }
        contents = nullptr;
    }
};

} // namespace ViewerTestKit
