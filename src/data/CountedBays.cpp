/*
 * Decides whether a bay has counted rows by bringing it and the stored locations to a comparable
 * form. Bays that read as numbers and other ASCII texts are looked up in two sets, both filled by
 * a single read that the first such question triggers. Non-ASCII text gets a query of its own,
 * whose answer is kept per text. Grouping the stored spellings by bay number is a separate read
 * that keeps nothing.
 */
#include "CountedBays.h"

#include "IBQuery.h"
#include "platform/TextRules.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Only the stored side is upper-cased, so a text bay received in lower case does not match its
// upper-case row.
const QString countedBaysSql = QStringLiteral(
    "select distinct upper(location) as bay from stock_take where item_number is not null");
const QString locationCountSql =
    QStringLiteral("Select count(item_number) as found from stock_take where upper(location) = "
                   "cast(? as varchar(8191))");
const QString storedLocationsSql =
    QStringLiteral("select distinct location from stock_take where location is not null");

// SQL compares texts of different lengths as if the shorter were padded with blanks.
QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar character) { return character.unicode() < 0x80; });
}

// Leaves no result open, as the reads below do, even when reading the answer fails.
bool countedByQuery(IBQuery& query, const QString& location)
{
    query.open(locationCountSql, {location});
    const auto closeQuery = qScopeGuard([&query] { query.close(); });
    return query.found() && query.fieldAsInteger(QStringLiteral("found")) != 0;
}

} // namespace

bool CountedBays::counted(IBQuery& query, const QString& location)
{
    if (const std::optional<qint32> bay = tryStockTakeLocation(location))
        return stored(query).numbers.contains(*bay);
    if (isAscii(location))
        return stored(query).texts.contains(withoutTrailingBlanks(location));
    // Looks for the entry itself, so that a remembered "not counted" is not mistaken for a bay not
    // asked about yet.
    if (const auto known = m_countedByQuery.constFind(location);
        known != m_countedByQuery.constEnd())
        return *known;
    const bool counted = countedByQuery(query, location);
    m_countedByQuery.insert(location, counted);
    return counted;
}

const CountedBays::StoredBays& CountedBays::stored(IBQuery& query)
{
    if (m_stored)
        return *m_stored;
    // Filled aside and kept only after the last row, so a read that fails halfway leaves nothing
    // half-known and the next question reads again.
    StoredBays bays;
    for (query.open(countedBaysSql); !query.eof(); query.next()) {
        const QString bay = query.fieldAsString(QStringLiteral("bay"));
        if (const std::optional<qint32> number = tryStockTakeLocation(bay))
            bays.numbers.insert(*number);
        else
            bays.texts.insert(withoutTrailingBlanks(bay));
    }
    query.close();
    return m_stored.emplace(std::move(bays));
}

QHash<qint32, QStringList> storedSpellingsByBay(IBQuery& query)
{
    QHash<qint32, QStringList> spellings;
    for (query.open(storedLocationsSql); !query.eof(); query.next()) {
        const QString location = query.fieldAsString(QStringLiteral("location"));
        // Rows stored as "012" and "12" both go under 12, each spelling kept exactly as stored.
        if (const std::optional<qint32> bay = tryStockTakeLocation(location))
            spellings[*bay] << location;
    }
    query.close();
    return spellings;
}
