#pragma once

#include "count/CountState.h"
#include "count/JournalRecords.h"
#include "scan/ResultGrids.h"

#include <QByteArray>
#include <QList>

// Journals for the tests of the count's journal, built as the program writes them.

// A small count: a buffer with an unfinished line, an error row, a ready row with its origin and
// the Total row.
inline CountState sampleState()
{
    CountState state;
    state.bufferText = QStringLiteral("101  123456789974  00001.00 \nunfinis");
    state.errors.cells = {{"", "Location", "Barcode", "Quantity", "Error"},
                          {"", "102  ", "99          ", "0000x", "Error"},
                          {"", "", "", "", ""}};
    state.errors.rowData = {{}, {}, {}};
    state.ready.cells = {{"", "Location", "Item", "Size", "Qty", "Sell", "Description"},
                         {"", "103  ", "123456789", "M", "2", "12.50", "Blue Shirt"},
                         {"", "", "Total", "", "2", "", ""}};
    state.ready.rowData = {
        {},
        QVariant::fromValue(ResultGrids::ReadyRowOrigin{QStringLiteral("123456789974"), true}),
        {}};
    state.total = 2;
    state.scannerUser = QStringLiteral("Ann");
    return state;
}

// A journal as the program writes it: a checkpoint of `first`, then the payloads.
struct BuiltJournal
{
    QByteArray bytes;
    QList<qsizetype> recordStarts;
};

inline BuiltJournal buildJournal(const CountState& first, const QList<QByteArray>& payloads,
                                 quint32 salt = 0x5eed)
{
    JournalRecords::Framer framer(salt);
    BuiltJournal journal{JournalRecords::header(salt), {}};
    for (const QByteArray& payload :
         QList<QByteArray>{JournalRecords::checkpoint(first)} + payloads) {
        journal.recordStarts << journal.bytes.size();
        journal.bytes += framer.frame(payload);
    }
    return journal;
}
