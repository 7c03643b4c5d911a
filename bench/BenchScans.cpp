/*
 * Derives bays, item numbers and scan lines from a plain index, so every run gets the same data.
 * The database filler and the scan lines share these formulas, which is how a line's item and bay
 * match rows put in the tables.
 */
#include "BenchScans.h"

#include "data/DataModule.h"

namespace {

constexpr int items = 100000;
constexpr int departments = 100;
constexpr int countedBays = 500;
constexpr int stockTakeRows = 25000;
constexpr int newBays = 300;
constexpr int uploadBays = 5000;

QString countedBay(int index)
{
    return QString::number(10000 + index % countedBays);
}

QString newBay(int index)
{
    return QString::number(20000 + index % newBays);
}

qint64 itemNumber(int index)
{
    // Index 250 is department 1050 and third in it: 105000003. With 1,000 items a department, the
    // last five digits cannot run into the department.
    return qint64(1000 + index % departments) * 100000 + index / departments + 1;
}

} // namespace

void fillBenchDatabase(TDM1& dm)
{
    dm.UploadTransaction.startTransaction();
    for (int department = 1000; department < 1000 + departments; ++department)
        dm.IBSQL1.execute(QStringLiteral("insert into dept (department, size01, size02, size03) "
                                         "values (?, 'M', 'L', '001')"),
                          {qint64(department)});
    for (int index = 0; index < items; ++index)
        dm.IBSQL1.execute(
            QStringLiteral("insert into item (item_number, intbarcode, Item_Description, "
                           "Current_Sell_Price) values (?, ?, 'Bench item', 9.95)"),
            {itemNumber(index), QString::number(9300000000000 + index)});
    for (int row = 0; row < stockTakeRows; ++row)
        dm.IBSQL1.execute(
            QStringLiteral("insert into stock_take (Location, Item_Number, Sise, Qty, "
                           "Department) values (?, ?, 'M', 1, 1000)"),
            {countedBay(row), itemNumber(row)});
    dm.UploadTransaction.commit();
}

QString benchLine(int index)
{
    const QString bay = index % 20 == 3 ? countedBay(index) : newBay(index);
    // 7919 shares no factor with 100,000, so the items are scattered and 100,000 successive lines
    // name different ones. The product must fit an int, which holds for indexes up to 271,181.
    QString code = QString::number(itemNumber((index * 7919) % items));
    // Item numbers end at 109901000, so this one is not in the table.
    if (index % 20 == 1)
        code = QStringLiteral("999999999");
    code += index % 20 == 2 ? QStringLiteral("982") : QStringLiteral("974");
    // Fixed columns: 5 for the bay, 14 for the code, 5 for the quantity.
    return bay.leftJustified(5) + code.leftJustified(14) + QStringLiteral("00001");
}

QString uploadBenchLine(int index)
{
    const QString bay = QString::number(30000 + index % uploadBays);
    const QString code =
        QString::number(itemNumber((index * 7919) % items)) + QStringLiteral("974");
    return bay.leftJustified(5) + code.leftJustified(14) + QStringLiteral("00001");
}
