#pragma once

#include "SoakPlan.h"

#include <QList>
#include <QStringList>

#include <vector>

class TDM1;

// The Stock_take rows of one bay and item: how many and their quantity together.
struct StockTakeEntry
{
    qint32 bay = 0;
    qint64 item = 0;
    int rows = 0;
    qint64 quantity = 0;
};

QList<StockTakeEntry> readStockTake(TDM1& dm);

// What Stock_take holds against the lines handed out: every line's quantity once, in its bay,
// under its item, except in a bay that two stations counted, which holds every line of one of
// them (the first to upload it; the other found it already counted) and none of the other's.
struct StockTakeVerdict
{
    int lines = 0;
    int once = 0;
    // Lines of a bay that another station counted first.
    int rejected = 0;
    int lost = 0;
    // Lines in Stock_take more than once, or in a bay that another station counted too.
    int doubled = 0;
    // Lines whose quantity in Stock_take is neither theirs nor a multiple of it.
    int wrongQuantity = 0;
    // Stock_take rows that no line handed out explains.
    int unexpectedRows = 0;
    // What is wrong, bay by bay.
    QStringList findings;

    bool holds() const
    {
        return lost == 0 && doubled == 0 && wrongQuantity == 0 && unexpectedRows == 0;
    }
};

StockTakeVerdict checkStockTake(const std::vector<CountedLine>& lines,
                                const QList<StockTakeEntry>& stockTake);
