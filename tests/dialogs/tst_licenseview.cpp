/*
 * Checks the About window and the licence viewer it opens through their static showWindow,
 * instance and exists entry points: layout, texts, key handling and single-window behaviour. init
 * points the help folder at the Help folder beside the test binary and clears the file to display.
 * cleanup closes every window and requires that neither window still exists, so each test must
 * leave both closable. viewFromAbout swaps the help folder for a temporary one to feed the viewer
 * a missing, unreadable, malformed or small licence, and expects an error prompt instead of a
 * viewer when loading fails.
 */
#include "dialogs/aboutwindow.h"
#include "dialogs/licenseview.h"
#include "dialogs/progresswheel.h"
#include "foundation/globals.h"
#include "scriptedprompts.h"
#include "windowtools.h"
#include "zevtest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

using namespace ZevTest;

namespace {

// Row value in viewFromAbout_data that means the licence in the default help folder is used as it
// is, so no temporary file is written for that row.
const QString kShippedHelp = QStringLiteral("shipped");

} // namespace

// The About window and the licence viewer it opens.
class TestLicenseView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The About window's version label is compared with "Version " ZEV_VERSION, so the
        // application version is set from the same macro before any window is built.
        QCoreApplication::setApplicationVersion(QStringLiteral(ZEV_VERSION));
    }

    void init()
    {
        // Each test starts from the Help folder next to the test binary; viewFromAbout may
        // redirect it to a temporary folder, and this reset undoes that for the next test.
        Globals::appHelpFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
        // Cleared so viewFromAbout can tell that the About button set it to "License.rtf".
        Globals::fileToDisplay.clear();
    }

    void cleanup()
    {
        // Closing must destroy both windows, not just hide them; a window that survives fails
        // these checks and would leak into the next test.
        closeAllWindows();
        QVERIFY(!AboutWindow::exists());
        QVERIFY(!LicenseView::exists());
    }

    void aboutShowsVersionAndDesign()
    {
        AboutWindow::showWindow();
        AboutWindow *about = AboutWindow::instance();
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("About"));
        // The fixed size and button geometries below pin the layout, so any change to the window's
        // layout means updating these numbers.
        QCOMPARE(about->size(), QSize(398, 213));
        // No maximize button, and closing the About window must not quit the application.
        QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!about->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(about->StaticText1()->text(), QStringLiteral("Quorvane ZEV Utility"));
        QCOMPARE(about->StaticText2()->text(), QStringLiteral("Version " ZEV_VERSION));
        QCOMPARE(about->StaticText2()->font().pixelSize(), 12);
        // The four credit labels must carry text and stay non-bold, unlike the title.
        for (QLabel *credit : {about->StaticText3(), about->StaticText4(), about->StaticText5(), about->StaticText6()}) {
            QVERIFY(!credit->text().isEmpty());
            QVERIFY(!credit->font().bold());
        }
        QVERIFY(!about->Canvas1()->pixmap().isNull());
        QCOMPARE(about->PushButton2()->geometry(), QRect(20, 176, 182, 30));
        QCOMPARE(about->PushButton1()->geometry(), QRect(288, 176, 90, 30));
        QCOMPARE(about->PushButton2()->text(), QStringLiteral("View License Agreement"));
        QCOMPARE(about->PushButton1()->text(), QStringLiteral("Ok"));
    }

    void aboutTwiceIsOneWindowNotRefilled()
    {
        AboutWindow::showWindow();
        AboutWindow *first = AboutWindow::instance();
        // The marker shows that the second showWindow reuses the open window without resetting its
        // labels.
        first->StaticText2()->setText(QStringLiteral("marker"));
        AboutWindow::showWindow();
        QCOMPARE(AboutWindow::instance(), first);
        QCOMPARE(first->StaticText2()->text(), QStringLiteral("marker"));
        QCOMPARE(visibleCount("AboutWindow"), 1);
    }

    void aboutFreshAfterClose()
    {
        AboutWindow::showWindow();
        AboutWindow *first = AboutWindow::instance();
        // OK destroys the window, so the next showWindow must build a new one: the marker is gone
        // and the version text is back.
        first->StaticText2()->setText(QStringLiteral("marker"));
        first->PushButton1()->click();
        QVERIFY(!AboutWindow::exists());
        AboutWindow::showWindow();
        QVERIFY(AboutWindow::exists());
        QCOMPARE(AboutWindow::instance()->StaticText2()->text(), QStringLiteral("Version " ZEV_VERSION));
        QCOMPARE(AboutWindow::instance()->PushButton1()->height(), 30);
        QCOMPARE(visibleCount("AboutWindow"), 1);
    }

    void aboutClickOnBackgroundCloses_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("window background") << "window";
        QTest::newRow("group box") << "group";
        QTest::newRow("label") << "label";
    }

    void aboutClickOnBackgroundCloses()
    {
        QFETCH(QString, where);
        AboutWindow::showWindow();
        AboutWindow *about = AboutWindow::instance();
        QWidget *target = about;
        QPoint at(5, 5);
        // Clicking the window background, a point inside the group box or a credit label all close
        // the About window.
        if (where == QLatin1String("group")) {
            target = about->GroupBox1();
            at = QPoint(300, 10);
        } else if (where == QLatin1String("label")) {
            target = about->StaticText6();
            at = target->rect().center();
        }
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!AboutWindow::exists());
    }

    void aboutKeysPressNothing()
    {
        ScriptedPrompts prompts;
        AboutWindow::showWindow();
        AboutWindow *about = AboutWindow::instance();
        // Each key goes through both pressKey and QTest::keyClick; neither path may close the
        // window, open the viewer or show a prompt.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            pressKey(about, key);
            QTest::keyClick(about, key);
        }
        // Return with OK focused must still not press it.
        about->PushButton1()->setFocus();
        pressKey(about, Qt::Key_Return);
        QVERIFY(AboutWindow::exists());
        QVERIFY(about->isVisible());
        QVERIFY(!LicenseView::exists());
        QCOMPARE(prompts.shown.size(), 0);
    }

    // The viewer opened from the About window, with the licence file in
    // several states.
    void viewFromAbout_data()
    {
        QTest::addColumn<QString>("licence"); // "shipped", "missing", "folder" or the file's contents
        QTest::addColumn<bool>("loads");

        // Only the shipped licence and the small well-formed RTF load; a missing file, a folder in
        // the file's place, unbalanced braces and non-RTF text all fail.
        QTest::newRow("shipped licence") << kShippedHelp << true;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("a folder in its place") << "folder" << false;
        QTest::newRow("unbalanced braces") << "{\\rtf1 {\\b x}" << false;
        QTest::newRow("not rtf") << "plain text" << false;
        QTest::newRow("small rtf") << "{\\rtf1 {\\b Small} licence}" << true;
    }

    void viewFromAbout()
    {
        QFETCH(QString, licence);
        QFETCH(bool, loads);

        // Made for every row, but only used as the help folder when the row is not the shipped
        // licence; QTemporaryDir removes it when the test ends.
        QTemporaryDir help;
        if (licence != kShippedHelp) {
            Globals::appHelpFolder = help.path();
            const QString path = help.filePath(QStringLiteral("License.rtf"));
            if (licence == QLatin1String("folder")) {
                // A directory named License.rtf exists at the path but cannot be read as a file.
                QVERIFY(QDir().mkpath(path));
            } else if (licence != QLatin1String("missing")) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(licence.toUtf8());
            }
        }

        ScriptedPrompts prompts;
        AboutWindow::showWindow();
        AboutWindow *about = AboutWindow::instance();
        about->PushButton2()->click();
        // The About button records which file the viewer should display.
        QCOMPARE(Globals::fileToDisplay, QStringLiteral("License.rtf"));
        // Runs pending deferred deletions so any window scheduled for deletion is gone before
        // exists() is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(AboutWindow::exists());
        QVERIFY(about->isVisible());
        QCOMPARE(LicenseView::exists(), loads);
        if (loads) {
            LicenseView *viewer = LicenseView::instance();
            QVERIFY(viewer->isVisible());
            // The viewer is modeless, so the About window stays usable beside it.
            QVERIFY(!viewer->isModal());
            QCOMPARE(viewer->windowTitle(), QStringLiteral("ZEV Utility License Agreement"));
            QCOMPARE(viewer->size(), QSize(765, 503));
            // The progress wheel must be hidden once loading has finished.
            QVERIFY(!viewer->ProgressWheel1()->isVisible());
            QCOMPARE(viewer->PushButton1()->geometry(), QRect(654, 466, 80, 30));
            QVERIFY(viewer->TextArea1()->isReadOnly());
            QVERIFY(!viewer->TextArea1()->document()->isEmpty());
            // The licence is shown from its start: scroll bar and cursor both at 0.
            QCOMPARE(viewer->TextArea1()->verticalScrollBar()->value(), 0);
            QCOMPARE(viewer->TextArea1()->textCursor().position(), 0);
            QCOMPARE(prompts.shown.size(), 0);
        } else {
            // A failed load shows exactly one prompt naming the file, with a non-empty
            // explanation, and no viewer appears.
            QCOMPARE(prompts.texts(), QStringList({QStringLiteral("ERROR: File not found! (License.rtf)")}));
            QVERIFY(!prompts.shown.first().explanation.isEmpty());
            QCOMPARE(visibleCount("LicenseView"), 0);
            // The program goes on: the About window still works.
            about->PushButton1()->click();
            // The About window outlives the failed load, and OK still closes it.
            QVERIFY(!AboutWindow::exists());
        }
    }

    void viewerShowsFormattedLicence()
    {
        // instance() is called here without the About window, so the file to display must be set
        // first.
        Globals::fileToDisplay = QStringLiteral("License.rtf");
        LicenseView *viewer = LicenseView::instance();
        QVERIFY(viewer);
        // The title the viewer gives itself; the About window replaces it.
        QCOMPARE(viewer->windowTitle(), QStringLiteral("ZEV900 License Agreement"));
        QTextDocument *document = viewer->TextArea1()->document();
        // RTF formatting must reach the document: the heading is the first line, "No warranty" is
        // bold and "merchantability" is italic.
        QVERIFY(document->toPlainText().startsWith(QStringLiteral("ZEV Utility License Agreement\n")));
        QCOMPARE(document->find(QStringLiteral("No warranty")).charFormat().fontWeight(), int(QFont::Bold));
        QVERIFY(document->find(QStringLiteral("merchantability")).charFormat().fontItalic());
    }

    void viewerAgainIsNotReloaded()
    {
        ScriptedPrompts prompts;
        AboutWindow::showWindow();
        AboutWindow::instance()->PushButton2()->click();
        LicenseView *viewer = LicenseView::instance();
        QVERIFY(viewer);
        // Both are changed by hand: the text must survive a second click because nothing is
        // reloaded, while the title is set again by the About button.
        viewer->TextArea1()->setPlainText(QStringLiteral("marker"));
        viewer->setWindowTitle(QStringLiteral("changed"));
        AboutWindow::instance()->PushButton2()->click();
        QCOMPARE(LicenseView::instance(), viewer);
        QCOMPARE(viewer->TextArea1()->toPlainText(), QStringLiteral("marker"));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("ZEV Utility License Agreement"));
        QCOMPARE(visibleCount("LicenseView"), 1);
        QCOMPARE(visibleCount("AboutWindow"), 1);
    }

    void viewerKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("return") << int(Qt::Key_Return) << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << true;
    }

    void viewerKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        Globals::fileToDisplay = QStringLiteral("License.rtf");
        LicenseView *viewer = LicenseView::instance();
        QVERIFY(viewer);
        // The close button is not auto-default, so Return and Enter must not press it; only Escape
        // closes the viewer.
        QVERIFY(!viewer->PushButton1()->autoDefault());
        pressKey(viewer, Qt::Key(key));
        QCOMPARE(LicenseView::exists(), !closes);
        if (!closes) {
            // Also with the button holding the focus.
            viewer->PushButton1()->setFocus();
            // Repeated with the button focused, where an auto-default button would have been
            // pressed.
            pressKey(viewer, Qt::Key(key));
            QVERIFY(LicenseView::exists());
            QVERIFY(viewer->isVisible());
        }
    }
};

ZEV_TEST_MAIN(TestLicenseView)
#include "tst_licenseview.moc"
