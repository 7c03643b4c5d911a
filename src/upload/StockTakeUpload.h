#pragma once

#include "upload/BayReportPrinting.h"

#include <QString>
#include <QStringList>

#include <optional>

class StringGrid;
class TDM1;

// The Upload command without its window, in two calls that the window makes in this order:
//   uploadReadyRows, which commits, then tryPrintUploadedBays (the window shows "Error Printing"
//   when it reports a failure). The reports come after the commit, so that no bay sheet is ever
//   printed for rows that were not saved.

// Stages the ready rows in stock_count, adds them merged by bay, item, size and department to
// Stock_take, empties stock_count again and commits; then appends the uploaded bays to
// slUploadedLocations. Reads rows 1 to row count - 2 of the ready grid, skipping rows whose
// column 2 reads "Total". Starts the transaction when it is not active. When any step fails,
// everything the upload did is undone (back to a save point set before its first statement, or,
// when the commit failed, the whole transaction is rolled back) and the error is raised, naming
// the ready row when a row was refused; slUploadedLocations is then left as it was.
void uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations);

// Prints the reports of the uploaded bays (PrintUploadedBays) from what was committed, catching
// every failure, then empties slUploadedLocations. Returns the failure's message when printing
// failed, nothing when it went through. The report queries start a transaction when none is
// active and leave it open, as the checks do.
std::optional<QString> tryPrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                                            const BayReportSettings& settings);
