/*
 * Runs the main window's start-up with no preferences file and scripts the licence agreement that
 * start-up shows as a modal dialog. The answer test clicks Yes or No, uses the close box or
 * presses keys during the modal showing. It then checks the dialog's look, that the dialog closes
 * at least 200 ms after an answer, and what start-up does next. After agreement the program keeps
 * running and writes First as 1 when the main window closes; without agreement it quits with code
 * 0. The brokenLicence test writes a License.rtf that cannot be shown into a temporary help folder
 * and expects one error message and a quit, whatever is clicked.
 */
#include "app/easyprefs.h"
#include "app/window1.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/progresswheel.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "windowtools.h"
#include "zevtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

using namespace ZevTest;

namespace {

// Name/value pairs of the preferences file; empty when there is none.
QMap<QString, QString> prefsOnDisk()
{
    QMap<QString, QString> pairs;
    QFile file(ZevTest::prefsFilePath());
    // A missing or unreadable file gives an empty map.
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Lines alternate between name and value, and the i + 1 guard drops a final name that has no
    // value: five lines give two pairs.
    for (int i = 0; i + 1 < lines.size(); i += 2)
        pairs.insert(lines.at(i), lines.at(i + 1));
    return pairs;
}

QString defaultHelpFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

} // namespace

// The first start: no preferences file, so the start-up asks for the
// licence agreement before it does anything else.
class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        ZevTest::discardMainWindow();
        // Removing the preferences file makes start-up treat every test as a first start.
        QFile::remove(ZevTest::prefsFilePath());
        QCoreApplication::setApplicationVersion(QStringLiteral(ZEV_VERSION));
        // Restored each time because brokenLicence points the help folder at a temporary
        // directory.
        Globals::appHelpFolder = defaultHelpFolder();
    }

    void cleanup()
    {
        ZevTest::discardMainWindow();
        // Delivers pending deferred deletions so a closed agreement dialog is really gone before
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void answer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("agreed");

        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
        // A No after a Yes still leaves m_Agree true, because the first answer decides.
        QTest::newRow("no after yes still agreed") << "yes no" << true;
        QTest::newRow("close box") << "close" << false;
        // Return, Enter and Escape alone neither answer nor close the dialog.
        QTest::newRow("return and escape answer nothing, then no") << "keys no" << false;
        QTest::newRow("return and escape answer nothing, then yes") << "keys yes" << true;
    }

    void answer()
    {
        QFETCH(QString, action);
        QFETCH(bool, agreed);

        ScriptedPrompts prompts;
        prompts.modalTimeoutMs = 5000;
        bool checked = false;
        QElapsedTimer sinceAnswer;
        // QPointer becomes null once the dialog is deleted, which the test checks at the end.
        QPointer<QDialog> window;
        prompts.modalActions.append([&](QDialog *dialog) {
            window = dialog;
            auto *agreement = qobject_cast<LicenseAgreement *>(dialog);
            QVERIFY(agreement);
            QCOMPARE(agreement->windowTitle(), QStringLiteral("Software License Agreement"));
            QCOMPARE(agreement->size(), QSize(765, 503));
            QVERIFY(!agreement->ProgressWheel1()->isVisible());
            QCOMPARE(agreement->PushButton1()->geometry(), QRect(558, 466, 80, 30));
            QCOMPARE(agreement->PushButton2()->geometry(), QRect(650, 466, 80, 30));
            QVERIFY(!agreement->PushButton1()->autoDefault() && !agreement->PushButton2()->autoDefault());
            QVERIFY(agreement->TextArea1()->isReadOnly());
            QVERIFY(agreement->TextArea1()->verticalScrollBar()->isVisible());
            QVERIFY(agreement->TextArea1()->verticalScrollBar()->maximum() > 0);
            QCOMPARE(agreement->TextArea1()->verticalScrollBar()->value(), 0);
            QVERIFY(agreement->TextArea1()->toPlainText().startsWith(QStringLiteral("ZEV Utility License Agreement")));
            const QTextCursor heading = agreement->TextArea1()->document()->find(QStringLiteral("License Agreement"));
            QCOMPARE(heading.charFormat().fontWeight(), int(QFont::Bold));
            // The main window stays hidden while the agreement is up.
            QVERIFY(Window1::instance()->isHidden());

            const QStringList steps = action.split(QLatin1Char(' '));
            for (const QString &step : steps) {
                if (step == QLatin1String("keys")) {
                    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                        // Each key is sent twice, once through pressKey and once through
                        // QTest::keyClick. After both, the dialog must still be open, Timer1 idle
                        // and m_Agree unset.
                        pressKey(agreement, key);
                        QTest::keyClick(agreement, key);
                    }
                    QCoreApplication::processEvents();
                    QVERIFY(agreement->isVisible());
                    QVERIFY(!agreement->Timer1()->isActive());
                    QVERIFY(!Window1::instance()->m_Agree);
                } else if (step == QLatin1String("yes")) {
                    // The timer starts just before the click, so the delay before the dialog
                    // closes is measured from the answer.
                    sinceAnswer.start();
                    agreement->PushButton1()->click();
                } else if (step == QLatin1String("no")) {
                    sinceAnswer.start();
                    agreement->PushButton2()->click();
                } else if (step == QLatin1String("close")) {
                    agreement->close();
                }
            }
            // An answer closes the window a little later, not at once.
            if (!steps.contains(QLatin1String("close")))
                QVERIFY(agreement->isVisible());
            checked = true;
        });

        // Creating the main window runs start-up, and the scripted action runs while the agreement
        // is modal inside it, so checked is already set when instance() returns.
        Window1 *main = Window1::instance();
        QVERIFY(checked);
        QCOMPARE(prompts.count(QStringLiteral("modal")), 1);
        QVERIFY(!LicenseAgreement::exists());
        // Only rows with a Yes or No click start the timer; the close-box row skips the delay
        // check.
        if (sinceAnswer.isValid())
            QVERIFY2(sinceAnswer.elapsed() >= 200, qPrintable(QString::number(sinceAnswer.elapsed())));
        QCOMPARE(main->m_Agree, agreed);
        QCOMPARE(prompts.texts(), QStringList());

        if (agreed) {
            QCOMPARE(main->startupResult(), Window1::StartupResult::Running);
            // Agreeing goes on to create the firmware folder under the home directory. The First
            // flag reaches disk only once the main window closes.
            QVERIFY(QDir(ZevTest::homeDir()).exists(QStringLiteral("Quorvane/ZEV_Firmware")));
            main->close();
            QCOMPARE(prefsOnDisk().value(QStringLiteral("First")), QStringLiteral("1"));
        } else {
            // Refusing quits at once with exit code 0 and leaves First unset.
            QCOMPARE(main->startupResult(), Window1::StartupResult::QuitNow);
            QCOMPARE(main->startupExitCode(), 0);
            QVERIFY(prefsOnDisk().value(QStringLiteral("First")) != QStringLiteral("1"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After pending deletions are delivered, the agreement dialog no longer exists.
        QVERIFY(!window);
    }

    // A licence text that is there but cannot be shown ends the program
    // after a message, whatever the user clicks meanwhile.
    void brokenLicence_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("click");

        QTest::newRow("unbalanced braces") << QByteArray("{\\rtf1 {\\b Licence\\par") << "";
        QTest::newRow("unbalanced braces, yes clicked") << QByteArray("{\\rtf1 {\\b Licence\\par") << "yes";
        QTest::newRow("not rtf, yes clicked") << QByteArray("This is not RTF.") << "yes";
        QTest::newRow("empty file, no clicked") << QByteArray() << "no";
        QTest::newRow("extra brace, window closed") << QByteArray("{\\rtf1 x}}") << "close";
    }

    void brokenLicence()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, click);

        // The licence file goes into a temporary folder that is set as the help folder and removed
        // when the test ends.
        QTemporaryDir help;
        {
            QFile file(help.filePath(QStringLiteral("License.rtf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        Globals::appHelpFolder = help.path();

        ScriptedPrompts prompts;
        prompts.modalTimeoutMs = 5000;
        prompts.modalActions.append([&](QDialog *dialog) {
            auto *agreement = qobject_cast<LicenseAgreement *>(dialog);
            QVERIFY(agreement);
            // kill() reports that the text could not be shown. The document is empty and Timer1 is
            // already running, so the dialog ends on its own whatever is clicked.
            QVERIFY(agreement->kill());
            QVERIFY(agreement->TextArea1()->document()->isEmpty());
            QVERIFY(!agreement->ProgressWheel1()->isVisible());
            QVERIFY(agreement->Timer1()->isActive());
            if (click == QLatin1String("yes"))
                agreement->PushButton1()->click();
            else if (click == QLatin1String("no"))
                agreement->PushButton2()->click();
            else if (click == QLatin1String("close"))
                agreement->close();
        });

        Window1 *main = Window1::instance();
        // Exactly one message appears, this error, and it carries a non-empty explanation.
        QCOMPARE(prompts.texts(), QStringList({QStringLiteral("ERROR: File not found! (License.rtf)\n"
                                                              "The HELP folder must be in the same\n"
                                                              "location as the ZEV Utility app.")}));
        QVERIFY(!prompts.shown.last().explanation.isEmpty());
        QVERIFY(!main->m_Agree);
        // Start-up then quits with no agreement recorded and no First flag written.
        QCOMPARE(main->startupResult(), Window1::StartupResult::QuitNow);
        QVERIFY(prefsOnDisk().value(QStringLiteral("First")) != QStringLiteral("1"));
    }
};

ZEV_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
