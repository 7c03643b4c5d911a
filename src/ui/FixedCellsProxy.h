#pragma once

#include <QAbstractProxyModel>
#include <QPointer>

class StringGrid;

// Shows a string grid in a table view whose own headers hold the grid's fixed cells: the
// heading row (row 0) becomes the horizontal header and the fixed column (column 0) the vertical
// one, so that they stay in view while the body scrolls. The body is every other cell, editable
// as the grid allows. The grid routines keep working on the grid's own rows and columns.
class FixedCellsProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    FixedCellsProxy(StringGrid* grid, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void watchRowChanges();
    void gridRowsAboutToChange(int first, int last, bool inserting);
    void gridRowsChanged(bool inserting);
    void gridDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    int bodyRows() const;

    // Gone when the grid goes before the view: the view then shows nothing.
    QPointer<StringGrid> m_grid;
    // The grid's fixed rows as this model last told its views.
    int m_fixedRows;
    // A change of the grid's rows that touches its fixed rows: told as a reset.
    bool m_resetting = false;
};
