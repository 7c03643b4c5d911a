#pragma once

#include <QStyledItemDelegate>

// How a grid view shows and edits its cells beyond Qt's defaults: a cell whose text is cut shows
// its whole text as a tool tip, and the cell editors pass their keys through the window's filter
// first, as every other control of the window does (F2 opens the settings dialog from anywhere).
class GridCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    GridCellDelegate(QObject* keyFilter, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Puts the editor's text into its cell and closes it, as leaving the cell would.
    void commitAndClose(QWidget* editor);

private:
    QObject* m_keyFilter;
};
