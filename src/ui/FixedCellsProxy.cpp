/*
 * Shifts positions between the grid and its body: body cell (r, c) is grid cell (r + m_fixedRows,
 * c + 1). Row changes arrive in pairs: the notice before the change chooses between a reset and a
 * plain insert or remove, and the notice after it ends what was begun, with m_resetting carrying
 * the choice across. After construction m_fixedRows changes only inside a reset, so views never
 * see the offset move under indexes they hold.
 */
#include "FixedCellsProxy.h"

#include "scan/StringGrid.h"

FixedCellsProxy::FixedCellsProxy(StringGrid* grid, QObject* parent)
    : QAbstractProxyModel(parent), m_grid(grid), m_fixedRows(grid->fixedRows())
{
    setSourceModel(grid);
    watchRowChanges();
}

// QAbstractProxyModel does not forward row changes itself, so each one is connected here.
void FixedCellsProxy::watchRowChanges()
{
    connect(m_grid, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                gridRowsAboutToChange(first, last, true);
            });
    connect(m_grid, &QAbstractItemModel::rowsInserted, this, [this] { gridRowsChanged(true); });
    connect(m_grid, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                gridRowsAboutToChange(first, last, false);
            });
    connect(m_grid, &QAbstractItemModel::rowsRemoved, this, [this] { gridRowsChanged(false); });
    connect(m_grid, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_grid, &QAbstractItemModel::modelReset, this, [this] {
        m_fixedRows = m_grid->fixedRows();
        endResetModel();
    });
    connect(m_grid, &QAbstractItemModel::dataChanged, this, &FixedCellsProxy::gridDataChanged);
    // QPointer is already null when destroyed is emitted, so the views read zero rows and columns
    // after this reset.
    connect(m_grid, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

void FixedCellsProxy::gridRowsAboutToChange(int first, int last, bool inserting)
{
    // With one fixed row, inserting grid rows 3 to 4 is told as body rows 2 to 3, but inserting at
    // row 0 moves the heading and needs a reset. So does a fixed-row count that no longer matches
    // the one the views know.
    m_resetting = first < m_fixedRows || m_grid->fixedRows() != m_fixedRows;
    if (m_resetting)
        beginResetModel();
    else if (inserting)
        beginInsertRows({}, first - m_fixedRows, last - m_fixedRows);
    else
        beginRemoveRows({}, first - m_fixedRows, last - m_fixedRows);
}

void FixedCellsProxy::gridRowsChanged(bool inserting)
{
    if (m_resetting) {
        m_fixedRows = m_grid->fixedRows();
        m_resetting = false;
        endResetModel();
    } else if (inserting) {
        endInsertRows();
    } else {
        endRemoveRows();
    }
}

void FixedCellsProxy::gridDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (m_grid->fixedRows() != m_fixedRows) {
        // The grid's fixed rows changed: every cell moves between the headers and the body.
        beginResetModel();
        m_fixedRows = m_grid->fixedRows();
        endResetModel();
        return;
    }
    if (topLeft.row() < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (topLeft.column() == 0)
        emit headerDataChanged(Qt::Vertical, 0, qMax(0, rowCount() - 1));
    // Clips the change to the body. With one fixed row, grid rows 0 to 2 and columns 0 to 3 become
    // body rows 0 to 1 and columns 0 to 2. A change in the heading row alone gives lastRow -1, and
    // no dataChanged follows.
    const int firstRow = qMax(topLeft.row(), m_fixedRows) - m_fixedRows;
    const int lastRow = bottomRight.row() - m_fixedRows;
    const int firstColumn = qMax(topLeft.column(), 1) - 1;
    const int lastColumn = bottomRight.column() - 1;
    if (firstRow <= lastRow && firstColumn <= lastColumn)
        emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn));
}

int FixedCellsProxy::bodyRows() const
{
    // The grid may hold fewer rows than m_fixedRows; the count then stays at 0.
    return m_grid ? qMax(0, m_grid->rowCount() - m_fixedRows) : 0;
}

QModelIndex FixedCellsProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FixedCellsProxy::parent(const QModelIndex&) const
{
    return {};
}

int FixedCellsProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : bodyRows();
}

int FixedCellsProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_grid ? 0 : qMax(0, m_grid->columnCount() - 1);
}

QModelIndex FixedCellsProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !m_grid)
        return {};
    return m_grid->index(proxyIndex.row() + m_fixedRows, proxyIndex.column() + 1);
}

QModelIndex FixedCellsProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Fixed cells have no place in the body, so they map to an invalid index.
    if (!sourceIndex.isValid() || sourceIndex.row() < m_fixedRows || sourceIndex.column() < 1)
        return {};
    return index(sourceIndex.row() - m_fixedRows, sourceIndex.column() - 1);
}

QVariant FixedCellsProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_grid)
        return QAbstractProxyModel::headerData(section, orientation, role);
    // cell takes the column first. Without fixed rows, row 0 belongs to the body, so the heading
    // stays blank.
    if (orientation == Qt::Horizontal)
        return m_fixedRows > 0 ? m_grid->cell(section + 1, 0) : QString();
    return m_grid->cell(0, section + m_fixedRows);
}
