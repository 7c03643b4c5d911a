#pragma once

#include <QObject>

// Return and the keypad's Enter press the button that has the focus, as buttons do on the
// platform the POS product runs on; Space still presses it through the button's own handling.
// Installed on the buttons it serves; a held key presses once. Lives on the user-interface thread.
class ReturnPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
