#pragma once

#include "upload/BayReportPrinting.h"

#include <QString>

class QWidget;
class TDM1;

// The two modal questions of Print Bay, on the user-interface thread.

// "Enter Location": the text typed, as typed; empty when the prompt is cancelled.
QString askBayLocation(QWidget* parent);

// "Print all items in the location?" with the buttons No and All. Only an explicit No gives
// false; All, Escape and the close box give true.
bool askPrintAllItems(QWidget* parent);

// The whole Print Bay command: asks for the location (an empty answer ends it quietly), refuses a
// location that is not a whole number before asking anything more, asks which report, and prints
// it. Raises what printing raises; the caller shows the message.
void runPrintBay(QWidget* parent, TDM1& dm, const BayReportSettings& settings);
