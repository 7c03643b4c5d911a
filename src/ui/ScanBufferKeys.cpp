/*
 * Classifies a key press by what it would do to text, with three independent tests that look only
 * at the event.
 */
#include "ScanBufferKeys.h"

#include <QKeyEvent>

#include <algorithm>

namespace ScanBufferKeys {

bool isLineBreak(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool isTypedText(const QKeyEvent& key)
{
    // Keys such as Backspace can carry a control character as text, so every character must be
    // printable; the empty check is needed because all_of is true for no characters.
    const QString text = key.text();
    return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
           !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar character) {
               return character.isPrint();
           });
}

bool onlyMoves(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace ScanBufferKeys
