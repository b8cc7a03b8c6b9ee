// The help viewer's list: what the contents, index and search code rely on.
#include "zevtest.h"

#include "help/helplistbox.h"

#include <QSignalSpy>

class TestHelpListBox : public QObject
{
    Q_OBJECT

private slots:
    // Column 0 holds the row's text, read by List; other columns are set with setCell and read
    // with Cell, and a cell never set, or on a row that does not exist, reads as empty.
    void cellsAndTags()
    {
        HelpListBox list;
        list.AddRow(QStringLiteral("Port"));
        list.setCell(0, 1, QStringLiteral("helpbook/page[1]"));
        list.setCell(0, 3, QStringLiteral("port.htm"));
        list.setCellTag(0, 1, 42);
        QCOMPARE(list.ListCount(), 1);
        QCOMPARE(list.List(0), QStringLiteral("Port"));
        QCOMPARE(list.Cell(0, 1), QStringLiteral("helpbook/page[1]"));
        QCOMPARE(list.Cell(0, 2), QString());
        QCOMPARE(list.Cell(0, 3), QStringLiteral("port.htm"));
        QCOMPARE(list.CellTag(0, 1).toInt(), 42);
        QCOMPARE(list.Cell(5, 1), QString());
        QCOMPARE(list.Text(), QString());
        // Setting cells in columns 1 and 3 adds no visible column.
        QCOMPARE(list.columnCount(), 1);
        list.DeleteAllRows();
        QCOMPARE(list.ListCount(), 0);
        // With no rows, LastIndex is -1.
        QCOMPARE(list.LastIndex(), -1);
    }

    // Children exist only while their folder is open, made by the expand
    // signal each time; states set to what they are emit nothing.
    void foldersOpenAndClose()
    {
        HelpListBox list;
        list.AddFolder(QStringLiteral("Pages"));
        list.AddRow(QStringLiteral("Last"));
        int made = 0;
        // The handler runs during setExpanded, and rows it adds go under the opening folder, right
        // after it, not at the end of the list: Port lands at 1 and Last moves to 3.
        connect(&list, &HelpListBox::ExpandRow, &list, [&list, &made](int row) {
            QCOMPARE(row, 0);
            list.AddRow(QStringLiteral("Port"));
            list.AddFolder(QStringLiteral("Deeper"));
            made = 2;
        });
        QSignalSpy expanded(&list, &HelpListBox::ExpandRow);
        QSignalSpy collapsed(&list, &HelpListBox::CollapseRow);

        list.setExpanded(0, true);
        // The rows are there as soon as the call returns.
        QCOMPARE(made, 2);
        QCOMPARE(list.ListCount(), 4);
        QCOMPARE(list.List(1), QStringLiteral("Port"));
        QCOMPARE(list.List(3), QStringLiteral("Last"));
        QVERIFY(list.Expanded(0));
        // Expanding an open folder again emits nothing.
        list.setExpanded(0, true);
        QCOMPARE(expanded.count(), 1);

        list.setExpanded(1, true); // a page row has nothing to open
        QVERIFY(!list.Expanded(1));
        QCOMPARE(expanded.count(), 1);

        list.setExpanded(0, false);
        QCOMPARE(collapsed.count(), 1);
        QCOMPARE(collapsed.first().at(0).toInt(), 0);
        // Closing the folder removes both children it was given, leaving Pages and Last.
        QCOMPARE(list.ListCount(), 2);
        list.setExpanded(0, false);
        QCOMPARE(collapsed.count(), 1);
    }

    void selectionChangesAreReported()
    {
        HelpListBox list;
        for (const char *t : {"a", "b", "c"})
            list.AddRow(QString::fromLatin1(t));
        QSignalSpy changes(&list, &HelpListBox::Change);
        // Each real selection change emits Change once; selecting the row already selected emits
        // nothing, deselecting it clears ListIndex to -1, and setListIndex(-1) counts as a change.
        list.setListIndex(1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(list.ListIndex(), 1);
        QCOMPARE(list.Text(), QStringLiteral("b"));
        list.setSelected(1, true);
        QCOMPARE(changes.count(), 1);
        list.setSelected(1, false);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(list.ListIndex(), -1);
        list.setSelected(2, true);
        QCOMPARE(changes.count(), 3);
        list.setListIndex(-1);
        QCOMPARE(changes.count(), 4);
        QCOMPARE(list.Text(), QString());
    }

    void rowPictures()
    {
        HelpListBox list;
        list.AddRow(QStringLiteral("a"));
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        // The picture is handed back unchanged and also shown as the icon in column 0 of the row.
        list.setRowPicture(0, picture);
        QCOMPARE(list.RowPicture(0), picture);
        QVERIFY(!list.itemAtRow(0)->icon(0).isNull());
    }
};

ZEV_TEST_MAIN(TestHelpListBox)
#include "tst_helplistbox.moc"
