#pragma once

#include "platform/JournalFileCalls.h"
#include "ui/OperatorMessages.h"

#include <memory>

class TDM1;
class TfrmMain;

// The program from start to end, inside an existing QApplication. A prefix
// that holds no POS installation at all ends the run at once, with a message
// saying what was looked for and how to make a demo installation. Otherwise it
// loads the window's designed font where it is installed, creates the
// main window, the data module and the settings dialog in that order (the
// data module writes settings into the window; the dialog reads them), shows
// the window, runs the message loop, then destroys the three in reverse
// order, which commits an open transaction and closes the serial port.
// Returns the loop's exit code; a failed database connection ends the run
// with 0 once the window's first display is done, without entering the loop.
// The start, the end and every message shown go into the support log. The count's journal makes
// its file calls through journalCalls.
int runProgram(const MessagePresenter& showMessage,
               JournalFileCalls& journalCalls = JournalFileCalls::system());

// The desktop start refused the credentials file, for `reason` (which names the file, says why
// and gives the command that mends it): the operator is told, the support log has it, and the run
// ends with 0 without opening any installation, so that it never works on another one with other
// credentials.
int endRefusedDesktopStart(const QString& reason, const MessagePresenter& showMessage);

// Creates the data module, which reads the POS settings into the window and
// connects. A failed connection is shown as "Unable to connect to database"
// before it returns; the data module still exists and says so.
std::unique_ptr<TDM1> createDataModule(TfrmMain& frmMain, const MessagePresenter& showMessage);
