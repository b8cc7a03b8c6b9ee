// The main window as designed: the activity log under the keyboard (no
// caret, Control+A on the "Firmware" page), the Tab order on every page,
// and the controls' sizes and first states.
#include "app/window1.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "window1fixture.h"
#include "zevtest.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

using namespace Window1Test;

// Each slot builds its own main window with ZevTest::startMainWindow and keeps a ScriptedPrompts
// object alive for the whole slot, so no slot depends on the window state another slot leaves
// behind.
class TestWindow1Layout : public Window1Test::Fixture
{
    Q_OBJECT
private slots:
    // The log takes no typing, so it shows no caret; the scrolling keys
    // still move it.
    void activityLogShowsNoCaret()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        // Index 1 is the "Firmware" page, as the tab-order rows show, so the log is on the page
        // that is shown when it is given the focus.
        window->TabPanel1()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowActive(window));
        ActivityLog *log = window->StatusField();
        // Two hundred lines overflow the log's view, which gives the scroll bar a range; with a
        // short log, value and maximum would both be zero and the PageUp check could not pass.
        for (int i = 0; i < 200; ++i)
            Globals::SetStatusText(QStringLiteral("line %1").arg(i), false);
        log->setFocus();
        QTRY_VERIFY(log->hasFocus());
        // The flags must be exactly mouse selection. The next check also rules out keyboard
        // selection and editing, and with both gone the log draws no caret.
        QCOMPARE(log->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(!(log->textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable)));
        QScrollBar *bar = log->verticalScrollBar();
        // New lines leave the log scrolled to its bottom, so the PageUp below has room to move.
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(log, Qt::Key_PageUp);
        QVERIFY(bar->value() < bar->maximum());
        // PageDown is checked against the position PageUp left, not against the maximum, so it
        // only has to move the log down.
        const int up = bar->value();
        QTest::keyClick(log, Qt::Key_PageDown);
        QVERIFY(bar->value() > up);
    }

    // On the "Firmware" page Control+A selects the whole log even when the
    // log itself has the focus and nothing is selected; on another page the
    // window does nothing with it.
    void controlASelectsTheLogOnTheFirmwarePage_data()
    {
        // Each row gives the page index to show, whether the log or the tab bar gets the focus,
        // and whether Control+A must select the whole log.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("logFocused");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("firmware page, log focused") << 1 << true << true;
        QTest::newRow("firmware page, folder field focused") << 1 << false << true;
        QTest::newRow("port page") << 0 << false << false;
    }
    void controlASelectsTheLogOnTheFirmwarePage()
    {
        QFETCH(int, page);
        QFETCH(bool, logFocused);
        QFETCH(bool, selectsAll);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        window->TabPanel1()->setCurrentIndex(page);
        QVERIFY(QTest::qWaitForWindowActive(window));
        Globals::SetStatusText(QStringLiteral("first line"), false);
        Globals::SetStatusText(QStringLiteral("second line"), false);
        ActivityLog *log = window->StatusField();
        // The test starts with no selection, so a full selection afterwards can only come from the
        // key press.
        QVERIFY(!log->textCursor().hasSelection());
        // When the log is not focused, the focus goes to the tab bar, a control outside the log.
        QWidget *target = logFocused ? static_cast<QWidget *>(log) : window->TabPanel1()->tabBar();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        const QString all = log->toPlainText();
        // Only lengths are compared. Qt's selectedText turns each line break into a paragraph
        // separator of the same length, so a whole selection of "first line" and "second line"
        // matches the plain text's size.
        QCOMPARE(log->textCursor().selectedText().size(), selectsAll ? all.size() : 0);
    }

    // Tab follows the design's focus order on every page (every control
    // of the page enabled), and comes back to the page tabs.
    void tabOrderFollowsTheDesign_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        // Array controls are expected as name[index]: eleven band buttons 0 to 10 and fifteen
        // macro buttons 0 to 14, matching how visited names are built below.
        QStringList bands;
        for (int i = 0; i < 11; ++i)
            bands << QStringLiteral("BandSelected[%1]").arg(i);
        QStringList macros;
        for (int i = 0; i < 15; ++i)
            macros << QStringLiteral("CommandMacroButton[%1]").arg(i);
        QTest::newRow("Port") << 0
                              << QStringList{"SerialPortMenu", "PortCheck", "PortField", "RefreshPortButton",
                                             "TestCommunications"};
        QTest::newRow("Firmware") << 1
                                  << QStringList{"DefaultButton", "Browse", "FolderPath", "GetRevButton",
                                                 "CopyNewFilesButton", "SendZEVButton", "StatusField"};
        QTest::newRow("Operate") << 2
                                 << QStringList{"ClearCurrentFaultButton"} + bands
                                        + QStringList{"OperStby", "OnOff", "CurrentFault", "PAVoltage", "PACurrent",
                                                      "Temperature", "Band", "Power", "SWR"};
        QTest::newRow("Configuration") << 3
                                       << QStringList{"SaveConfig", "RestoreConfig", "DisplayFaultTable",
                                                      "EditBannerButton"};
        QTest::newRow("Command Tester") << 4
                                        << QStringList{"EditMacrosButton", "TesterField"} + macros
                                               + QStringList{"TesterTermField", "ClearButton"};
    }
    void tabOrderFollowsTheDesign()
    {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        window->TabPanel1()->setCurrentIndex(page);
        // Every child of the shown page is enabled, because disabled widgets take no Tab focus and
        // would drop out of the visited order.
        QWidget *shown = window->TabPanel1()->currentWidget();
        for (QWidget *control : shown->findChildren<QWidget *>())
            control->setEnabled(true);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTabBar *tabs = window->TabPanel1()->tabBar();
        // Starting on the tab bar means the first Tab moves into the page and the last must come
        // back to it.
        tabs->setFocus();
        QTRY_VERIFY(tabs->hasFocus());
        QStringList visited;
        // The loop presses Tab at most one more time than there are expected controls, so a cycle
        // that never reaches the tab bar still ends, and its extra entries make the comparison
        // fail.
        for (int step = 0; step <= order.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == tabs)
                break;
            // Controls that carry an "index" property are recorded with it, for example
            // "BandSelected[3]"; all others are recorded by object name alone.
            const QVariant index = focus->property("index");
            visited << (index.isValid() ? QStringLiteral("%1[%2]").arg(focus->objectName()).arg(index.toInt())
                                        : focus->objectName());
        }
        QCOMPARE(visited, order);
        QCOMPARE(QApplication::focusWidget(), tabs);
    }

    void designLayout()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow();
        window->show();
        QCOMPARE(window->centralWidget()->size(), QSize(600, 540));
        // Every push button is 25 pixels high once the window is open.
        for (QPushButton *button : window->findChildren<QPushButton *>())
            QCOMPARE(button->height(), 25);
        // The band buttons show their labels from the start: index 2 reads "5" and index 10 reads
        // "50".
        QCOMPARE(window->BandSelected(2)->text(), QStringLiteral("5"));
        QCOMPARE(window->BandSelected(10)->text(), QStringLiteral("50"));
        QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("---"));
        // At start, the fifth group box and the first band button are disabled, while clear-fault,
        // OperStby and OnOff are enabled.
        QVERIFY(!window->GroupBox5()->isEnabled());
        QVERIFY(!window->BandSelected(0)->isEnabled());
        QVERIFY(window->ClearCurrentFaultButton()->isEnabled());
        QVERIFY(window->OperStby()->isEnabled());
        QVERIFY(window->OnOff()->isEnabled());
    }
};

ZEV_TEST_MAIN(TestWindow1Layout)
#include "tst_window1layout.moc"
