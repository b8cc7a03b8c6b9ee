// The command tester's rules without a window: keys, the bytes a typed line
// sends, the echo, the printable form of received bytes and the bound.
#include "device/commandtester.h"
#include "zevtest.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// Carriage return; together with kEnter and ";" these are the only keys the tests expect to send a
// command.
const QString kReturn = QStringLiteral("\r");
const QString kEnter = QStringLiteral("\x03");

// Selects exactly the one character at position and reads its foreground colour, so position must
// lie inside the document (the last valid one is length - 1).
QColor colourAt(QTextDocument *doc, int position)
{
    QTextCursor cursor(doc);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat().foreground().color();
}
} // namespace

class TestCommandTester : public QObject
{
    Q_OBJECT

private slots:
    // Only ";", kReturn and kEnter send; a line feed, a blank, a letter and the empty string do
    // not.
    void sendKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sends");
        QTest::newRow("semicolon") << QStringLiteral(";") << true;
        QTest::newRow("return") << kReturn << true;
        QTest::newRow("enter") << kEnter << true;
        QTest::newRow("letter") << QStringLiteral("a") << false;
        QTest::newRow("blank") << QStringLiteral(" ") << false;
        QTest::newRow("line feed") << QStringLiteral("\n") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void sendKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, sends);
        QCOMPARE(CommandTester::isSendKey(key), sends);
    }

    // ";" drops leading blanks but keeps trailing ones (" ^VI " gives "^VI ;"), while return and
    // enter trim both ends and add ";" only when the trimmed field does not already end in one.
    // The sent bytes are UTF-8, so é becomes two bytes.
    void typedCommand_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("echo");
        // The echo is a line end and exactly the bytes sent.
        QTest::newRow("semicolon") << "^OS" << ";" << QByteArray("^OS;") << "\n^OS;";
        QTest::newRow("semicolon keeps inner blank") << " ^VI " << ";" << QByteArray("^VI ;") << "\n^VI ;";
        QTest::newRow("semicolon on empty field") << "" << ";" << QByteArray(";") << "\n;";
        QTest::newRow("return closes the command") << "^OS" << kReturn << QByteArray("^OS;") << "\n^OS;";
        QTest::newRow("return trims") << "  ^VI  " << kReturn << QByteArray("^VI;") << "\n^VI;";
        QTest::newRow("return after semicolon") << "^OS;" << kReturn << QByteArray("^OS;") << "\n^OS;";
        QTest::newRow("return, several commands") << "^OS1;^OS" << kReturn << QByteArray("^OS1;^OS;") << "\n^OS1;^OS;";
        QTest::newRow("enter closes the command") << "^BN" << kEnter << QByteArray("^BN;") << "\n^BN;";
        QTest::newRow("return on empty field") << "" << kReturn << QByteArray(";") << "\n;";
        QTest::newRow("utf-8") << QStringLiteral("\u00e9") << ";" << QByteArray("\xc3\xa9;") << QStringLiteral("\n\u00e9;");
    }
    void typedCommand()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(QByteArray, sent);
        QFETCH(QString, echo);
        QCOMPARE(CommandTester::typedCommand(field, key), sent);
        QCOMPARE(CommandTester::typedEcho(field, key), echo);
    }

    // Unlike a typed line, a macro is echoed untrimmed, even when it is only a blank.
    void macroEcho()
    {
        QCOMPARE(CommandTester::macroEcho(QStringLiteral("^OS1;^OS;")), QStringLiteral("\n^OS1;^OS;"));
        QCOMPARE(CommandTester::macroEcho(QStringLiteral(" ")), QStringLiteral("\n "));
    }

    // Bytes from blank to "~" appear as themselves; every other byte becomes \x and uppercase hex
    // without a leading zero, so "\r\n" shows as \xD\xA and 0x00 as \x0.
    void printableForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reply with CR LF") << QByteArray("^OS1;\r\n") << QStringLiteral("^OS1;\\xD\\xA");
        QTest::newRow("nul, delete, high byte") << QByteArray("\x00\x7f\xc8", 3) << QStringLiteral("\\x0\\x7F\\xC8");
        QTest::newRow("edges of printable") << QByteArray("~ !") << QStringLiteral("~ !");
        QTest::newRow("edges outside") << QByteArray("\x1f\xff\x80") << QStringLiteral("\\x1F\\xFF\\x80");
        QTest::newRow("backslash stands for itself") << QByteArray("\\x41") << QStringLiteral("\\x41");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void printableForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(CommandTester::printableForm(bytes), shown);
    }

    // Echoes are green and received bytes black; an empty batch adds nothing. Here "^OS;" fills
    // positions 0 to 3, "^OS0;\xD" fills 4 to 11, and "\n^BN;" fills 12 to 16.
    void transcriptAndColours()
    {
        QTextDocument doc;
        CommandTester terminal(&doc);
        terminal.appendEcho(CommandTester::typedEcho(QStringLiteral("^OS"), QStringLiteral(";")));
        terminal.appendReceived(QByteArray("^OS0;\r"));
        terminal.appendReceived(QByteArray());
        terminal.appendEcho(CommandTester::macroEcho(QStringLiteral("^BN;")));
        // The first echo is the terminal's first line: no empty line above it.
        QCOMPARE(terminal.text(), QStringLiteral("^OS;^OS0;\\xD\n^BN;"));
        QCOMPARE(terminal.length(), terminal.text().length());

        const QColor green(0x00, 0x80, 0x08);
        const QColor black(0x00, 0x00, 0x00);
        // "^OS;" is 4 characters, the received batch follows.
        QCOMPARE(colourAt(&doc, 0), green);
        // Last character of the first echo.
        QCOMPARE(colourAt(&doc, 3), green);
        QCOMPARE(colourAt(&doc, 4), black);
        // The "D" ending the printable form of the carriage return, still part of the black batch.
        QCOMPARE(colourAt(&doc, 11), black);
        // The final ";" of the macro echo, back in green.
        QCOMPARE(colourAt(&doc, terminal.length() - 1), green);
    }

    // Only an empty terminal drops the echo's line end: after a received
    // batch or another echo each echo starts its own line.
    void echoLineEnds()
    {
        QTextDocument doc;
        CommandTester terminal(&doc);
        terminal.appendEcho(CommandTester::macroEcho(QStringLiteral("^OS;")));
        terminal.appendEcho(CommandTester::typedEcho(QStringLiteral("^BN"), kReturn));
        QCOMPARE(terminal.text(), QStringLiteral("^OS;\n^BN;"));
        // Clearing the document makes the terminal treat it as empty again, so the terminal's next
        // echo once more omits its leading line end.
        doc.clear();
        terminal.appendEcho(CommandTester::typedEcho(QString(), QStringLiteral(";")));
        QCOMPARE(terminal.text(), QStringLiteral(";"));
        doc.clear();
        terminal.appendReceived(QByteArray("^OS0;"));
        terminal.appendEcho(CommandTester::macroEcho(QStringLiteral(" ")));
        QCOMPARE(terminal.text(), QStringLiteral("^OS0;\n "));
    }

    // The user's selection near the top neither receives the echo nor is
    // replaced by it.
    void echoGoesToTheEndDespiteASelection()
    {
        // Read-only keeps the view from taking typed text, yet a selection can still be set
        // through its cursor.
        QTextEdit edit;
        edit.setReadOnly(true);
        CommandTester terminal(edit.document());
        terminal.appendReceived(QByteArray("first reply;"));
        terminal.appendReceived(QByteArray("second reply;"));
        QTextCursor selection = edit.textCursor();
        selection.setPosition(0);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        edit.setTextCursor(selection);

        terminal.appendEcho(CommandTester::macroEcho(QStringLiteral("^VI;")));
        terminal.appendReceived(QByteArray("^VI538 000;"));
        QCOMPARE(terminal.text(), QStringLiteral("first reply;second reply;\n^VI;^VI538 000;"));
        // The echo and reply were appended at the end without moving or replacing the user's
        // five-character selection.
        QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("first"));
    }

    // A transcript of exactly kBoundChars is left whole; one character more is enough to cause a
    // cut.
    void bound_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("cut");
        QTest::newRow("at the bound") << CommandTester::kBoundChars << false;
        QTest::newRow("one past the bound") << CommandTester::kBoundChars + 1 << true;
        QTest::newRow("far past the bound") << 3 * CommandTester::kBoundChars << true;
    }
    void bound()
    {
        QFETCH(int, before);
        QFETCH(bool, cut);

        QTextDocument doc;
        CommandTester terminal(&doc);
        // Numbered lines, so that what was dropped is plain to see.
        QString text;
        // Each line is nine zero-padded digits and a line end, ten characters, so the text is then
        // truncated to exactly before characters.
        for (int line = 0; text.length() < before; ++line)
            text += QStringLiteral("%1\n").arg(line, 9, 10, QLatin1Char('0'));
        text.truncate(before);
        // Passed straight in, with no leading line end, so the length equals before; the echo
        // alone does not cut, even at three times the bound.
        terminal.appendEcho(text);
        QCOMPARE(terminal.length(), before);

        terminal.appendReceived(QByteArray("^OS1;"));
        // A cut removes kDropChars from the front once, whatever the excess, then the five
        // characters of "^OS1;" are added. With before = kBoundChars + 1 the result is kBoundChars
        // + 1 - kDropChars + 5.
        const int expected = (cut ? before - CommandTester::kDropChars : before) + 5;
        QCOMPARE(terminal.length(), expected);
        QVERIFY(terminal.text().endsWith(QStringLiteral("^OS1;")));
        // The surviving head must match the original text starting kDropChars in, showing the
        // characters were dropped from the front.
        QCOMPARE(terminal.text().left(20), text.mid(cut ? CommandTester::kDropChars : 0, 20));
    }

    // The bound is measured on the whole transcript: where the user has put
    // the insertion point plays no part.
    void boundIgnoresTheInsertionPoint()
    {
        QTextEdit edit;
        edit.setReadOnly(true);
        CommandTester terminal(edit.document());
        // One hundred characters over the bound, so the next received batch must trigger a cut.
        terminal.appendEcho(QString(CommandTester::kBoundChars + 100, QLatin1Char('x')));
        QTextCursor top = edit.textCursor();
        top.setPosition(3);
        edit.setTextCursor(top);

        terminal.appendReceived(QByteArray("^BN05;"));
        // 6 is the length of "^BN05;"; the cut is the same as with the insertion point at the end.
        QCOMPARE(terminal.length(), CommandTester::kBoundChars + 100 - CommandTester::kDropChars + 6);
        QVERIFY(terminal.text().endsWith(QStringLiteral("x^BN05;")));

        // Repeated batches keep it bounded.
        for (int i = 0; i < 200; ++i)
            terminal.appendReceived(QByteArray(200, 'y'));
        // Each 200-byte batch can push the length past the bound only until the next cut, so the
        // transcript never exceeds kBoundChars plus one batch.
        QVERIFY(terminal.length() <= CommandTester::kBoundChars + 200);
    }
};

ZEV_TEST_MAIN(TestCommandTester)
#include "tst_commandtester.moc"
