#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A string grid: text cells addressed by column and row (both from 0), the
// first fixedRows rows fixed headings, column 0 a fixed column, and a row
// count that the grid routines change (rowCountValue; rowCount is what the
// views have been told). As a table model it holds the fixed row and column
// as cells; the window shows them in a view's headers (FixedCellsProxy). Lives
// on the user-interface thread.
class StringGrid : public QAbstractTableModel
{
    Q_OBJECT

public:
    StringGrid(int columnCount, int rowCount, QObject* parent = nullptr);

    int colCount() const { return int(m_columnWidths.size()); }
    void setColCount(int columns);
    int rowCountValue() const { return int(m_rows.size()); }
    void setRowCount(int rows);
    // Takes rows first to first + count - 1 out; the rows below move up.
    void removeRowSpan(int first, int count);
    int fixedRows() const { return m_fixedRows; }

    // While insertions are held, rows added at the end are not announced to the views one by
    // one: they see the grid as it was, until releaseRowInsertions announces every new row in
    // one notice. Removing rows announces the held ones first.
    void holdRowInsertions();
    void releaseRowInsertions();
    void setFixedRows(int rows);

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);
    // The cells of row, column 0 first.
    QStringList rowCells(int row) const;
    // What the program keeps with a row out of sight; it moves with the row and goes with it.
    QVariant rowData(int row) const;
    void setRowData(int row, const QVariant& data);

    // Every row with its cells and its data, and how many rows are fixed: what the grid holds,
    // to be kept aside and put back.
    struct Content
    {
        int fixedRows = 1;
        QList<QStringList> cells;
        QList<QVariant> rowData;

        bool operator==(const Content&) const = default;
    };
    Content content() const;
    // Puts back content(), in one notice to the views; each row gets the grid's column count.
    void setContent(const Content& content);

    int colWidth(int column) const { return m_columnWidths.value(column); }
    void setColWidth(int column, int pixels);

    // Whether the operator may edit the cells outside the fixed row and column.
    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void columnWidthChanged(int column, int pixels);
    // The operator changed a cell through a view (the program's own changes are not told).
    void cellEdited(int column, int row, const QString& text);

private:
    bool isFixed(int column, int row) const { return row < m_fixedRows || column == 0; }
    bool holdingInsertions() const { return m_announcedRows >= 0; }

    struct Row
    {
        QStringList cells;
        QVariant data;
    };

    QList<Row> m_rows;
    QList<int> m_columnWidths;
    int m_fixedRows = 1;
    bool m_editable = false;
    // The row count the views know while insertions are held; -1 otherwise.
    int m_announcedRows = -1;
};

// Fills columns 1 and up of the grid's last row with texts, then adds a new
// blank row below it.
void appendGridRow(StringGrid& grid, const QStringList& texts);

// Removes count rows at index; the rows below move up. The row count never
// falls below 1, and the fixed rows shrink when no other row would be left.
void DeleteGridRows(StringGrid& grid, int index, int count);

// Leaves the grid with two rows, one of them the fixed heading row, and every
// cell (the headings too) empty.
void ClearGrid(StringGrid& grid);
