// The activity log is read-only: its context menu offers "Copy" and
// "Select All" and nothing that removes text, and Control+X copies without
// removing (the record of a failed load must survive a stray key).
#include "foundation/activitylog.h"

#include "zevtest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Two log lines, each ended by a newline; the nine characters of "10:00:00 " put "Loading
// firmware" at positions 9 to 25, which selectLoadingFirmware relies on.
const QString kText = QStringLiteral("10:00:00 Loading firmware\n10:00:05 ZEV firmware load failed\n");

// Opens the log's context menu, lets inspect() look at it while it is up,
// then closes it (or leaves that to inspect(), which may choose an entry).
void withContextMenu(ActivityLog *log, const std::function<void(QMenu *)> &inspect)
{
    // The zero timer fires only inside an event loop, so seen is true by the final check only if
    // the menu ran its own loop while open; a failing QVERIFY in the lambda just leaves the
    // lambda, and that final check then fails the test.
    bool seen = false;
    QTimer::singleShot(0, log, [&seen, &inspect] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        seen = true;
        inspect(menu);
        // A chosen entry has already closed the menu; closing one that is still up ends its loop
        // so sendEvent can return.
        if (menu->isVisible())
            menu->close();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
    QApplication::sendEvent(log->viewport(), &event);
    QVERIFY(seen);
}

// Selects "Loading firmware" in the first line of kText.
void selectLoadingFirmware(ActivityLog *log)
{
    // Position 9 lies just past "10:00:00 ", and 25 just after the 16 characters of "Loading
    // firmware".
    QTextCursor cursor(log->document());
    cursor.setPosition(9);
    cursor.setPosition(25, QTextCursor::KeepAnchor);
    log->setTextCursor(cursor);
}

// Gives the first action with exactly this text, or nullptr when there is none.
QAction *entry(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestActivityLogMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuEntries_data();
    void menuEntries();
    void choosingAnEntry_data();
    void choosingAnEntry();
    void controlXCopies_data();
    void controlXCopies();

private:
    // Made anew in init and dropped in cleanup, so no text or selection passes from one row to the
    // next.
    std::unique_ptr<ActivityLog> mLog;
};

void TestActivityLogMenu::init()
{
    mLog = std::make_unique<ActivityLog>();
    mLog->resize(400, 200);
    mLog->show();
    QVERIFY(QTest::qWaitForWindowExposed(mLog.get()));
    // A known clipboard text shows whether a choice left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void TestActivityLogMenu::cleanup()
{
    mLog.reset();
}

void TestActivityLogMenu::menuEntries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("copyEnabled");
    QTest::addColumn<bool>("selectAllEnabled");
    // Copy needs a selection; Select All is off only for a log with no text, reached here by
    // appending an empty string.
    QTest::newRow("lines, part selected") << kText << true << true << true;
    QTest::newRow("lines, nothing selected") << kText << false << false << true;
    QTest::newRow("empty log") << QString() << false << false << false;
}

void TestActivityLogMenu::menuEntries()
{
    QFETCH(QString, text);
    QFETCH(bool, select);
    mLog->appendLine(text);
    const QString original = mLog->toPlainText();
    if (select)
        selectLoadingFirmware(mLog.get());
    QStringList entries;
    bool copyEnabled = false;
    bool selectAllEnabled = false;
    withContextMenu(mLog.get(), [&](QMenu *menu) {
        for (QAction *action : menu->actions())
            entries.append(action->text());
        // The pointer is tested first, so an absent entry reads as disabled instead of crashing.
        copyEnabled = entry(menu, QStringLiteral("Copy")) && entry(menu, QStringLiteral("Copy"))->isEnabled();
        selectAllEnabled =
            entry(menu, QStringLiteral("Select All")) && entry(menu, QStringLiteral("Select All"))->isEnabled();
    });
    // Separators have empty text and would appear here as "", so this also rules out any separator
    // or third entry.
    QCOMPARE(entries, (QStringList{"Copy", "Select All"}));
    QTEST(copyEnabled, "copyEnabled");
    QTEST(selectAllEnabled, "selectAllEnabled");
    QCOMPARE(mLog->toPlainText(), original);
}

void TestActivityLogMenu::choosingAnEntry_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("clipboard");
    // Copy keeps the selection and puts it on the clipboard; Select All widens the selection and
    // leaves "before" on the clipboard.
    QTest::newRow("Copy") << "Copy" << "Loading firmware" << "Loading firmware";
    // The whole text, as a selection gives it (paragraph separators).
    QTest::newRow("Select All") << "Select All" << "all" << "before";
}

void TestActivityLogMenu::choosingAnEntry()
{
    QFETCH(QString, choice);
    QFETCH(QString, selected);
    mLog->appendLine(kText);
    const QString original = mLog->toPlainText();
    // "all" is a marker: selectedText gives line breaks as U+2029, so the whole text is converted
    // to match.
    if (selected == QLatin1String("all"))
        selected = QString(original).replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    selectLoadingFirmware(mLog.get());

    withContextMenu(mLog.get(), [&choice](QMenu *menu) {
        QAction *action = entry(menu, choice);
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    QCOMPARE(mLog->textCursor().selectedText(), selected);
    QTEST(QGuiApplication::clipboard()->text(), "clipboard");
    QCOMPARE(mLog->toPlainText(), original);
}

void TestActivityLogMenu::controlXCopies_data()
{
    QTest::addColumn<bool>("fromWindow");
    QTest::newRow("the key on the log") << false;
    // The main window's own Control+X on the "Firmware" page.
    QTest::newRow("the main window's shortcut") << true;
}

void TestActivityLogMenu::controlXCopies()
{
    QFETCH(bool, fromWindow);
    mLog->appendLine(kText);
    const QString original = mLog->toPlainText();
    selectLoadingFirmware(mLog.get());

    // The first row types Control+X into the log; the second calls the handler that the main
    // window's key goes through, which must report the key as handled.
    if (fromWindow)
        QVERIFY(mLog->handleShortcutKey(QStringLiteral("x"), false));
    else
        QTest::keyClick(mLog.get(), Qt::Key_X, Qt::ControlModifier);
    // Both ways copy exactly the selected words and remove nothing from the log.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Loading firmware"));
    QCOMPARE(mLog->toPlainText(), original);
}

ZEV_TEST_MAIN(TestActivityLogMenu)
#include "tst_activitylogmenu.moc"
