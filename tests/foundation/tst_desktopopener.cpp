// Files and addresses handed to the desktop's opener: the opener's exit
// status is waited for without holding up the program, and a failure is
// reported with its reason. A stand-in opener, a small script in the
// test's folder, plays xdg-open.
#include "app/window1.h"
#include "foundation/desktopopener.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "zevtest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// A target whose name a shell would trip over: it must reach the opener as
// one argument, unchanged.
const QString kAwkwardName = QStringLiteral("a b;$(exit 7)'.rtf");

// This is the exact report for exit status 3: the status, its meaning, then the opener's own
// message, with the target's path filled in for %1.
const QString kNoMethod = QStringLiteral("xdg-open ended with status 3 (no application was found to open it): "
                                         "xdg-open: no method available for opening '%1'");

} // namespace

class TestDesktopOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes an executable script named xdg-open that keeps its argument in
    // argumentFile() and then runs body; returns its path.
    QString standIn(const QString &body)
    {
        // The folders are numbered because every script must be named exactly xdg-open, which
        // theProgramRunsXdgOpen needs in order to find it on the PATH.
        const QString folder = m_dir.filePath(QStringLiteral("bin-%1").arg(++m_scripts));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("xdg-open"));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return QString();
        // printf '%s' with "$1" quoted writes the argument byte for byte, with no trailing
        // newline. That lets argument() be compared with target() exactly.
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(argumentFile()) + "'\n" + body.toUtf8()
                     + "\n");
        script.close();
        // Owner execute permission is set so the script can be started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString target() const { return m_dir.filePath(kAwkwardName); }
    QString argumentFile() const { return m_dir.filePath(QStringLiteral("argument")); }

    QString argument() const
    {
        QFile file(argumentFile());
        // A missing file gives an empty string, so a test whose opener never ran fails the
        // comparison; init() removes the file beforehand.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    int m_scripts = 0;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Removes the argument written in an earlier test, so argument() shows only this test's
    // opener.
    void init() { QFile::remove(argumentFile()); }
    // Waits until every opener has ended, so none finishes during a later test and calls a
    // callback whose captured list no longer exists.
    void cleanup() { QTRY_COMPARE(DesktopOpener::running(), 0); }

    void outcome_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason"); // empty: opened, nothing reported
        QTest::newRow("no application") << R"(echo "xdg-open: no method available for opening '$1'" >&2; exit 3)"
                                        << kNoMethod.arg(target());
        QTest::newRow("opened") << "exit 0" << QString();
        QTest::newRow("application failed, nothing said") << "exit 4"
                                                          << "xdg-open ended with status 4 (the application could "
                                                             "not open it)";
        QTest::newRow("much said, last line kept")
            << R"(i=0; while [ $i -lt 3000 ]; do echo "line $i"; i=$((i+1)); done; echo; exit 9)"
            << "xdg-open ended with status 9: line 2999";
        // Killing the shell with SIGKILL ends it without an exit status, which is reported as an
        // unexpected stop with no output.
        QTest::newRow("crashed") << "kill -KILL $$" << "xdg-open stopped unexpectedly.";
    }

    void outcome()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QStringList reasons;
        // The opener is given as a command list. A null context ties the callback to no window.
        DesktopOpener::open({standIn(script)}, target(), nullptr,
                            [&reasons](const QString &text) { reasons.append(text); });
        // Nothing is reported from inside the call, whatever the opener does.
        QCOMPARE(reasons, QStringList());
        // Straight after open() the opener counts as running. The report waits for the event loop,
        // which QTRY_COMPARE spins until the count falls to 0.
        QCOMPARE(DesktopOpener::running(), 1);
        QTRY_COMPARE(DesktopOpener::running(), 0);
        QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList{reason});
        // The name, with its blanks, semicolon, $( ) and quote, arrives unchanged as one argument.
        QCOMPARE(argument(), target());
    }

    void openerMissing()
    {
        QStringList reasons;
        // Even a start that fails is reported later from the event loop, not from inside open().
        DesktopOpener::open({m_dir.filePath(QStringLiteral("no-such-opener"))}, target(), nullptr,
                            [&reasons](const QString &text) { reasons.append(text); });
        QCOMPARE(reasons, QStringList());
        QTRY_COMPARE(reasons.size(), 1);
        QVERIFY2(reasons.first().startsWith(QStringLiteral("no-such-opener could not be started: ")),
                 qPrintable(reasons.first()));
        // An opener that never started does not count as running.
        QCOMPARE(DesktopOpener::running(), 0);
    }

    // The event loop runs on while the opener does: a timer keeps ticking.
    void theEventLoopRunsMeanwhile()
    {
        const QString release = m_dir.filePath(QStringLiteral("release"));
        QStringList reasons;
        DesktopOpener::open({standIn(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 3").arg(release))},
                            target(), nullptr, [&reasons](const QString &text) { reasons.append(text); });
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(10);
        // At least five 10 ms ticks while the opener still runs show that open() does not block
        // the event loop.
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(DesktopOpener::running(), 1);
        QFile released(release);
        QVERIFY(released.open(QIODevice::WriteOnly));
        released.close();
        QTRY_COMPARE(reasons.size(), 1);
        QVERIFY(reasons.first().startsWith(QStringLiteral("xdg-open ended with status 3")));
    }

    // A failure that arrives after its window is gone is not reported.
    void contextGoneFirst()
    {
        QStringList reasons;
        auto context = std::make_unique<QObject>();
        DesktopOpener::open({standIn(QStringLiteral("exit 3"))}, target(), context.get(),
                            [&reasons](const QString &text) { reasons.append(text); });
        // The context is destroyed while the opener still runs. The opener runs on and the count
        // still drops to 0, but no report may arrive.
        context.reset();
        QTRY_COMPARE(DesktopOpener::running(), 0);
        QCOMPARE(reasons, QStringList());
    }

    // The program's own path: the Qt prompts run xdg-open from the PATH.
    void theProgramRunsXdgOpen()
    {
        const QString opener = standIn(R"(echo "xdg-open: no method available for opening '$1'" >&2; exit 3)");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(opener).path()) + ':' + path);
        Prompts *scripted = Prompts::replacement();
        // Setting a null instance makes instance() give the program's own Prompts instead of the
        // scripted replacement. The replacement is restored before the wait.
        Prompts::setInstance(nullptr);
        QStringList reasons;
        Prompts::instance().openWithDesktop(QUrl::fromLocalFile(target()), nullptr,
                                            [&reasons](const QString &text) { reasons.append(text); });
        Prompts::setInstance(scripted);
        qputenv("PATH", path);
        QTRY_COMPARE(reasons, QStringList{kNoMethod.arg(target())});
    }

    // The Help menu's two hand-offs show the opener's failure in a box.
    void helpMenuReportsTheFailure_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("release notes") << "HelpReleaseNotes" << "The release notes could not be opened.";
        QTest::newRow("help in the browser") << "BrowserHelp" << "The help could not be opened in the browser.";
    }

    void helpMenuReportsTheFailure()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        ScriptedPrompts prompts;
        prompts.desktopCommand = {standIn(R"(echo "xdg-open: no method available for opening '$1'" >&2; exit 3)")};
        Window1 *window = ZevTest::startMainWindow();
        // An empty zevfwnotes.rtf is placed in the folder that Globals::m_FolderPath names, so the
        // release-notes entry has a file to hand to the opener.
        const QString notesFolder = m_dir.filePath(QStringLiteral("firmware")) + QLatin1Char('/');
        QDir().mkpath(notesFolder);
        QFile notes(notesFolder + QStringLiteral("zevfwnotes.rtf"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        Globals::m_FolderPath = notesFolder;

        QAction *action = entry == QLatin1String("HelpReleaseNotes") ? window->HelpReleaseNotes() : window->BrowserHelp();
        action->trigger();
        // The hand-off to the desktop is recorded at once. The message box appears only after the
        // opener fails, so no message is shown before QTRY_COMPARE starts waiting.
        QCOMPARE(prompts.count(QStringLiteral("desktop")), 1);
        const QString opened = QUrl(prompts.shown.last().text).toLocalFile();
        QCOMPARE(prompts.count(QStringLiteral("message")), 0);
        QTRY_COMPARE(prompts.texts(QStringLiteral("message")), QStringList{text});
        // The box's explanation carries the opener's report for the path actually opened, taken
        // back from the URL that the desktop prompt was given.
        QCOMPARE(prompts.shown.last().explanation, kNoMethod.arg(opened));
        ZevTest::discardMainWindow();
    }
};

ZEV_TEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
