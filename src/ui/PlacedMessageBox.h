#pragma once

#include <QMessageBox>

// A message box that opens centred over the window it belongs to and wholly inside that window's
// screen, as far as it fits. It belongs to its parent's window or, without a parent (no window of
// the program was active: the operator is in another program, or nothing activated it), to the
// program's main window, where Qt would centre it on the screen instead.
class PlacedMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};
