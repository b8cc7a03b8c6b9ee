/*
 * Backs the help list with a QTreeWidget whose one visible column holds cell 0, while hidden
 * cells, tags, the folder flag and the picture sit in data roles of column 0. Rows are numbered by
 * a pre-order walk of every item (rows()), so each row-based call rebuilds that list, at a cost
 * linear in the item count. Expansion is lazy: onExpanded points mExpanding at the opening item
 * while ExpandRow is emitted, so addItem parents new rows there, and onCollapsed deletes them
 * again.
 */
#include "help/helplistbox.h"

#include <QHeaderView>
#include <QPixmap>
#include <QScopedValueRollback>

namespace {

// Hidden cells live in the item's data: text and tag of cell c.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;
// Cell c's text is at UserRole+10+2c and its tag at UserRole+11+2c: cell 1 uses 12 and 13 above
// UserRole, cell 2 uses 14 and 15. The two never collide, and both start above the folder and
// picture roles.
int textRole(int column) { return Qt::UserRole + 10 + 2 * column; }
int tagRole(int column) { return Qt::UserRole + 11 + 2 * column; }

// Pre-order, the item and then each child's subtree, which is the on-screen order the row numbers
// follow.
void collect(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &out)
{
    out.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), out);
}

} // namespace

HelpListBox::HelpListBox(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setRootIsDecorated(true);
    setUniformRowHeights(false);
    setDragEnabled(false);
    setAnimated(false);
    // The double click is the viewer's to act on (it toggles the row).
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(true);

    connect(this, &QTreeWidget::itemSelectionChanged, this, &HelpListBox::Change);
    connect(this, &QTreeWidget::itemExpanded, this, &HelpListBox::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &HelpListBox::onCollapsed);
    // Pressed comes after the list has selected the row, so the handler
    // sees the clicked row as the selection.
    connect(this, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem *item, int column) { emit CellClick(rowOf(item), column); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit DoubleClick(); });
}

QList<QTreeWidgetItem *> HelpListBox::rows() const
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), out);
    return out;
}

QTreeWidgetItem *HelpListBox::itemAtRow(int row) const
{
    const QList<QTreeWidgetItem *> all = rows();
    return row >= 0 && row < all.size() ? all.at(row) : nullptr;
}

int HelpListBox::rowOf(const QTreeWidgetItem *item) const
{
    // Position in the full walk; -1 for null or for an item not in the tree.
    return item ? int(rows().indexOf(const_cast<QTreeWidgetItem *>(item))) : -1;
}

int HelpListBox::ListCount() const
{
    return int(rows().size());
}

void HelpListBox::addItem(const QString &text, bool folder)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kFolderRole, folder);
    // A folder shows an expand indicator while it has no children, so the user can open it and set
    // off ExpandRow.
    if (folder)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // While ExpandRow is being handled, mExpanding names the opening folder, so rows added then
    // become its children; at any other time they go to the top level.
    if (mExpanding)
        mExpanding->addChild(item);
    else
        addTopLevelItem(item);
    // Found by a full walk rather than by counting, because a child lands in the middle of the row
    // order.
    mLastIndex = rowOf(item);
}

void HelpListBox::AddRow(const QString &text)
{
    addItem(text, false);
}

void HelpListBox::AddFolder(const QString &text)
{
    addItem(text, true);
}

void HelpListBox::DeleteAllRows()
{
    clear();
    mLastIndex = -1;
}

QString HelpListBox::Cell(int row, int column) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    if (!item)
        return QString();
    // Cell 0 is the item's shown text; other cells come from column 0's data roles, so a cell
    // never set reads as an empty string.
    return column == 0 ? item->text(0) : item->data(0, textRole(column)).toString();
}

void HelpListBox::setCell(int row, int column, const QString &text)
{
    QTreeWidgetItem *item = itemAtRow(row);
    if (!item)
        return;
    if (column == 0)
        item->setText(0, text);
    else
        item->setData(0, textRole(column), text);
}

QVariant HelpListBox::CellTag(int row, int column) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    return item ? item->data(0, tagRole(column)) : QVariant();
}

void HelpListBox::setCellTag(int row, int column, const QVariant &tag)
{
    if (QTreeWidgetItem *item = itemAtRow(row))
        item->setData(0, tagRole(column), tag);
}

QString HelpListBox::Text() const
{
    return Cell(ListIndex(), 0);
}

QImage HelpListBox::RowPicture(int row) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    return item ? item->data(0, kPictureRole).value<QImage>() : QImage();
}

void HelpListBox::setRowPicture(int row, const QImage &picture)
{
    QTreeWidgetItem *item = itemAtRow(row);
    if (!item)
        return;
    item->setData(0, kPictureRole, picture);
    // The image is stored for RowPicture and also shown as the row's icon; a null image clears the
    // icon.
    item->setIcon(0, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}

bool HelpListBox::isFolder(int row) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    return item && item->data(0, kFolderRole).toBool();
}

bool HelpListBox::Expanded(int row) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    return item && item->isExpanded();
}

void HelpListBox::setExpanded(int row, bool expanded)
{
    QTreeWidgetItem *item = itemAtRow(row);
    // Rows that are not folders, and requests for the state the row already has, return here, so
    // no ExpandRow or CollapseRow is emitted for them.
    if (!item || !isFolder(row) || item->isExpanded() == expanded)
        return;
    item->setExpanded(expanded);
}

void HelpListBox::onExpanded(QTreeWidgetItem *item)
{
    // The rollback puts back the previous mExpanding when the handler returns, nested expansions
    // included, so only rows added inside this ExpandRow attach to this item.
    QScopedValueRollback<QTreeWidgetItem *> adding(mExpanding, item);
    emit ExpandRow(rowOf(item));
}

void HelpListBox::onCollapsed(QTreeWidgetItem *item)
{
    // The children are taken and deleted before CollapseRow, so its handler already sees the
    // folder empty, and the next expansion starts from nothing.
    qDeleteAll(item->takeChildren());
    emit CollapseRow(rowOf(item));
}

int HelpListBox::ListIndex() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    // Single selection leaves at most one selected item, so first() is that row.
    return selected.isEmpty() ? -1 : rowOf(selected.first());
}

void HelpListBox::setListIndex(int row)
{
    QTreeWidgetItem *item = itemAtRow(row);
    if (!item) {
        // Any row out of range, -1 included, clears the selection, which raises Change through
        // itemSelectionChanged.
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
}

bool HelpListBox::Selected(int row) const
{
    const QTreeWidgetItem *item = itemAtRow(row);
    return item && item->isSelected();
}

void HelpListBox::setSelected(int row, bool selected)
{
    QTreeWidgetItem *item = itemAtRow(row);
    if (!item || item->isSelected() == selected)
        return;
    if (selected)
        setCurrentItem(item);
    item->setSelected(selected);
}

int HelpListBox::ScrollPosition() const
{
    // The item under viewport point (1,1) is the topmost visible row; -1 when no row is there.
    return rowOf(itemAt(QPoint(1, 1)));
}

void HelpListBox::setScrollPosition(int row)
{
    // Rows out of range are ignored.
    if (QTreeWidgetItem *item = itemAtRow(row))
        scrollToItem(item, QAbstractItemView::PositionAtTop);
}
