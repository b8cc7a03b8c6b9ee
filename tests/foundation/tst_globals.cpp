/*
 * Exercises the program-wide Globals. It checks how SetStatusText stamps, masks and routes a
 * message between the activity log, the load window log and m_StatusMsg. It also covers Hex2, the
 * firmware status check, the ActivityLog's appending and key handling, and the FileTypes1 table.
 * init() resets Globals and installs a fresh ActivityLog for every test. cleanup() resets Globals
 * before destroying the widgets, so Globals never keeps a pointer to a deleted log.
 */
#include "foundation/activitylog.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "zevtest.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRegularExpression>

class TestGlobals : public QObject
{
    Q_OBJECT
private:
    // Both widgets are owned here and handed to Globals as raw pointers, and they are created anew
    // for each test function.
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<QPlainTextEdit> loadLog;

private slots:
    void init()
    {
        Globals::reset();
        log = std::make_unique<ActivityLog>();
        loadLog = std::make_unique<QPlainTextEdit>();
        Globals::setActivityLog(log.get());
    }
    void cleanup()
    {
        // Globals is reset first because it still points at the widgets released below.
        Globals::reset();
        log.reset();
        loadLog.reset();
    }

    void lineFormat()
    {
        Globals::SetStatusText(QStringLiteral("Configuration was saved"), false);
        const QString text = log->toPlainText();
        // The line must start with a 24-hour HH:MM:SS stamp and a space, and end with exactly one
        // newline.
        static const QRegularExpression line(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d Configuration was saved\\n$"));
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(Globals::m_StatusMsg, QStringLiteral("Configuration was saved"));
    }

    void messageWithLineEndKeepsOneStamp()
    {
        // Only the first line carries the stamp. Splitting on newlines gives three parts because
        // of the closing newline.
        Globals::SetStatusText(QStringLiteral("first\nsecond"), false);
        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(QLatin1String(" first")));
        QCOMPARE(lines.at(1), QStringLiteral("second"));
    }

