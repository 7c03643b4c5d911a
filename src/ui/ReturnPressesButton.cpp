/*
 * Turns a plain Return or Enter press on a watched button into a click and hands other events to
 * the base filter.
 */
#include "ui/ReturnPressesButton.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

bool isPlainReturn(const QKeyEvent& key)
{
    const bool returnKey = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    return returnKey && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isPlainReturn(key))
        return QObject::eventFilter(watched, event);
    // Auto-repeats and presses on a disabled button are swallowed without a click, so they go no
    // further.
    if (!key.isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}
