/*
 * Exercises the application's small windows against a running main window: the cached 48-pixel
 * icon, the progress window's clamping and reset, the modal yes/cancel question, the reused
 * message box and the new-firmware notice with its release-notes hand-off. initTestCase starts the
 * main window once. cleanup closes every other top-level window and runs deferred deletions, so
 * each test begins with no other window left. Modal windows are driven from inside their own event
 * loop through ScriptedPrompts.modalActions. The tests compare its record of shown prompts and
 * desktop hand-offs, and its desktopOpens flag decides whether a hand-off succeeds.
 */
#include "app/window1.h"
#include "dialogs/apppictures.h"
#include "dialogs/messagewindow.h"
#include "dialogs/mymsgboxwin.h"
#include "dialogs/myyeswindow.h"
#include "dialogs/progresswin.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "windowtools.h"
#include "zevtest.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using namespace ZevTest;

namespace {

// The next widget Tab moves to.
QWidget *nextFocusable(QWidget *from)
{
    // Walks the focus chain until a widget accepts Tab focus; if none does, the walk wraps round
    // and returns the starting widget.
    QWidget *w = from->nextInFocusChain();
    while (w != from && !(w->focusPolicy() & Qt::TabFocus))
        w = w->nextInFocusChain();
    return w;
}

void flushDeletes()
{
    // Runs pending deferred deletions now, so windows closed in a test are destroyed before the
    // next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The progress window, the question and message windows, the new-firmware
// notice and the application icon.
class TestSmallWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(ZevTest::startMainWindow());
    }

    void cleanupTestCase()
    {
        ZevTest::discardMainWindow();
    }

