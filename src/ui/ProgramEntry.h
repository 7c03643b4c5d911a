#pragma once

#include "ui/OperatorMessages.h"

// The program from start to end, inside an existing QApplication: creates the
// main window, the data module and the settings dialog in that order (the
// data module writes settings into the window; the dialog reads them), shows
// the window, runs the message loop, then destroys the three in reverse
// order, which commits an open transaction and closes the serial port.
// Returns the loop's exit code; a failed database connection ends the run
// with 0 once the window's first display is done, without entering the loop.
int runProgram(const MessagePresenter& showMessage);
