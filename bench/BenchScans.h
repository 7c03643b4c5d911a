#pragma once

#include <QString>

class TDM1;

// The benchmarks' POS data: 100,000 items in 100 departments (sizes M, L and 001), and 25,000
// stock-take rows in 500 counted bays. Bays are five-digit numbers, as the upload stores them:
// counted ones from 10000, new ones from 20000.
void fillBenchDatabase(TDM1& dm);

// Scan line `index` of a count over 300 new bays: about one line in twenty fails each of the
// item, size and bay checks.
QString benchLine(int index);

// Scan line `index` of a count over 5,000 other new bays, from 30000, twenty lines a bay for
// 100,000 lines: every line passes the checks.
QString uploadBenchLine(int index);
