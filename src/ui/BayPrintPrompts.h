#pragma once

#include "upload/BayReportPrinting.h"

#include <QString>

#include <optional>

class QWidget;
class TDM1;

// The two modal questions of Print Bay, on the user-interface thread.

// "Enter Location": the text typed, as typed; empty when the prompt is cancelled.
QString askBayLocation(QWidget* parent);

// "Print all items in the location?" with the buttons No and All: true for All, false for No.
// It is answered with one of them only: Escape and the close box do nothing, so that no report is
// printed by accident. Nothing when the box was closed without an answer all the same.
std::optional<bool> askPrintAllItems(QWidget* parent);

// The whole Print Bay command: asks for the location (an empty answer ends it quietly), refuses a
// location that is not a whole number before asking anything more, asks which report, and prints
// it for the location as that number. Raises what printing raises; the caller shows the message.
void runPrintBay(QWidget* parent, TDM1& dm, const BayReportSettings& settings);
