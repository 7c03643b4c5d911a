#pragma once

#include <QSet>
#include <QString>

class IBQuery;

// The bay check: has a bay stock-take rows (rows with an item number) whose upper-cased location
// equals the bay as cut, under the database's comparison? The database upper-cases the stored
// locations and compares them with the bay exactly as received, trailing blanks aside.
//
// One read of the counted bays answers for every bay of a pass. The program's text reaches the
// database as UTF-8 while a POS database keeps its text as single bytes, so only for ASCII bays
// does comparing the texts here give the database's answer; any other bay is asked of the
// database itself.
namespace CountedBays {

// The distinct upper-cased locations of the stock-take rows that count, trailing blanks cut.
QSet<QString> read(IBQuery& query);

// Whether read's set can answer for this bay.
bool setAnswersFor(const QString& location);
bool contains(const QSet<QString>& countedBays, const QString& location);

// The database's own answer for one bay.
bool countedByQuery(IBQuery& query, const QString& location);

} // namespace CountedBays