    void cleanup()
    {
        // Every top-level window except the main window is closed; the main window lives across
        // all tests and is discarded in cleanupTestCase.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != Window1::instance())
                w->close();
        }
        flushDeletes();
    }

    // ------------------------------------------------------------ icon48

    void icon48HasItsMask()
    {
        const QPixmap icon = AppPictures::icon48();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(48, 48));
        QVERIFY(icon.hasAlphaChannel());
        const QImage image = icon.toImage();
        // A transparent corner and an opaque centre show the mask was applied to the 48×48
        // picture.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(24, 24)), 255);

        // Kept once loaded, even when the folder is gone later.
        const QString folder = Globals::appHelpFolder;
        // With the folder pointing nowhere, a second call must still return the same image, so the
        // picture is kept after the first load.
        Globals::appHelpFolder = QStringLiteral("/nonexistent");
        QCOMPARE(AppPictures::icon48().toImage(), image);
        Globals::appHelpFolder = folder;
    }

    // ----------------------------------------------------- progress window

    void progressClamp_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");

        // The shown value is the value clamped to [0, maximum], for example 100000 against 100
        // shows 100 and −5 shows 0.
        QTest::newRow("inside") << 223 << 100 << 100;
        QTest::newRow("at the maximum") << 224 << 224 << 224;
        QTest::newRow("past the maximum shows a full bar") << 223 << 224 << 223;
        QTest::newRow("far past") << 100 << 100000 << 100;
        QTest::newRow("below zero") << 100 << -5 << 0;
        // Any maximum of zero or below makes maximum() report 0 and the value 0.
        QTest::newRow("busy bar") << 0 << 5 << 0;
        QTest::newRow("negative maximum is busy") << -3 << 1 << 0;
    }

    void progressClamp()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, shown);
        ProgressWin *win = ProgressWin::instance();
        win->setMaximum(maximum);
        win->setValue(value);
        QCOMPARE(win->value(), shown);
        QCOMPARE(win->ProgressBar1()->value(), shown);
        QCOMPARE(win->maximum(), qMax(0, maximum));
        // Equal minimum and maximum is QProgressBar's busy indicator.
        if (maximum <= 0)
            QCOMPARE(win->ProgressBar1()->maximum(), win->ProgressBar1()->minimum());
    }

    // The configuration save: seven blocks of 32 bytes against 223.
    void progressStepsLikeTheSave()
    {
        ProgressWin *win = ProgressWin::instance();
        win->setLabelText(QStringLiteral("Saving ZEV Configuration"));
        win->setValue(0);
        win->move(Window1::instance()->x() + 175, Window1::instance()->y() + 150);
        win->setTextAlign(0);
        win->setWindowTitle(QStringLiteral("Saving Configuration"));
        win->show();
        win->Refresh();
        win->setMaximum(223);
        // Seven steps of 32 add up to 224, one past 223, so the last step is clamped to 223.
        for (int block = 0; block < 7; ++block) {
            win->setValue(win->value() + 32);
            win->Refresh();
        }
        QCOMPARE(win->value(), 223);

        // A smaller maximum keeps the bar clamped; busy and back again.
        win->setMaximum(50);
        QCOMPARE(win->value(), 50);
        win->setMaximum(0);
        QCOMPARE(win->value(), 0);
        // A positive maximum again leaves busy mode and takes values normally.
        win->setMaximum(10);
        win->setValue(4);
        QCOMPARE(win->ProgressBar1()->maximum(), 10);
        QCOMPARE(win->value(), 4);
        win->close();
        QVERIFY(!ProgressWin::exists());
    }

    void progressFreshAfterClose()
    {
        ProgressWin *first = ProgressWin::instance();
        first->setWindowTitle(QStringLiteral("Restoring Configuration"));
        first->setLabelText(QStringLiteral("Restoring configuration"));
        first->setMaximum(7);
        first->setValue(3);
        first->show();
        first->close();
        // Closing destroys the window; the next instance() builds a new one with defaults: empty
        // title and label, maximum 100, value 0, 300×91, a left-aligned unwrapped label and no
        // close button.
        QVERIFY(!ProgressWin::exists());

        ProgressWin *fresh = ProgressWin::instance();
        QVERIFY(fresh != first);
        QCOMPARE(fresh->windowTitle(), QString());
        QCOMPARE(fresh->labelText(), QString());
        QCOMPARE(fresh->maximum(), 100);
        QCOMPARE(fresh->value(), 0);
        QCOMPARE(fresh->size(), QSize(300, 91));
        QVERIFY(fresh->StaticText1()->alignment() & Qt::AlignLeft);
        QVERIFY(!fresh->StaticText1()->wordWrap());
        QVERIFY(!(fresh->windowFlags() & Qt::WindowCloseButtonHint));
    }

    // The fault table save closes a window that is not shown.
    void progressCloseWhenNotShown()
    {
        // instance() creates the window here, and close() must destroy it even though it was never
        // shown.
        ProgressWin::instance()->close();
        QVERIFY(!ProgressWin::exists());
        flushDeletes();
        QCOMPARE(visibleCount("ProgressWin"), 0);
        // A new window after that close starts from the default maximum of 100.
        QCOMPARE(ProgressWin::instance()->maximum(), 100);
    }

    void progressKeysDoNothing()
    {
        ProgressWin *win = ProgressWin::instance();
        win->show();
        // None of Return, Enter or Escape may close the progress window.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            pressKey(win, key);
        QVERIFY(ProgressWin::exists());
        QVERIFY(win->isVisible());
    }

    // ---------------------------------------------------- question window

    void question_data()
    {
        // Steps are space-separated actions run inside the modal loop: yes, cancel, escape,
        // return, focusyes, close, and check, which asserts the window is still open with no
        // answer stored.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("answer");

        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("return presses nothing") << "return check cancel" << false;
        QTest::newRow("return on yes presses nothing") << "focusyes return check yes" << true;
    }

    void question()
    {
        QFETCH(QString, steps);
        QFETCH(bool, answer);

        Window1 *main = Window1::instance();
        // Set to true first so the check inside the modal loop shows that opening the question
        // resets the stored answer to false.
        main->m_MyYesWindowResponse = true; // an earlier answer
        const QString question = QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?");
        const QString detail = QStringLiteral("/home/user/a very long folder name/that goes on and on/ZEV_Firmware/");

        ScriptedPrompts prompts;
        prompts.modalTimeoutMs = 5000;
        bool ran = false;
        // Runs while the question is modal, before ask returns.
        prompts.modalActions.append([&](QDialog *dialog) {
            auto *win = qobject_cast<MyYesWindow *>(dialog);
            QVERIFY(win);
            QVERIFY(!main->m_MyYesWindowResponse);
            QCOMPARE(win->size(), QSize(509, 185));
            QCOMPARE(win->windowTitle(), QString());
            QCOMPARE(win->LabelText()->text(), question);
            QVERIFY(win->LabelText()->font().bold());
            QCOMPARE(win->LabelText()->font().pixelSize(), 14);
            // Both lines of the folder question fit the label.
            const QRect needed = QFontMetrics(win->LabelText()->font())
                                     .boundingRect(QRect(0, 0, win->LabelText()->width(), 1000), Qt::TextWordWrap, question);
            QVERIFY2(needed.height() <= win->LabelText()->height(), qPrintable(QString::number(needed.height())));
            QCOMPARE(win->LabelText2()->text(), detail);
            QVERIFY(win->LabelText2()->wordWrap());
            QVERIFY(!win->Canvas1()->pixmap().isNull());
            QCOMPARE(win->YesButton()->geometry(), QRect(318, 157, 80, 20));
            QCOMPARE(win->CancelButton()->geometry(), QRect(410, 157, 80, 20));
            // Neither button is default, so Return never presses one; Cancel has the first focus
            // and Tab moves between the two buttons only.
            QVERIFY(!win->YesButton()->isDefault() && !win->YesButton()->autoDefault());
            QVERIFY(!win->CancelButton()->isDefault() && !win->CancelButton()->autoDefault());
            QCOMPARE(win->focusWidget(), win->CancelButton());
            QCOMPARE(nextFocusable(win->CancelButton()), win->YesButton());
            QCOMPARE(nextFocusable(win->YesButton()), win->CancelButton());

            for (const QString &step : steps.split(QLatin1Char(' '))) {
                if (step == QLatin1String("yes"))
                    win->YesButton()->click();
                else if (step == QLatin1String("cancel"))
                    win->CancelButton()->click();
                else if (step == QLatin1String("escape"))
                    pressKey(win, Qt::Key_Escape);
                else if (step == QLatin1String("return"))
                    pressKey(win, Qt::Key_Return);
                else if (step == QLatin1String("focusyes"))
                    win->YesButton()->setFocus();
                else if (step == QLatin1String("close"))
                    win->close();
                else if (step == QLatin1String("check")) {
                    QVERIFY(win->isVisible());
                    QVERIFY(!main->m_MyYesWindowResponse);
                }
            }
            ran = true;
        });

        // ask returns the answer and stores it in the main window's response field; Escape and the
        // close box count as cancel.
        QCOMPARE(MyYesWindow::ask(question, detail), answer);
        QVERIFY(ran);
        QCOMPARE(main->m_MyYesWindowResponse, answer);
        QVERIFY(!MyYesWindow::exists());
    }

    void questionAfterYesStartsFalse()
    {
        ScriptedPrompts prompts;
        prompts.modalTimeoutMs = 5000;
        // Answers the first question with yes.
        prompts.modalActions.append([](QDialog *dialog) { qobject_cast<MyYesWindow *>(dialog)->YesButton()->click(); });
        QVERIFY(MyYesWindow::ask(QStringLiteral("first?"), QString()));
        QVERIFY(Window1::instance()->m_MyYesWindowResponse);
        // Building a new question window after a yes must reset the stored answer to false and
        // start with an empty label.
        MyYesWindow *second = MyYesWindow::instance();
        QVERIFY(!Window1::instance()->m_MyYesWindowResponse);
        QCOMPARE(second->LabelText()->text(), QString());
    }

    void questionActivationFocusesCancel()
    {
        MyYesWindow *win = MyYesWindow::instance();
        win->show();
        win->YesButton()->setFocus();
        QCOMPARE(win->focusWidget(), win->YesButton());
        // Each activation moves focus back to Cancel, overriding the focus Yes had.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(win, &activate);
        QCOMPARE(win->focusWidget(), win->CancelButton());
    }

    // ----------------------------------------------------- message window

    void messageReplacesTextInOneWindow()
    {
        // The main window's MyMsgBox and showMessage share one window: the second message replaces
        // the first text in the same single window.
        Window1::instance()->MyMsgBox(QStringLiteral("first"));
        MyMsgBoxWin *win = MyMsgBoxWin::instance();
        MyMsgBoxWin::showMessage(QStringLiteral("ZEV is not responding.\nCheck the cable."));
        QCOMPARE(MyMsgBoxWin::instance(), win);
        QCOMPARE(visibleCount("MyMsgBoxWin"), 1);
        QCOMPARE(win->MyMsgBoxText()->text(), QStringLiteral("ZEV is not responding.\nCheck the cable."));
        // Plain text format, so markup characters in messages are shown literally.
        QCOMPARE(win->MyMsgBoxText()->textFormat(), Qt::PlainText);
        QVERIFY(win->MyMsgBoxText()->font().bold());
        QVERIFY(win->MyMsgBoxText()->wordWrap());
        QVERIFY(!win->isModal());
        QCOMPARE(win->size(), QSize(382, 137));
        QCOMPARE(win->PushButton1()->geometry(), QRect(274, 105, 80, 30));
        QCOMPARE(win->PushButton1()->text(), QStringLiteral("OK"));
        QVERIFY(!win->Canvas1()->pixmap().isNull());
    }

    void messageKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("focusOnButton");
        QTest::addColumn<bool>("closes");
        // Only Escape closes the message box; Return and Enter leave it open even with OK focused.
        QTest::newRow("return") << int(Qt::Key_Return) << false << false;
        QTest::newRow("return on the button") << int(Qt::Key_Return) << true << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << true << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << false << true;
        QTest::newRow("escape on the button") << int(Qt::Key_Escape) << true << true;
    }

    void messageKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, focusOnButton);
        QFETCH(bool, closes);
        MyMsgBoxWin::showMessage(QStringLiteral("text"));
        MyMsgBoxWin *win = MyMsgBoxWin::instance();
        if (focusOnButton)
            win->PushButton1()->setFocus();
        pressKey(win, Qt::Key(key));
        QCOMPARE(MyMsgBoxWin::exists(), !closes);
    }

    void messageFreshAfterClose()
    {
        MyMsgBoxWin::showMessage(QStringLiteral("one"));
        // QPointer is cleared when the object is deleted, so after flushDeletes it shows the old
        // window was destroyed, not just hidden.
        QPointer<MyMsgBoxWin> first = MyMsgBoxWin::instance();
        first->PushButton1()->click();
        QVERIFY(!MyMsgBoxWin::exists());
        MyMsgBoxWin::showMessage(QStringLiteral("two"));
        QVERIFY(MyMsgBoxWin::instance() != first.data());
        QCOMPARE(MyMsgBoxWin::instance()->PushButton1()->height(), 30);
        QCOMPARE(MyMsgBoxWin::instance()->MyMsgBoxText()->text(), QStringLiteral("two"));
        flushDeletes();
        QVERIFY(!first);
        QCOMPARE(visibleCount("MyMsgBoxWin"), 1);
    }

    // ----------------------------------------------- new-firmware notice

    void notice_data()
    {
        QTest::addColumn<QString>("folder"); // "good", "no notes", "no folder", "empty"
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QStringList>("messages");

        const QStringList none;
        // The notes button is clicked twice, so a present notes file gives two hand-offs and a
        // missing one gives two identical messages.
        QTest::newRow("notes present") << "good" << true << 2 << none;
        QTest::newRow("notes absent") << "no notes" << true << 0
                                      << QStringList({QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)"),
                                                      QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")});
        QTest::newRow("folder absent") << "no folder" << true << 0
                                       << QStringList({QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)"),
                                                       QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")});
        QTest::newRow("no folder set") << "empty" << true << 0
                                       << QStringList({QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)"),
                                                       QStringLiteral("ERROR: File not found! (zevfwnotes.rtf)")});
        // When the desktop refuses to open the file, both hand-offs still count and each one is
        // followed by a failure message.
        QTest::newRow("desktop cannot open") << "good" << false << 2
                                             << QStringList({QStringLiteral("The release notes could not be opened."),
                                                             QStringLiteral("The release notes could not be opened.")});
    }

    void notice()
    {
        QFETCH(QString, folder);
        QFETCH(bool, desktopOpens);
        QFETCH(int, opened);
        QFETCH(QStringList, messages);

        QTemporaryDir dir;
        // The folder name holds a blank and parentheses, so the path must survive conversion to a
        // URL and back, as checked against shown.text below.
        const QString firmware = dir.filePath(QStringLiteral("ZEV Firmware (new)")) + QLatin1Char('/');
        const QString notes = firmware + QStringLiteral("zevfwnotes.rtf");
        // The firmware folder is always made; only the good rows add the notes file.
        QVERIFY(QDir().mkpath(firmware));
        if (folder == QLatin1String("good")) {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\\rtf1 notes}");
        }
        // Saved so the folder setting can be put back after the Help menu part of the test.
        const QString saved = Globals::m_FolderPath;
        // "no folder" points at a subfolder that is never created; "empty" leaves the setting
        // blank; the other rows use the real firmware folder.
        Globals::m_FolderPath = folder == QLatin1String("no folder") ? dir.filePath(QStringLiteral("gone/"))
                                : folder == QLatin1String("empty") ? QString()
                                                                   : firmware;

        ScriptedPrompts prompts;
        prompts.modalTimeoutMs = 5000;
        prompts.desktopOpens = desktopOpens;
        bool ran = false;
        prompts.modalActions.append([&](QDialog *dialog) {
            auto *win = qobject_cast<MessageWindow *>(dialog);
            QVERIFY(win);
            QCOMPARE(win->windowTitle(), QStringLiteral("ZEV New Firmware"));
            QCOMPARE(win->size(), QSize(333, 120));
            QCOMPARE(win->StaticText1()->text(), QStringLiteral("New firmware is available for your ZEV."));
            QCOMPARE(win->PushButton1()->geometry(), QRect(14, 86, 163, 30));
            QCOMPARE(win->PushButton2()->geometry(), QRect(244, 86, 70, 30));
            // No key, on the window or with the notes button focused, may press a button or close
            // the notice, and no hand-off may happen yet.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                pressKey(win, key);
                win->PushButton1()->setFocus();
                pressKey(win, key);
            }
            QVERIFY(win->isVisible());
            QCOMPARE(prompts.count(QStringLiteral("desktop")), 0);

            // Two clicks on the notes button leave the notice open; the second button then closes
            // it.
            win->PushButton1()->click();
            win->PushButton1()->click();
            QVERIFY(win->isVisible());
            win->PushButton2()->click();
            ran = true;
        });
        MessageWindow::showNotice();

        QVERIFY(ran);
        QVERIFY(!MessageWindow::exists());
        QCOMPARE(prompts.count(QStringLiteral("desktop")), opened);
        // Every hand-off targets the notes file, passed as a local-file URL.
        for (const ScriptedPrompts::Shown &shown : prompts.shown) {
            if (shown.kind == QLatin1String("desktop"))
                QCOMPARE(QUrl(shown.text).toLocalFile(), notes);
        }
        // A failed hand-off is reported once the opener has said so.
        QTRY_COMPARE(prompts.texts(QStringLiteral("message")), messages);

        // The button says what the Help menu's entry says, explanation and all.
        ScriptedPrompts menuPrompts;
        menuPrompts.desktopOpens = desktopOpens;
        // Triggering the Help menu entry twice must give the same messages as the two button
        // clicks.
        Window1::instance()->HelpReleaseNotes()->trigger();
        Window1::instance()->HelpReleaseNotes()->trigger();
        QTRY_COMPARE(menuPrompts.texts(QStringLiteral("message")), messages);
        Globals::m_FolderPath = saved;
        // Joins every non-modal record as kind|text|explanation, so the comparison covers hand-off
        // targets and explanations, not only message texts.
        auto boxesAndHandOffs = [](const ScriptedPrompts &p) {
            QStringList said;
            for (const ScriptedPrompts::Shown &shown : p.shown) {
                if (shown.kind != QLatin1String("modal"))
                    said.append(shown.kind + QLatin1Char('|') + shown.text + QLatin1Char('|') + shown.explanation);
            }
            return said;
        };
        QCOMPARE(boxesAndHandOffs(prompts), boxesAndHandOffs(menuPrompts));
    }
};

ZEV_TEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
