#include "ui/PlacedMessageBox.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace {

// The program's main window, when it is shown: its only plain top-level window.
const QWidget* shownMainWindow()
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window)
            return window;
    }
    return nullptr;
}

} // namespace

void PlacedMessageBox::showEvent(QShowEvent* event)
{
    // The base class gives the box the size its texts need here, then places it.
    QMessageBox::showEvent(event);
    if (event->spontaneous())
        return;
    const QWidget* owner = parentWidget() ? parentWidget()->window() : shownMainWindow();
    if (!owner)
        return;
    const QRect available = owner->screen()->availableGeometry();
    // The box's own frame is known only once it is on the screen: its owner's stands for it.
    const QMargins frameMargins =
        owner->windowHandle() ? owner->windowHandle()->frameMargins() : QMargins();
    QRect frame = geometry().marginsAdded(frameMargins);
    frame.moveCenter(owner->frameGeometry().center());
    // Right and bottom first, so that a box larger than the screen keeps its top left corner on it.
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    move(frame.topLeft());
}
