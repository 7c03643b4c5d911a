#pragma once

#include "upload/BayReportPrinting.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class StringGrid;
class TDM1;

// The Upload command without its window, in two calls that the window makes in this order:
//   uploadReadyRows, which commits, then tryPrintUploadedBays (the window shows "Error Printing"
//   when it reports a failure). The reports come after the commit, so that no bay sheet is ever
//   printed for rows that were not saved.

// Called with the ready rows (in ascending order) whose bays another station has uploaded since
// this count checked them; it takes them out of the ready grid before the upload goes on.
using TakeBackRows = std::function<void(const QList<int>& rows)>;

// What an upload writes, known before its commit.
struct UploadedRows
{
    // Ready rows staged in stock_count.
    int staged = 0;
    // Stock_take rows the merge adds: one per bay, item, size and department.
    int merged = 0;
    // The bays, as the database returns them, in ascending order.
    QStringList locations;
};

// Called with the upload transaction's number and what it uploads when everything but the commit
// is done, just before the commit is asked for; from then on the outcome may be unknown to this
// program.
using BeforeCommit = std::function<void(qint64 transaction, const UploadedRows& uploaded)>;

// In a transaction of its own, started here and ended here, which holds Stock_take and
// stock_count from its start (waiting for another station's upload to end first): asks whether the
// bays of the ready rows have been counted meanwhile (rows rechecked from "Bay Already Scanned"
// aside) and has the rows of such bays taken back; stages the rest in stock_count, a hundred rows
// a statement, adds them merged by bay, item, size and department to Stock_take, empties
// stock_count again, tells beforeCommit and commits; then appends the uploaded bays to
// slUploadedLocations and returns what was uploaded. Reads rows 1 to row count - 2 of the ready
// grid, skipping rows whose column 2 reads "Total". When any step fails the transaction is rolled
// back and the error raised, naming the ready row when a row was refused; another station's upload
// that held the tables past IBTransaction::uploadWaitSeconds is raised as DatabaseLockConflict.
// Rows taken back stay taken back: their bays were counted.
UploadedRows uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations,
                             const TakeBackRows& takeBack, const BeforeCommit& beforeCommit = {});

// The bays of the rows that uploadReadyRows sends from the ready grid, each once, as the upload
// stores them, in ascending order: the bays of an upload in doubt that turned out saved, whose
// reports are due.
QStringList readyRowBays(const StringGrid& ready);

// The reports of an upload: how many came out, and why printing stopped when it failed.
struct UploadReports
{
    int printed = 0;
    std::optional<QString> failure;
};

// Prints the reports of the uploaded bays (PrintUploadedBays) from what was committed, catching
// every failure, then empties slUploadedLocations. The report queries read in the checks'
// transaction.
UploadReports tryPrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                                   const BayReportSettings& settings);