    // Where a line goes, by trace and by a running load.
    void routing_data()
    {
        // The rows encode these rules. A non-verbose message always reaches the activity log, and
        // also the load log while loading. A verbose message needs trace on, and then goes to the
        // activity log, or to the load log instead while loading.
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<bool>("trace");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("inActivityLog");
        QTest::addColumn<bool>("inLoadLog");
        QTest::newRow("ordinary, no trace") << false << false << false << true << false;
        QTest::newRow("ordinary, trace") << false << true << false << true << false;
        QTest::newRow("ordinary, loading") << false << false << true << true << true;
        QTest::newRow("ordinary, trace, loading") << false << true << true << true << true;
        QTest::newRow("verbose, no trace") << true << false << false << false << false;
        QTest::newRow("verbose, trace") << true << true << false << true << false;
        QTest::newRow("verbose, loading") << true << false << true << false << false;
        QTest::newRow("verbose, trace, loading") << true << true << true << false << true;
    }
    void routing()
    {
        QFETCH(bool, verbose);
        QFETCH(bool, trace);
        QFETCH(bool, loading);
        // m_Verbose is the trace switch for the whole program, whereas the verbose argument of
        // SetStatusText marks this one message.
        Globals::m_Verbose = trace;
        Globals::m_loadingfirmware = loading;
        Globals::setLoadWindowLog(loadLog.get());
        // A known earlier value makes it visible when a call leaves m_StatusMsg untouched.
        Globals::m_StatusMsg = QStringLiteral("previous");
        Globals::SetStatusText(QStringLiteral("Send ^RVM;"), verbose);
        QTEST(log->toPlainText().contains(QLatin1String("Send ^RVM;")), "inActivityLog");
        // The load log receives the bare text and a newline, with no time stamp.
        QTEST(loadLog->toPlainText() == QLatin1String("Send ^RVM;\n"), "inLoadLog");
        if (verbose && !trace)
            QCOMPARE(Globals::m_StatusMsg, QStringLiteral("previous"));
    }

    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows show that the word after PASS or ACCT, matched as a whole word in either case,
        // becomes four stars and the rest of that line is dropped. "Bypass" is left alone, and so
        // are other lines.
        QTest::newRow("PASS") << "PASS secret" << "PASS ****";
        QTest::newRow("lower case") << "pass s3cr3t word" << "pass ****";
        QTest::newRow("prefixed") << "Command: PASS hunter2" << "Command: PASS ****";
        QTest::newRow("ACCT") << "ACCT billing" << "ACCT ****";
        QTest::newRow("second line") << "USER anonymous\nPASS guest@" << "USER anonymous\nPASS ****";
        QTest::newRow("word containing pass") << "Bypass mode on" << "Bypass mode on";
        QTest::newRow("reply text") << "230 Login successful." << "230 Login successful.";
    }
    void passwordsAreMasked()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Globals::maskSecrets(message), shown);
        Globals::SetStatusText(message, false);
        // The same masking is applied when the message is logged, not only by maskSecrets.
        QVERIFY(log->toPlainText().contains(shown));
    }

    void hex2_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("hex");
        QTest::newRow("0") << qint64(0) << "00";
        QTest::newRow("10") << qint64(10) << "0A";
        QTest::newRow("15") << qint64(15) << "0F";
        QTest::newRow("16") << qint64(16) << "10";
        QTest::newRow("255") << qint64(255) << "FF";
        // Hex2 pads to at least two upper-case digits and does not truncate: 256 gives three
        // digits.
        QTest::newRow("256") << qint64(256) << "100";
    }
    void hex2()
    {
        QFETCH(qint64, value);
        QTEST(Globals::Hex2(value), "hex");
    }

    void firmwareStateIgnoresCase()
    {
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        // The stored status and the name asked for are compared without regard to case.
        QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
        QVERIFY(!Globals::isFirmwareStatus(QStringLiteral("Main")));
    }

    void activityLogAppendsAtEndWhateverIsSelected()
    {
        log->appendLine(QStringLiteral("one\n"));
        log->appendLine(QStringLiteral("two\n"));
        QTextCursor cursor = log->textCursor();
        cursor.setPosition(0);
        // A selection over "one" shows that appendLine ignores the user's cursor. The text still
        // goes to the end, the selection is cleared, and the cursor is left at the end.
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        log->setTextCursor(cursor);
        log->appendLine(QStringLiteral("three\n"));
        QCOMPARE(log->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        QVERIFY(!log->textCursor().hasSelection());
        QCOMPARE(log->textCursor().position(), log->toPlainText().size());
    }

    void activityLogKeys()
    {
        log->appendLine(QStringLiteral("alpha\nbeta\n"));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        // Nothing selected: Control+A and Control+C do nothing.
        QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!log->textCursor().hasSelection());
        QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));

        QTextCursor cursor = log->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        log->setTextCursor(cursor);
        QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
        // With a selection present, Control+A selects the whole log. The clipboard still holds
        // "alpha" from the copy above.
        QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(log->textCursor().selectedText().size(), log->toPlainText().size());
        // The log is read-only: Control+X copies and removes nothing.
        QTest::keyClick(log.get(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(log->toPlainText(), QStringLiteral("alpha\nbeta\n"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha\nbeta\n"));
    }

    void mainWindowShortcutActsWithoutSelection()
    {
        log->appendLine(QStringLiteral("alpha\n"));
        // With the flag true, "a" is not handled. With it false, "A" selects all even though
        // nothing was selected; selectedText reports the line end as U+2029.
        QVERIFY(!log->handleShortcutKey(QStringLiteral("a"), true));
        QVERIFY(log->handleShortcutKey(QStringLiteral("A"), false));
        QCOMPARE(log->textCursor().selectedText(), QStringLiteral("alpha\u2029"));
    }

    void fileTypes()
    {
        // The table is filled before any accessor is read.
        FileTypes1::_Initialize();
        QCOMPARE(FileTypes1::ZEVConfigFile().name, QStringLiteral("ZEV Configuration File"));
        QCOMPARE(FileTypes1::ZEVConfigFile().extensions, QStringLiteral(".ZEVConfig"));
        QCOMPARE(FileTypes1::ZEVFaultTableFile().name, QStringLiteral("ZEV Fault Table File"));
        // All() holds four entries, each followed by ';', so the split gives five fields with an
        // empty last one.
        const QStringList fields = FileTypes1::All().split(QLatin1Char(';'));
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.last(), QString());
        const QList<FileType> types = FileTypes1::types();
        QCOMPARE(types.size(), 4);
        QCOMPARE(types.at(3).macCreator, QStringLiteral("????"));
        QCOMPARE(types.at(1).macType, QStringLiteral("????"));
        QCOMPARE(types.at(1).macCreator, QStringLiteral("ZEU1"));
        // Both variants share an extension, so naming both offers each once.
        QCOMPARE(FileTypes1::dialogFilter(FileTypes1::All()),
                 QStringLiteral("ZEV Configuration File (*.ZEVConfig);;ZEV Fault Table File (*.ZEVFaultTable)"));
        // A single name gives a single filter entry, with its extension written as a glob.
        QCOMPARE(FileTypes1::dialogFilter(FileTypes1::ZEVConfigFile().name),
                 QStringLiteral("ZEV Configuration File (*.ZEVConfig)"));
    }
};

ZEV_TEST_MAIN(TestGlobals)
#include "tst_globals.moc"
