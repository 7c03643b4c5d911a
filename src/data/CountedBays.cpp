#include "CountedBays.h"

#include "IBQuery.h"

#include <algorithm>

namespace {

const QString countedBaysSql = QStringLiteral(
    "select distinct upper(location) as bay from stock_take where item_number is not null");
const QString locationCountSql =
    QStringLiteral("Select count(item_number) as found from stock_take where upper(location) = "
                   "cast(? as varchar(8191))");

// SQL compares texts of different lengths as if the shorter were padded with blanks.
QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

namespace CountedBays {

QSet<QString> read(IBQuery& query)
{
    QSet<QString> bays;
    for (query.open(countedBaysSql); !query.eof(); query.next())
        bays.insert(withoutTrailingBlanks(query.fieldAsString(QStringLiteral("bay"))));
    query.close();
    return bays;
}

bool setAnswersFor(const QString& location)
{
    return std::all_of(location.cbegin(), location.cend(),
                       [](QChar character) { return character.unicode() < 0x80; });
}

bool contains(const QSet<QString>& countedBays, const QString& location)
{
    return countedBays.contains(withoutTrailingBlanks(location));
}

bool countedByQuery(IBQuery& query, const QString& location)
{
    query.open(locationCountSql, {location});
    return query.found() && query.fieldAsInteger(QStringLiteral("found")) != 0;
}

} // namespace CountedBays
