#pragma once

#include <QString>

// The commands timed in the real main window, as the operator meets them: Validate of 10,000
// scan lines, Recheck Errors of about 2,000 error rows, then Validate and Upload of a count of
// 100,000 rows over 5,000 bays (a report per bay), each from the click until the window has
// handled what the command left for it (painting included).
//
// runWindowBench makes the benchmark's database (100,000 items, 25,000 stock-take rows, with
// the index on upper(Location)) and runs `program window-child <copy of it>` twice, on Qt's
// offscreen platform and on a real X server (Xvfb through xvfb-run), printing both. Given a
// reference program (another build's validation_bench: scripts/build-bench-reference), it runs
// the two children in turn, three times each, on copies of the same database, and holds the
// median Validate of the upload's lines against the reference's from the same run.
int runWindowBench(const QString& program, const QString& referenceProgram);
int runWindowBenchChild(const QString& databasePath);
