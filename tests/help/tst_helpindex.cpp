/*
 * Checks how HelpIndex reads uhindex.xml from a help folder into rows and how it picks a row from
 * typed text. Each test writes the file into a fresh temporary folder with HelpBook::writeFile,
 * calls load on that folder, then checks rows(), typeAheadRow() or errorString(). The expected
 * results fix which elements become rows, how the path column numbers them, how typed text is
 * matched and which files load refuses with which message.
 */
#include "help/helpindex.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QTemporaryDir>

class TestHelpIndex : public QObject
{
    Q_OBJECT

private slots:
    void rowsInFileOrder()
    {
        QTemporaryDir dir;
        // Only lower-case topic elements directly under helpindex become rows: the comment, the
        // upper-case TOPIC with its nested topic, the other element and the stray text give none,
        // and a source keeps its escapes as written.
        HelpBook::writeFile(dir.path(), QStringLiteral("uhindex.xml"),
                            "<helpindex><topic name='Zebra' source='z.htm'/><!-- note -->"
                            "<TOPIC name='Apple' source='a%20b.htm'><topic name='nested' source='n.htm'/></TOPIC>"
                            "<other name='skip'/>text<topic name='Mango'/></helpindex>");
        HelpIndex index;
        QVERIFY(index.load(dir.path()));
        QStringList lines;
        for (const IndexRow &row : index.rows())
            lines.append(QStringList{row.name, row.path, row.kind, row.source}.join(QLatin1Char('|')));
        // The path counts only topics that became rows, so Mango is topic[3] though it is the
        // fifth child, and a topic with no source leaves the last column empty.
        QCOMPARE(lines, (QStringList{QStringLiteral("Zebra|helpindex/topic[1]|topic|z.htm"),
                                     QStringLiteral("Apple|helpindex/topic[2]|topic|a%20b.htm"),
                                     QStringLiteral("Mango|helpindex/topic[3]|topic|")}));
    }

    void emptyIndex()
    {
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("uhindex.xml"), "<helpindex/>");
        HelpIndex index;
        QVERIFY(index.load(dir.path()));
        QVERIFY(index.rows().isEmpty());
        // With no rows, even cleared text finds no row.
        QCOMPARE(index.typeAheadRow(QString()), -1);
    }

    void typeAhead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        // Rows are About, Band, Fault, Babble, Zone at 0 to 4; a name starting with the typed text
        // in any case matches, first in file order, so "b" finds Band at 1 before Babble at 3.
        QTest::newRow("b") << QStringLiteral("b") << 1;
        QTest::newRow("B") << QStringLiteral("B") << 1;
        QTest::newRow("fa") << QStringLiteral("fa") << 2;
        QTest::newRow("x: no row") << QStringLiteral("x") << -1;
        QTest::newRow("Abo") << QStringLiteral("Abo") << 0;
        QTest::newRow("Abou") << QStringLiteral("Abou") << 0;
        // Empty text matches the first row.
        QTest::newRow("cleared: first row") << QString() << 0;
        QTest::newRow("longer than every title") << QStringLiteral("Faultless") << -1;
        // A trailing blank is kept, so "band " no longer starts any name.
        QTest::newRow("blanks count") << QStringLiteral("band ") << -1;
        QTest::newRow("only the last row") << QStringLiteral("zo") << 4;
        QTest::newRow("file order, not alphabetical") << QStringLiteral("ba") << 1;
    }

    void typeAhead()
    {
        QFETCH(QString, typed);
        QFETCH(int, row);
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("uhindex.xml"),
                            "<helpindex><topic name='About'/><topic name='Band'/><topic name='Fault'/>"
                            "<topic name='Babble'/><topic name='Zone'/></helpindex>");
        HelpIndex index;
        QVERIFY(index.load(dir.path()));
        QCOMPARE(index.typeAheadRow(typed), row);
    }

    void unusableFiles_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("text");
        // A missing file and a present file that cannot be parsed give different messages.
        const QString missing = QStringLiteral(
            "VorUrav cannot read the uhindex.xml file. Please make sure that it is located in the help folder "
            "and that it is compatible with VorUrav.");
        const QString invalid = QStringLiteral(
            "VorUrav cannot read the uhindex.xml file. Please make sure that it is a valid XML file that is "
            "compatible with VorUrav's Index format.");
        QTest::newRow("missing") << false << QByteArray() << missing;
        // An empty file counts as invalid, not missing.
        QTest::newRow("empty") << true << QByteArray() << invalid;
        QTest::newRow("cut off") << true << QByteArray("<helpindex><topic name='a'") << invalid;
        QTest::newRow("not XML") << true << QByteArray("just text") << invalid;
    }

    void unusableFiles()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, xml);
        QFETCH(QString, text);
        QTemporaryDir dir;
        if (present)
            HelpBook::writeFile(dir.path(), QStringLiteral("uhindex.xml"), xml);
        HelpIndex index;
        QVERIFY(!index.load(dir.path()));
        QCOMPARE(index.errorString(), text);
        // A failed load leaves no rows behind.
        QVERIFY(index.rows().isEmpty());
    }
};

ZEV_TEST_MAIN(TestHelpIndex)
#include "tst_helpindex.moc"
