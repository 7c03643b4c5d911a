/*
 * Creates cell editors that report to a shared key filter, answers tool tip requests by measuring
 * the cell's text against its drawn room, and lets other code end an edit with its text kept.
 */
#include "GridCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

GridCellDelegate::GridCellDelegate(QObject* keyFilter, QObject* parent)
    : QStyledItemDelegate(parent), m_keyFilter(keyFilter)
{
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->installEventFilter(m_keyFilter);
    return editor;
}

bool GridCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The copy is filled from the index first, since the measuring below needs the cell's own text
    // and font.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect textRoom = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The style keeps a margin on either side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, item.widget) + 1;
    // With a margin of 3, a room 100 pixels wide holds 94: text 95 wide gets a tip, text 94 wide
    // hides the last one.
    if (item.fontMetrics.horizontalAdvance(item.text) > textRoom.width() - 2 * margin)
        QToolTip::showText(event->globalPos(), item.text, view);
    else
        QToolTip::hideText();
    return true;
}

void GridCellDelegate::commitAndClose(QWidget* editor)
{
    // Committed before closing, because the view reads the text from the editor.
    emit commitData(editor);
    emit closeEditor(editor, NoHint);
}
