#pragma once

#include "StringGrid.h"

#include <QString>

// Appends the whole error grid to the cleared-errors log: one block per row,
// from the heading row to the last row, each cell followed by a line end and
// one more line end after the row. Raises FileError when the log cannot be
// opened, written or closed; the file is closed either way.
void appendToClearedErrorsLog(const StringGrid& errors, const QString& logPath);
