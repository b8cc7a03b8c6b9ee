// The help window's page side: starting up, showing files by kind, one
// document-complete per load, the links the user follows, the status line.
#include "zevtest.h"

#include "help/helppageview.h"
#include "help/paintcanvas.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include "viewertestkit.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

using ViewerTestKit::RecordingContents;

namespace {

// Writes the bytes, replacing what the file held. QVERIFY records a failure and returns from write
// only, so the calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Stands in for the search: its highlighted text, or none.
class FixedHighlight final : public ViewerSearch
{
public:
    // The text SearchHighlight returns; it is empty unless highlightedPages sets it.
    QString text;
    void StartSearch(VorUravViewer &) override {}
    QString SearchHighlight(VorUravViewer &, const QString &, const QString &) override { return text; }
    void OpenSearch(VorUravViewer &, const QString &) override {}
};

} // namespace

// Each test gets a fresh viewer over a temporary folder, with its contents and search replaced by
// recording ones. No page is opened in init, so completes starts at 0.
class TestViewerPage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QPointer<VorUravViewer> viewer;
    // Plain pointers into objects the viewer now owns through the unique_ptrs handed to it; they
    // stay valid only while the viewer lives.
    RecordingContents *contents = nullptr;
    FixedHighlight *search = nullptr;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<QSignalSpy> completes;

    QString file(const QString &name) const { return dir.filePath(name); }

    // Emits the click without waiting, because several of these links load nothing.
    void follow(const QString &link)
    {
        emit viewer->HelpView()->anchorClicked(QUrl(link));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        write(file("page.html"), "<html><body><h1>Page marker</h1><a href=\"my%20page.htm#sec\">x</a></body></html>");
        write(file("my page.htm"), "<html><body><p>top</p><a name=\"sec\"></a><p>Section marker</p></body></html>");
        // A .txt.png name that loads as text, so the first suffix decides the kind.
        write(file("notes.txt.png"), "<b>plain text marker</b>");
        QImage photo(4, 3, QImage::Format_RGB32);
        photo.fill(Qt::red);
        // An upper-case suffix, which is still shown as a picture.
        QVERIFY(photo.save(file("photo.PNG"), "PNG"));
        write(file("clip.swf"), "not really a movie");
        write(file("data.xyz"), "unknown kind");
        // The page holding Home marker, which OpenPage with no page shows in
        // openPageRecordsWithoutBack.
        write(file("ZEV900Utility.html"), "<html><body>Home marker</body></html>");
    }

    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
        viewer = ViewerTestKit::makeViewer(dir.path());
        auto c = std::make_unique<RecordingContents>();
        contents = c.get();
        // Both are replaced before CustomizeHelp, so its calls reach the recorders.
        viewer->setContents(std::move(c));
        auto s = std::make_unique<FixedHighlight>();
        search = s.get();
        viewer->setSearch(std::move(s));
        viewer->CustomizeHelp();
        QVERIFY(!viewer->StartError);
        viewer->show();
        // No wait for the window and no OpenPage, so each test starts with no load completed.
        completes = std::make_unique<QSignalSpy>(viewer->HelpView(), &HelpPageView::DocumentComplete);
    }

    void cleanup()
    {
        completes.reset();
        if (viewer) {
            viewer->close();
            delete viewer;
        }
        prompts.reset();
    }

    // ------------------------------------------------------------ start

    void customizeHelpConfigures()
    {
        // CustomizeHelp reads the contents first, then the index.
        QCOMPARE(contents->calls, (QStringList{"LoadTOC", "ListIndex"}));
        QVERIFY(!viewer->BtnPrint()->isVisible());
        QCOMPARE(viewer->StatusLabel()->font().pixelSize(), 11);
        QVERIFY(prompts->shown.isEmpty());
    }

    void missingHelpFolder()
    {
        // A folder that does not exist; unique_ptr deletes this second viewer when the test ends.
        std::unique_ptr<VorUravViewer> lost(ViewerTestKit::makeViewer(dir.filePath("Nowhere")));
        lost->setContents(std::make_unique<RecordingContents>());
        lost->CustomizeHelp();
        QVERIFY(lost->StartError);
        // The missing folder gives one beep and one caution message that names the folder.
        QCOMPARE(prompts->count("beep"), 1);
        QCOMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
        QCOMPARE(prompts->shown.last().explanation,
                 QStringLiteral("The \"Nowhere\" folder is missing! This folder must remain in the same directory as "
                                "the application."));
        QCOMPARE(prompts->shown.last().icon, Prompts::Icon::Caution);
    }

    void openPageWithNoPageAndNoHome()
    {
        viewer->HomePage.clear();
        contents->calls.clear();
        viewer->OpenPage(QString());
        // With no page and no home, OpenPage only asks the contents to list "." and loads nothing.
        QCOMPARE(contents->calls, QStringList{"ListTOC ."});
        QCOMPARE(viewer->history().count(), 1);
        QVERIFY(viewer->HelpView()->currentFile().isEmpty());
    }

    void openPageRecordsWithoutBack()
    {
        viewer->OpenPage(QString());
        QTRY_COMPARE(completes->count(), 1);
        // The home page is recorded (count 2), yet Back stays off.
        QCOMPARE(viewer->history().count(), 2);
        QVERIFY(!viewer->IsBackHistory());
        QVERIFY(viewer->HelpView()->toPlainText().contains("Home marker"));
        // Events handled after the completion add no second entry.
        QCoreApplication::processEvents();
        QCOMPARE(viewer->history().count(), 2);
    }

    // ------------------------------------------------------------ kinds

    void loadHelpFileKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("toDesktop");
        QTest::addColumn<int>("completions");
        // A picture is shown as an img element and is not recorded.
        QTest::newRow("picture, not recorded") << "photo.PNG" << "<img" << false << false << 1;
        QTest::newRow("html page") << "page.html" << "Page marker" << true << false << 1;
        QTest::newRow("text decided first") << "notes.txt.png" << "<b>plain text marker</b>" << true << false << 1;
        QTest::newRow("movie to the desktop") << "clip.swf" << "" << false << true << 1;
        // An unknown kind and a missing file both load nothing, complete nothing and show no
        // message.
        QTest::newRow("unknown kind") << "data.xyz" << "" << false << false << 0;
        QTest::newRow("missing file") << "gone.htm" << "" << false << false << 0;
    }

    void loadHelpFileKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, shows);
        QFETCH(bool, recorded);
        QFETCH(bool, toDesktop);
        QFETCH(int, completions);
        viewer->LoadHelpFile(file(name), true, false, QString());
        // A short wait lets any completing load finish; rows with no completion give nothing to
        // wait for.
        QTest::qWait(20);
        QCOMPARE(completes->count(), completions);
        // A picture has no text, so its HTML is checked instead.
        if (name == QLatin1String("photo.PNG"))
            QVERIFY(viewer->HelpView()->toHtml().contains(shows));
        else if (!shows.isEmpty())
            QVERIFY(viewer->HelpView()->toPlainText().contains(shows));
        else
            QVERIFY(viewer->HelpView()->toPlainText().isEmpty());
        // A recorded load adds one entry to the one already there.
        QCOMPARE(viewer->history().count(), recorded ? 2 : 1);
        QCOMPARE(viewer->IsBackHistory(), recorded);
        QCOMPARE(prompts->count("desktop"), toDesktop ? 1 : 0);
        if (toDesktop)
            QCOMPARE(prompts->shown.last().text, QUrl::fromLocalFile(file(name)).toString());
        QCOMPARE(prompts->count("message"), 0);
        // The window's own loads never add to the history when they complete.
        QCOMPARE(viewer->history().count(), recorded ? 2 : 1);
    }

    void highlightedPages()
    {
        search->text = QStringLiteral("<p>HIGHLIGHT marker</p>");
        // With highlighting asked for, the view shows the text SearchHighlight returned, under the
        // file's name.
        viewer->LoadHelpFile(file("page.html"), true, true, QStringLiteral("page"));
        QTRY_COMPARE(completes->count(), 1);
        QVERIFY(viewer->HelpView()->toPlainText().contains("HIGHLIGHT marker"));
        QCOMPARE(viewer->HelpView()->currentFile(), file("page.html"));

        viewer->UseFullTextSearch = false;
        // With full-text search off, the file is shown as written.
        viewer->LoadHelpFile(file("page.html"), false, true, QStringLiteral("page"));
        QVERIFY(viewer->HelpView()->toPlainText().contains("Page marker"));

        viewer->UseFullTextSearch = true;
        // An empty highlight falls back to the file itself.
        search->text.clear();
        viewer->LoadHelpFile(file("page.html"), false, true, QStringLiteral("page"));
        QVERIFY(viewer->HelpView()->toPlainText().contains("Page marker"));
        QTRY_COMPARE(completes->count(), 3);
    }

    // ------------------------------------------------------------ links

    // A page reached by a link with a blank and an anchor in its address
    // is recorded and selected in the contents.
    void linkWithBlankAndAnchorIsRecorded()
    {
        viewer->LoadHelpFile(file("page.html"), false, false, QString());
        QTRY_COMPARE(completes->count(), 1);
        contents->calls.clear();
        follow(QStringLiteral("my%20page.htm#sec"));
        QTRY_COMPARE(completes->count(), 2);
        QVERIFY(viewer->HelpView()->toPlainText().contains("Section marker"));
        QCOMPARE(viewer->history().file(0), file("my page.htm"));
        QVERIFY(viewer->IsBackHistory());
        // The contents are asked to select the decoded file name, with the anchor dropped.
        QCOMPARE(contents->calls, QStringList{"ListTOC my page.htm"});

        // A jump inside the page shown is no load.
        follow(QStringLiteral("#sec"));
        QTest::qWait(20);
        // A link to an anchor in the shown page completes no load and leaves the history alone.
        QCOMPARE(completes->count(), 2);
        QCOMPARE(viewer->history().count(), 2);
    }

    void outsideLinksGoToTheDesktop_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("web") << "http://example.org/manual";
        QTest::newRow("mail in capitals") << "MAILTO:ops@example.org";
        QTest::newRow("http inside a local address") << "file:///tmp/http://x.htm";
    }

    void outsideLinksGoToTheDesktop()
    {
        QFETCH(QString, link);
        viewer->LoadHelpFile(file("page.html"), false, false, QString());
        QTRY_COMPARE(completes->count(), 1);
        follow(link);
        QTest::qWait(20);
        // No load: the page shown stays and only the desktop is asked.
        QCOMPARE(completes->count(), 1);
        QCOMPARE(prompts->count("desktop"), 1);
        QCOMPARE(prompts->shown.last().text, QUrl(link).toString());
        QCOMPARE(viewer->HelpView()->currentFile(), file("page.html"));
    }

    void outsideLinkTheDesktopCannotOpen()
    {
        // The recorder's desktop call fails, and its reason becomes the message explanation.
        prompts->desktopOpens = false;
        follow(QStringLiteral("https://example.org"));
        QTRY_COMPARE(prompts->texts("message"), QStringList{"The Help System encounted a problem."});
        QCOMPARE(prompts->shown.last().explanation, QStringLiteral("no desktop in tests"));
    }

    // The desktop's opener starts but has nothing to open the file or
    // address with: its reason is shown once it has said so, while the
    // page shown stays.
    void theOpenerCannotOpen_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("explanation");
        const QString noMethod = QStringLiteral("xdg-open ended with status 3 (no application was found to open it): "
                                                "xdg-open: no method available for opening '%1'");
        QTest::newRow("web link") << "https://example.org/a" << "The Help System encounted a problem."
                                  << noMethod.arg("https://example.org/a");
        // A movie is opened through the HTML viewer's path, so the message is the viewer's, with
        // code 503.
        QTest::newRow("movie") << "clip.swf" << "The Help System's HTML Viewer encounted a problem."
                               << "HTMLViewer.Error (503): " + noMethod.arg(file("clip.swf"));
    }

    void theOpenerCannotOpen()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(QString, explanation);
        const QString opener = file("xdg-open");
        // A script that prints the no-method line to stderr and exits with status 3, the status
        // the expected explanation names.
        write(opener, "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The recorder runs this script as the desktop opener.
        prompts->desktopCommand = {opener};
        viewer->LoadHelpFile(file("page.html"), false, false, QString());
        QTRY_COMPARE(completes->count(), 1);
        follow(target);
        QCOMPARE(prompts->count("desktop"), 1);
        // The open is requested at once, but the message comes only after the script ends, hence
        // the QTRY below.
        QCOMPARE(prompts->count("message"), 0);
        QTRY_COMPARE(prompts->texts("message"), QStringList{message});
        QCOMPARE(prompts->shown.last().explanation, explanation);
        QCOMPARE(viewer->HelpView()->currentFile(), file("page.html"));
        QVERIFY(viewer->HelpView()->toPlainText().contains("Page marker"));
    }

    // Script links reach the engine's hook, which runs nothing; without an
    // engine the view is left to load the address and says it cannot.
    void scriptLinks()
    {
        VorUravEngine engine(dir.path(), QPoint(0, 0));
        VorUravGlobals::setVorUrav(&engine);
        // With an engine the link is handed to it: no load and no prompt.
        follow(QStringLiteral("UHScript:say%20'hi'%26bye"));
        QTest::qWait(20);
        QCOMPARE(completes->count(), 0);
        QVERIFY(prompts->shown.isEmpty());

        VorUravGlobals::setVorUrav(nullptr);
        follow(QStringLiteral("UHScript:say"));
        // Without an engine the view tries the address, reports 404 Not Found and still completes
        // once.
        QTRY_COMPARE(completes->count(), 1);
        QCOMPARE(prompts->texts("message"), QStringList{"The Help System's HTML Viewer encounted a problem."});
        QVERIFY(prompts->shown.last().explanation.startsWith("HTMLViewer.Error (404): Not Found"));
    }

    // A failed load says so, then completes once.
    void brokenLinkReportsAnError()
    {
        QSignalSpy errors(viewer->HelpView(), &HelpPageView::Error);
        viewer->LoadHelpFile(file("page.html"), false, false, QString());
        QTRY_COMPARE(completes->count(), 1);
        follow(QStringLiteral("nothing-here.htm"));
        QTRY_COMPARE(completes->count(), 2);
        // The failed load emits Error once with 404, beeps once, and leaves the history and the
        // shown file as they were.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 404);
        QCOMPARE(prompts->count("beep"), 1);
        QCOMPARE(viewer->history().count(), 1);
        QCOMPARE(viewer->HelpView()->currentFile(), file("page.html"));
    }

    void viewerErrorText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("404") << 404 << "Not Found" << "HTMLViewer.Error (404): Not Found";
        // Code and text are joined as "HTMLViewer.Error (code): text", even when the text is
        // empty.
        QTest::newRow("negative, empty") << -1 << "" << "HTMLViewer.Error (-1): ";
    }

    void viewerErrorText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, explanation);
        emit viewer->HelpView()->Error(code, text);
        // Emitting Error directly gives a beep, then the caution message, in that order.
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown.at(0).kind, QStringLiteral("beep"));
        QCOMPARE(prompts->shown.at(1).text, QStringLiteral("The Help System's HTML Viewer encounted a problem."));
        QCOMPARE(prompts->shown.at(1).explanation, explanation);
        QCOMPARE(prompts->shown.at(1).icon, Prompts::Icon::Caution);
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("hovered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("web link") << "http://example.org/a" << "http://example.org/a";
        // A script link shows a fixed text instead of its address.
        QTest::newRow("script") << "UHScript:go" << "Click to Run Script";
        // A local page clears the line.
        QTest::newRow("local page") << "port.htm" << "";
        QTest::newRow("nothing") << "" << "";
    }

    void statusLine()
    {
        QFETCH(QString, hovered);
        QFETCH(QString, shown);
        viewer->LoadHelpFile(file("page.html"), false, false, QString());
        // Set to "old" first, so a cleared line can be told apart from one never set.
        viewer->StatusLabel()->setText(QStringLiteral("old"));
        emit viewer->HelpView()->highlighted(QUrl(hovered));
        QCOMPARE(viewer->StatusLabel()->text(), shown);
    }
};

// Entry point that runs the private slots of TestViewerPage as tests.
ZEV_TEST_MAIN(TestViewerPage)
#include "tst_viewerpage.moc"
