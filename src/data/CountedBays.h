#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class IBQuery;

// The one answer to "has this bay been counted?": has the bay stock-take rows (rows with an item
// number)?
//
// The upload stores every bay as a number (stockTakeLocation), so "00012", " 12", "+12" and a
// stored "012" are all bay 12: a bay that reads as a bay number is compared by that number with
// the stored bays that read as one. Any other bay is compared as text, as the database compares
// it: the stored locations upper-cased, the bay exactly as received, trailing blanks aside.
//
// One read of the counted bays answers for every bay of a command. The program's text reaches the
// database as UTF-8 while a POS database keeps its text as single bytes, so only for ASCII text
// does comparing here give the database's answer; any other bay is asked of the database itself,
// once. Holds what it learned for one command, as the given query's transaction saw it; the next
// command starts with a new one.
class CountedBays
{
public:
    bool counted(IBQuery& query, const QString& location);

private:
    struct StoredBays
    {
        QSet<qint32> numbers;
        QSet<QString> texts;
    };
    const StoredBays& stored(IBQuery& query);

    std::optional<StoredBays> m_stored;
    QHash<QString, bool> m_countedByQuery;
};

// The locations of Stock_take as stored, by the bay number each is by the upload's rule (those
// that read as one): the spellings whose rows a bay report takes.
QHash<qint32, QStringList> storedSpellingsByBay(IBQuery& query);
