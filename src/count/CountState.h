#pragma once

#include "scan/StringGrid.h"

#include <QString>

#include <optional>

// Everything a count holds that closing the program would lose: the scan buffer's text (lines
// separated by '\n'), both grids, the total the counter shows, the scanner user, and the number
// of an upload transaction whose commit was asked for but whose outcome is not known yet.
struct CountState
{
    QString bufferText;
    StringGrid::Content errors;
    StringGrid::Content ready;
    qint32 total = 0;
    QString scannerUser;
    std::optional<qint64> uploadInDoubt;

    bool operator==(const CountState&) const = default;
};
