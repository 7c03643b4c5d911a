/*
 * Answers item lookups in batches of 64 keys, each batch one statement that returns the matching
 * rows tagged with their key's position. The two public lookups differ only in the key's SQL type
 * and the item column it is compared with; both pass their text to lookUp. That binds the keys,
 * walks the rows and records one answer per key, an empty one where no row matched.
 */
#include "ItemBatches.h"

#include "IBQuery.h"

namespace {

// Keys per statement: every key is a stream of the statement, and a Firebird 3 statement may
// have at most 255.
constexpr int keysPerStatement = 64;

// The keys as a derived table joined with item. Unused places repeat the last key; their rows
// are ignored.
QString batchSql(const QString& keyExpression, const QString& itemColumn)
{
    // The text has the same number of places whatever the batch size, so the query prepares one
    // statement for each kind of key and reuses it for every batch.
    QStringList keys;
    for (int position = 0; position < keysPerStatement; ++position)
        keys << QStringLiteral("select %1 as batch_position, %2 as batch_key from rdb$database")
                    .arg(position)
                    .arg(keyExpression);
    return QStringLiteral("select k.batch_position, i.* from (%1) k join item i on i.%2 = "
                          "k.batch_key order by k.batch_position, i.rdb$db_key")
        .arg(keys.join(QStringLiteral(" union all ")), itemColumn);
}

template <typename Key>
void lookUp(IBQuery& query, const QString& sql, const QList<Key>& keys,
            QHash<Key, std::optional<CheckAnswers::Item>>& answers)
{
    // With 70 keys the first pass takes 64 and the second 6; the second binds its last key again
    // at positions 6 to 63, and rows from those positions fail the size check below.
    for (qsizetype first = 0; first < keys.size(); first += keysPerStatement) {
        const QList<Key> batch = keys.mid(first, keysPerStatement);
        SqlParams params;
        params.reserve(keysPerStatement);
        for (int position = 0; position < keysPerStatement; ++position)
            params.emplace_back(position < batch.size() ? batch[position] : batch.last());
        // Rows arrive in storage order within a position, so the first one seen for a key wins. A
        // key listed twice in a batch shares that one entry.
        QHash<Key, std::optional<CheckAnswers::Item>> found;
        for (query.open(sql, params); !query.eof(); query.next()) {
            const qint64 position = query.fieldAsInteger(QStringLiteral("batch_position"));
            if (position < batch.size() && !found.contains(batch[position]))
                found.insert(batch[position], ItemBatches::readItem(query));
        }
        query.close();
        // A key without a row still gets an entry, an empty optional, which tells "looked up, not
        // found" from "not looked up".
        for (const Key& key : batch)
            answers.insert(key, found.value(key));
    }
}

} // namespace

namespace ItemBatches {

CheckAnswers::Item readItem(const IBQuery& query)
{
    return {query.fieldAsString(QStringLiteral("Item_Description")),
            query.fieldAsCurrency(QStringLiteral("Current_Sell_Price")),
            query.fieldAsString(QStringLiteral("Item_Number"))};
}

void lookUpNumbers(IBQuery& query, const QList<qint64>& numbers,
                   QHash<qint64, std::optional<CheckAnswers::Item>>& answers)
{
    // The cast gives the parameter a type; a bare ? in a select list has none.
    static const QString sql =
        batchSql(QStringLiteral("cast(? as bigint)"), QStringLiteral("item_number"));
    lookUp(query, sql, numbers, answers);
}

void lookUpBarcodes(IBQuery& query, const QStringList& barcodes,
                    QHash<QString, std::optional<CheckAnswers::Item>>& answers)
{
    static const QString sql =
        batchSql(QStringLiteral("cast(? as varchar(8191))"), QStringLiteral("intbarcode"));
    lookUp(query, sql, barcodes, answers);
}

} // namespace ItemBatches
