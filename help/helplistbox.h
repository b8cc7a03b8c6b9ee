#pragma once

#include <QImage>
#include <QTreeWidget>
#include <QVariant>

// The help viewer's list: one shown column, further cells that hold texts
// and tags the user never sees, a picture per row, and folder rows that
// expand and collapse. Rows are numbered from 0 in the order they appear
// on screen (a folder's children right below it).
//
// What the contents, index and search code rely on:
// - A folder row has no children while closed. Expanding it (by the user
//   or by code) emits ExpandRow before the expansion returns, and rows
//   added during that signal become its children. Collapsing it removes
//   its children and their descendants, then emits CollapseRow.
// - Setting a row's expanded or selected state to the state it already
//   has emits nothing.
// - Change is emitted on every change of the selection, by code or by
//   the user, also to no selection.
class HelpListBox : public QTreeWidget
{
    Q_OBJECT
public:
    explicit HelpListBox(QWidget *parent = nullptr);

    // Rows, in screen order.
    int ListCount() const;
    void AddRow(const QString &text);
    void AddFolder(const QString &text);
    // The row last added, -1 when none.
    int LastIndex() const { return mLastIndex; }
    void DeleteAllRows();

    // Cell 0 is the shown title; cells 1 and up are hidden.
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    QVariant CellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant &tag);
    QString List(int row) const { return Cell(row, 0); }
    // The selected row's title, empty when no row is selected.
    QString Text() const;

    QImage RowPicture(int row) const;
    void setRowPicture(int row, const QImage &picture);

    bool isFolder(int row) const;
    bool Expanded(int row) const;
    void setExpanded(int row, bool expanded);

    // The selected row, -1 when none.
    int ListIndex() const;
    void setListIndex(int row);
    bool Selected(int row) const;
    void setSelected(int row, bool selected);

    // The row shown at the top of the visible part.
    int ScrollPosition() const;
    void setScrollPosition(int row);

    QTreeWidgetItem *itemAtRow(int row) const;
    int rowOf(const QTreeWidgetItem *item) const;

signals:
    void Change();
    void ExpandRow(int row);
    void CollapseRow(int row);
    void CellClick(int row, int column);
    void DoubleClick();

private:
    QList<QTreeWidgetItem *> rows() const;
    void addItem(const QString &text, bool folder);
    void onExpanded(QTreeWidgetItem *item);
    void onCollapsed(QTreeWidgetItem *item);

    QTreeWidgetItem *mExpanding = nullptr;
    int mLastIndex = -1;
};
