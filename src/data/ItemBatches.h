#pragma once

#include "CheckAnswers.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class IBQuery;

// Item lookups for many codes in one statement each, since over a network the round trips cost
// more than the lookups. The database itself matches each code to its rows, with the comparison
// of the single-code lookup, and each code's answer is the first of its rows in storage order,
// the row the single-code lookup returns first.
namespace ItemBatches {

// The item of the query's current row, as the checks read it.
CheckAnswers::Item readItem(const IBQuery& query);

// Records the answer for each number (Select * from item where item_number = ?).
void lookUpNumbers(IBQuery& query, const QList<qint64>& numbers,
                   QHash<qint64, std::optional<CheckAnswers::Item>>& answers);

// Records the answer for each barcode (Select * from item where intbarcode = ?).
void lookUpBarcodes(IBQuery& query, const QStringList& barcodes,
                    QHash<QString, std::optional<CheckAnswers::Item>>& answers);

} // namespace ItemBatches
