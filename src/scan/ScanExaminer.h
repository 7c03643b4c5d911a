#pragma once

#include "ResultGrids.h"
#include "StringGrid.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDM1;
struct CurrentItem;
struct PosSettingsFields;

// Runs the item, size and bay checks on scan lines and error rows, and puts
// each result into the grids. Works on the user-interface thread, with the
// data module's checks.
class ScanExaminer
{
public:
    ScanExaminer(TDM1& dm, const PosSettingsFields& settings, CurrentItem& currentItem,
                 StringGrid& errors, StringGrid& ready)
        : m_dm(dm), m_settings(settings), m_currentItem(currentItem), m_errors(errors),
          m_ready(ready)
    {
    }

    // Examines one non-empty scan line: it ends as exactly one row, an error
    // row with its reason or a ready row. A line whose bay the upload could
    // not store as a whole number is an "Error" row. Returns the quantity that
    // the ready row adds to the total, 0 for an error row. A lost connection
    // to the database is no fault of the line: it is raised, and the line
    // leaves no row.
    qint32 examineLine(const QString& line);

    // Looks up the items of these scan lines in a few statements, so that examining them asks
    // the database nothing more for their items. Each line is still examined as it reads at its
    // turn; a line that has changed meanwhile simply asks for itself.
    void lookUpItemsAhead(const QStringList& lines);

    // Examines the error rows again after the operator's corrections, moving
    // those whose item and size now pass to the ready grid and those whose
    // size still fails to the end; a row whose bay is not a whole number stays,
    // as a failed row. Adds each moved quantity to total as the row moves and
    // calls step once per row moved. A lost connection to the database stops
    // it there and is raised: the row it met and the rows after it stay as
    // they were, and total holds what has moved.
    void recheckErrors(qint32& total, const std::function<void()>& step);

private:
    enum class RecheckOutcome
    {
        Stays,
        Moved
    };
    RecheckOutcome recheckRow(int row, qint32& total);
    qint32 departmentOfCurrentItem() const;
    void addReadyRowOfCurrentItem(const QString& location, qint32 quantity,
                                  const ResultGrids::ReadyRowOrigin& origin);

    TDM1& m_dm;
    const PosSettingsFields& m_settings;
    CurrentItem& m_currentItem;
    StringGrid& m_errors;
    StringGrid& m_ready;
};

// Adds a quantity to a 32-bit total the way the counter has always done:
// wrapping, never undefined; and takes one back the same way.
qint32 addQuantity(qint32 total, qint32 quantity);
qint32 subtractQuantity(qint32 total, qint32 quantity);
