/*
 * Feeds RtfReader byte snippets and files and checks the plain text, character formats and error
 * codes it leaves in a QTextDocument. read covers the text rules (control words, escapes, skipped
 * destinations, trailing blanks) and each Error value, into a document that already holds text, so
 * success must replace it and failure must leave it empty. formats locates a whole word and checks
 * its bold, italic, underline and half-point size. readFile maps file-system failures to errors,
 * and a timing test bounds a long document with thousands of style changes, read alone or into a
 * text edit.
 */
#include "dialogs/rtfreader.h"
#include "zevtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// Lets Error travel as a column type in the data-driven rows.
Q_DECLARE_METATYPE(RtfReader::Error)

class TestRtfReader : public QObject
{
    Q_OBJECT
private slots:
    // Each snippet gives either the text the document shows or the error.
    void read_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<RtfReader::Error>("error");
        QTest::addColumn<QString>("text");

        using E = RtfReader::Error;
        QTest::newRow("plain text") << QByteArray("{\\rtf1 Hello}") << E::None << QStringLiteral("Hello");
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1 One\\par Two\\par Three}") << E::None
                                    << QStringLiteral("One\nTwo\nThree");
        // Two blanks follow \b0: the first only ends the control word, so the result has the
        // single space of "bold normal".
        QTest::newRow("delimiting blank is eaten") << QByteArray("{\\rtf1\\b bold\\b0  normal}") << E::None
                                                   << QStringLiteral("bold normal");
        // CR and LF in the file are not text: "A\r\nB\nC" reads as ABC.
        QTest::newRow("line ends in the file are not text") << QByteArray("{\\rtf1 A\r\nB\nC}") << E::None
                                                            << QStringLiteral("ABC");
        // Under \ansi, \'xx escapes are decoded as Windows-1252, so \'93 and \'94 become curly
        // quotes and \'e9 becomes é.
        QTest::newRow("hex escapes in Windows-1252") << QByteArray("{\\rtf1\\ansi \\'93as is\\'94 \\'a9 \\'e9}") << E::None
                                                     << QStringLiteral("\u201Cas is\u201D \u00A9 \u00E9");
        QTest::newRow("unicode escape skips its fallback") << QByteArray("{\\rtf1 a\\u8364?b}") << E::None
                                                           << QStringLiteral("a\u20ACb");
        QTest::newRow("unicode escape with hex fallback") << QByteArray("{\\rtf1 a\\u233\\'e9b}") << E::None
                                                          << QStringLiteral("a\u00E9b");
        QTest::newRow("uc0 has no fallback") << QByteArray("{\\rtf1\\uc0 a\\u8364 b}") << E::None
                                             << QStringLiteral("a\u20ACb");
        QTest::newRow("uc2 skips two") << QByteArray("{\\rtf1\\uc2 a\\u8364\\'80\\'80b}") << E::None
                                       << QStringLiteral("a\u20ACb");
        // A negative value is taken as 16-bit: 65536 − 3913 = 61623, which is U+F0B7.
        QTest::newRow("negative unicode value") << QByteArray("{\\rtf1 \\u-3913?}") << E::None << QStringLiteral("\uF0B7");
        QTest::newRow("escaped braces and backslash") << QByteArray("{\\rtf1 \\{x\\}\\\\}") << E::None
                                                      << QStringLiteral("{x}\\");
        // Font, colour and stylesheet groups produce no text, so names such as Helvetica must not
        // appear.
        QTest::newRow("font, colour and style tables skipped")
            << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1 Courier;}}"
                          "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}\\f0 Text}")
            << E::None << QStringLiteral("Text");
        // Groups opened with \* are skipped whole, nested braces included.
        QTest::newRow("ignorable destinations skipped") << QByteArray("{\\rtf1{\\*\\generator Writer 1.0;}{\\*\\whatever x{y}}Text}")
                                                        << E::None << QStringLiteral("Text");
        QTest::newRow("info group skipped") << QByteArray("{\\rtf1{\\info{\\title T}{\\author A}}Text}") << E::None
                                            << QStringLiteral("Text");
        QTest::newRow("unknown control words ignored") << QByteArray("{\\rtf1\\pard\\qc\\sa120\\foo-12 Text}") << E::None
                                                       << QStringLiteral("Text");
        // After the closing brace, CR, LF, a blank and a NUL byte are allowed; the explicit length
        // 13 keeps the trailing NUL in the array.
        QTest::newRow("blanks after the end") << QByteArray("{\\rtf1 X}\r\n \0", 13) << E::None << QStringLiteral("X");
        QTest::newRow("leading blanks") << QByteArray("\n {\\rtf1 X}") << E::None << QStringLiteral("X");

        // After optional leading blanks the input must open with the RTF header group; anything
        // else, empty input included, is NotRtf.
        QTest::newRow("empty") << QByteArray() << E::NotRtf << QString();
        QTest::newRow("not rtf") << QByteArray("Hello {\\rtf1 x}") << E::NotRtf << QString();
        QTest::newRow("html") << QByteArray("<html><body>x</body></html>") << E::NotRtf << QString();
        // Every group must close before the input ends; a closing brace below depth zero is the
        // same error.
        QTest::newRow("group left open") << QByteArray("{\\rtf1 {\\b x}") << E::UnbalancedBraces << QString();
        QTest::newRow("document left open") << QByteArray("{\\rtf1 text\\par") << E::UnbalancedBraces << QString();
        QTest::newRow("extra closing brace") << QByteArray("{\\rtf1 x}}") << E::UnbalancedBraces << QString();
        QTest::newRow("table left open") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Helvetica;}Text}") << E::UnbalancedBraces
                                         << QString();
        // A lone backslash at the very end is reported as an unclosed document.
        QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 x\\") << E::UnbalancedBraces << QString();
        // 100000 opening braces that never close must end in an error, not in text.
        QTest::newRow("deeply nested and never closed")
            << (QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x") << E::UnbalancedBraces << QString();
        // Non-blank text after the final brace has its own error.
        QTest::newRow("text after the end") << QByteArray("{\\rtf1 x} more") << E::TextAfterEnd << QString();
    }

    void read()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(RtfReader::Error, error);
        QFETCH(QString, text);

        QTextDocument document;
        // Prefilled so the checks below show that success replaces old content and failure leaves
        // the document empty.
        document.setPlainText(QStringLiteral("old contents"));
        RtfReader reader;
        const bool ok = reader.read(rtf, &document);
        QCOMPARE(ok, error == RtfReader::Error::None);
        QCOMPARE(reader.error(), error);
        // errorString is empty exactly when read succeeds.
        QCOMPARE(reader.errorString().isEmpty(), ok);
        if (ok)
            QCOMPARE(document.toPlainText(), text);
        else
            QVERIFY(document.isEmpty());
    }

    // The format of the text at a word.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<double>("points"); // 0: the document's own size

        QTest::newRow("bold group") << QByteArray("{\\rtf1 {\\b Bold} plain}") << "Bold" << true << false << false << 0.0;
        QTest::newRow("bold ends with its group") << QByteArray("{\\rtf1 {\\b Bold} plain}") << "plain" << false << false
                                                  << false << 0.0;
        QTest::newRow("italic switched off") << QByteArray("{\\rtf1\\i It\\i0  Upright}") << "Upright" << false << false
                                             << false << 0.0;
        QTest::newRow("italic") << QByteArray("{\\rtf1\\i It\\i0  Upright}") << "It" << false << true << false << 0.0;
        QTest::newRow("underline") << QByteArray("{\\rtf1\\ul Under\\ulnone  Not}") << "Under" << false << false << true
                                   << 0.0;
        QTest::newRow("ulnone") << QByteArray("{\\rtf1\\ul Under\\ulnone  Not}") << "Not" << false << false << false << 0.0;
        // \fs counts half points: \fs32 gives 16 pt.
        QTest::newRow("size in half points") << QByteArray("{\\rtf1\\fs32 Big}") << "Big" << false << false << false << 16.0;
        // Leaving the group drops \fs40 and \b, so the size returns to \fs20, which is 10 pt.
        QTest::newRow("group restores size")
            << QByteArray("{\\rtf1\\fs20 {\\fs40\\b Big} Small}") << "Small" << false << false << false << 10.0;
        // \plain clears bold, italic and underline together.
        QTest::newRow("plain resets") << QByteArray("{\\rtf1\\b\\i\\ul Both\\plain  None}") << "None" << false << false
                                      << false << 0.0;
        QTest::newRow("b1 and i1") << QByteArray("{\\rtf1\\b1\\i1 Both}") << "Both" << true << true << false << 0.0;
    }

    void formats()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, word);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(double, points);

        QTextDocument document;
        RtfReader reader;
        QVERIFY2(reader.read(rtf, &document), qPrintable(reader.errorString()));
        // Whole-word, case-sensitive search, so a short word such as "It" is not matched inside a
        // longer one.
        const QTextCursor found = document.find(word, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
        QVERIFY2(!found.isNull(), qPrintable(document.toPlainText()));
        const QTextCharFormat format = found.charFormat();
        // Compared as at least Bold, so any heavier weight also counts.
        QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
        QCOMPARE(format.fontItalic(), italic);
        QCOMPARE(format.fontUnderline(), underline);
        // With no \fs in effect the reader must leave the point size unset instead of writing a
        // default.
        if (points > 0)
            QCOMPARE(format.fontPointSize(), points);
        else
            QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
    }

    void shippedLicence()
    {
        // The licence shipped beside the test binary, the same file the viewer shows.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help/License.rtf"));
        QTextDocument document;
        RtfReader reader;
        QVERIFY2(reader.readFile(path, &document), qPrintable(reader.errorString()));
        const QString text = document.toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("ZEV Utility License Agreement\n")));
        QVERIFY(text.contains(QStringLiteral("\u201Cas is\u201D")));
        // The font table's names must not leak into the text.
        QVERIFY(!text.contains(QStringLiteral("Helvetica")));
        const QTextCursor heading = document.find(QStringLiteral("ZEV Utility License Agreement"));
        QCOMPARE(heading.charFormat().fontWeight(), int(QFont::Bold));
        // The heading is bold at 16 pt.
        QCOMPARE(heading.charFormat().fontPointSize(), 16.0);
    }

    // Reading time grows with the length of the document, not with the
    // square of its style changes: a document of 80 KB with a change of
    // style every few characters is read well within the bound.
    void manyStyleChangesReadQuickly_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("document alone") << "none";
        QTest::newRow("document of a text area") << "hidden";
        QTest::newRow("document of a shown text area") << "shown";
    }
    void manyStyleChangesReadQuickly()
    {
        QFETCH(QString, owner);
        // Each run is "\b W<digit>" or "\b0 w<digit>", alternating, with a paragraph break after
        // every hundredth run.
        QByteArray rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ");
        const int runs = 14000;
        for (int i = 0; i < runs; ++i) {
            rtf += i % 2 ? "\\b0 w" : "\\b W";
            rtf += QByteArray::number(i % 10);
            if (i % 100 == 99)
                rtf += "\\par\n";
        }
        rtf += '}';
        // 14000 runs averaging about 5.5 bytes come to roughly 77 KB, above this floor.
        QVERIFY(rtf.size() > 50 * 1024);
        QTextEdit area;
        area.resize(700, 400);
        // The shown case waits until the text edit is on screen, so layout takes part while the
        // document fills.
        if (owner == QLatin1String("shown")) {
            area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&area));
        }
        QTextDocument alone;
        QTextDocument &document = owner == QLatin1String("none") ? alone : *area.document();
        RtfReader reader;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(reader.read(rtf, &document), qPrintable(reader.errorString()));
        const qint64 elapsed = clock.elapsed();
        // The elapsed time is bounded at 1.5 s and also logged.
        QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        qInfo("%d style changes, %d bytes: %lld ms", runs, int(rtf.size()), elapsed);

        // Everything arrived, each run with its own weight.
        QCOMPARE(document.blockCount(), runs / 100 + 1);
        int fragments = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Each fragment is exactly one run, a letter plus its digit: neighbouring runs
                // differ in weight, so none merge.
                QCOMPARE(fragment.length(), 2);
                const bool bold = fragment.text().startsWith(QLatin1Char('W'));
                QCOMPARE(fragment.charFormat().fontWeight() >= QFont::Bold, bold);
                ++fragments;
            }
        }
        QCOMPARE(fragments, runs);
    }

    void readFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<RtfReader::Error>("error");
        QTest::newRow("missing") << "missing" << RtfReader::Error::FileNotFound;
        // A folder at the path exists but cannot be read as a file, which gives FileUnreadable,
        // not FileNotFound.
        QTest::newRow("a folder") << "folder" << RtfReader::Error::FileUnreadable;
        QTest::newRow("broken") << "broken" << RtfReader::Error::UnbalancedBraces;
        QTest::newRow("good") << "good" << RtfReader::Error::None;
    }

    void readFile()
    {
        QFETCH(QString, kind);
        QFETCH(RtfReader::Error, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("License.rtf"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind != QLatin1String("missing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The broken file lacks its last closing brace; the good one is the same snippet
            // closed.
            file.write(kind == QLatin1String("broken") ? "{\\rtf1 {\\b x}" : "{\\rtf1 {\\b x}}");
        }
        QTextDocument document;
        RtfReader reader;
        QCOMPARE(reader.readFile(path, &document), error == RtfReader::Error::None);
        QCOMPARE(reader.error(), error);
        // File errors must name the file; a parse error need not.
        if (error != RtfReader::Error::None)
            QVERIFY2(reader.errorString().contains(QStringLiteral("License.rtf")) || error == RtfReader::Error::UnbalancedBraces,
                     qPrintable(reader.errorString()));
    }
};

ZEV_TEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
