/*
 * Stores rows of text cells with hidden row data and tells the views of each structural change.
 * While insertions are held, m_announcedRows lags behind the size of m_rows; a release, a removal
 * or a model reset brings the two back in step. The free functions at the end work on this with
 * one convention: the last row is a blank one, waiting to be filled.
 */
#include "StringGrid.h"

namespace {
constexpr int defaultColumnWidth = 64;
}

StringGrid::StringGrid(int columnCount, int rowCount, QObject* parent) : QAbstractTableModel(parent)
{
    setColCount(columnCount);
    setRowCount(rowCount);
}

void StringGrid::setColCount(int columns)
{
    if (columns == colCount())
        return;
    beginResetModel();
    // The width list also defines the column count, so it must grow or shrink together with the
    // cells of each row.
    m_columnWidths.resize(columns, defaultColumnWidth);
    for (Row& row : m_rows)
        row.cells.resize(columns);
    // A reset makes the views read the grid afresh, so rows held until now count as announced;
    // otherwise a later release would announce them a second time.
    if (holdingInsertions())
        m_announcedRows = rowCountValue();
    endResetModel();
}

void StringGrid::setRowCount(int rows)
{
    const int current = rowCountValue();
    if (rows > current) {
        // Without the notice the views keep the old count, which rowCount() goes on returning
        // while insertions are held.
        if (!holdingInsertions())
            beginInsertRows({}, current, rows - 1);
        while (m_rows.size() < rows)
            m_rows.append({QStringList(colCount()), {}});
        if (!holdingInsertions())
            endInsertRows();
    } else if (rows < current) {
        removeRowSpan(rows, current - rows);
    }
}

void StringGrid::removeRowSpan(int first, int count)
{
    if (count <= 0)
        return;
    // A removal notice must name rows the views know, so held rows are announced first. Holding
    // then starts again from the reduced count.
    const bool holding = holdingInsertions();
    if (holding)
        releaseRowInsertions();
    beginRemoveRows({}, first, first + count - 1);
    m_rows.remove(first, count);
    endRemoveRows();
    if (holding)
        holdRowInsertions();
}

void StringGrid::holdRowInsertions()
{
    if (!holdingInsertions())
        m_announcedRows = rowCountValue();
}

void StringGrid::releaseRowInsertions()
{
    if (!holdingInsertions())
        return;
    const int announced = m_announcedRows;
    if (rowCountValue() > announced) {
        // The notice starts from the count the views know.
        beginInsertRows({}, announced, rowCountValue() - 1);
        // Holding ends before endInsertRows, because views that react to that notice ask
        // rowCount() and must get the full count.
        m_announcedRows = -1;
        endInsertRows();
    } else {
        m_announcedRows = -1;
    }
}

void StringGrid::setFixedRows(int rows)
{
    m_fixedRows = rows;
    // Fixed rows change what flags() allows for a cell, so the views are told to look at the whole
    // grid again.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCountValue() - 1, colCount() - 1));
}

QString StringGrid::cell(int column, int row) const
{
    if (row < 0 || row >= rowCountValue() || column < 0 || column >= colCount())
        return {};
    return m_rows[row].cells[column];
}

void StringGrid::setCell(int column, int row, const QString& text)
{
    if (row < 0 || row >= rowCountValue() || column < 0 || column >= colCount())
        return;
    m_rows[row].cells[column] = text;
    if (row >= rowCount())
        return; // a held row: the views learn of it with its insertion
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

QStringList StringGrid::rowCells(int row) const
{
    return row >= 0 && row < rowCountValue() ? m_rows[row].cells : QStringList(colCount());
}

QVariant StringGrid::rowData(int row) const
{
    return row >= 0 && row < rowCountValue() ? m_rows[row].data : QVariant();
}

void StringGrid::setRowData(int row, const QVariant& data)
{
    if (row >= 0 && row < rowCountValue())
        m_rows[row].data = data;
}

StringGrid::Content StringGrid::content() const
{
    Content content;
    content.fixedRows = m_fixedRows;
    for (const Row& row : m_rows) {
        content.cells << row.cells;
        content.rowData << row.data;
    }
    return content;
}

void StringGrid::setContent(const Content& content)
{
    beginResetModel();
    m_rows.clear();
    for (qsizetype row = 0; row < content.cells.size(); ++row) {
        QStringList cells = content.cells[row];
        // Saved rows may come from a grid with another column count; each is cut or padded, since
        // cell() indexes by the current one.
        cells.resize(colCount());
        m_rows.append({cells, content.rowData.value(row)});
    }
    m_fixedRows = content.fixedRows;
    if (holdingInsertions())
        m_announcedRows = rowCountValue();
    endResetModel();
}

void StringGrid::setColWidth(int column, int pixels)
{
    if (column < 0 || column >= colCount())
        return;
    m_columnWidths[column] = pixels;
    emit columnWidthChanged(column, pixels);
}

int StringGrid::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    if (parent.isValid())
        return 0;
    return holdingInsertions() ? m_announcedRows : rowCountValue();
}

int StringGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount();
}

QVariant StringGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(index.column(), index.row());
    default:
        return {};
    }
}

bool StringGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    setCell(index.column(), index.row(), text);
    // Emitted here and not in setCell, which the program also uses for its own changes.
    emit cellEdited(index.column(), index.row(), text);
    return true;
}

Qt::ItemFlags StringGrid::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags itemFlags = Qt::ItemIsEnabled;
    if (isFixed(index.column(), index.row()))
        return itemFlags;
    itemFlags |= Qt::ItemIsSelectable;
    if (m_editable)
        itemFlags |= Qt::ItemIsEditable;
    return itemFlags;
}

void appendGridRow(StringGrid& grid, const QStringList& texts)
{
    const int lastRow = grid.rowCountValue() - 1;
    // Column 0 is left alone, so the first text goes into column 1. In a grid of 4 rows, row 3 is
    // filled and the count becomes 5; texts beyond the last column are dropped by setCell.
    for (int column = 1; column <= texts.size(); ++column)
        grid.setCell(column, lastRow, texts[column - 1]);
    grid.setRowCount(lastRow + 2);
}

void DeleteGridRows(StringGrid& grid, int index, int count)
{
    // Rows below the removed ones move up; rows that would come from past
    // the end read as empty, which here means they are dropped by the final
    // row count or padded back as blank rows.
    const int rows = grid.rowCountValue();
    if (index < rows)
        grid.removeRowSpan(index, qMin(count, rows - index));
    // Removing all 5 of 5 rows still gives 1, so the final setRowCount adds one blank row back.
    // With one fixed row, the fixed count then falls to 0.
    const int remaining = qMax(1, rows - count);
    if (remaining <= grid.fixedRows())
        grid.setFixedRows(remaining - 1);
    grid.setRowCount(remaining);
}

void ClearGrid(StringGrid& grid)
{
    DeleteGridRows(grid, 0, grid.rowCountValue());
    grid.setRowCount(2);
    // Set last, because the deletion above has lowered the fixed rows and a second row must exist
    // before the first is fixed again.
    grid.setFixedRows(1);
}
