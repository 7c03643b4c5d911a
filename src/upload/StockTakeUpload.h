#pragma once

#include "upload/BayReportPrinting.h"

#include <QString>
#include <QStringList>

#include <optional>

class StringGrid;
class TDM1;

// The Upload command without its window, in three calls that the window makes in this order:
//   uploadReadyRows, then tryPrintUploadedBays (the window shows "Error Printing" when it
//   reports a failure), then finishUpload.

// Stages the ready rows in stock_count, adds them merged by bay, item, size and department to
// Stock_take, and appends the uploaded bays to slUploadedLocations. Reads rows 1 to row count - 2
// of the ready grid, skipping rows whose column 2 reads "Total". Starts the transaction when it
// is not active and leaves it open. When any step fails, everything the upload did is undone back
// to a save point set before its first statement and the error is raised, naming the ready row
// when a row was refused; slUploadedLocations is then left as it was.
void uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations);

// Prints the reports of the uploaded bays (PrintUploadedBays), catching every failure. Returns
// the failure's message when printing failed, nothing when it went through.
std::optional<QString> tryPrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                                            const BayReportSettings& settings);

// Empties slUploadedLocations and commits the transaction.
void finishUpload(TDM1& dm, QStringList& slUploadedLocations);
