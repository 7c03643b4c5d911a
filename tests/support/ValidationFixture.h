#pragma once

#include "scan/StringGrid.h"

#include <QString>
#include <QStringList>

// A POS database for the validation pass and the recheck: a sized item in
// department 1234 (sizes M and 001 allowed), a one-size item in department
// 1000, an item whose number begins with zeros, an item of department 2000,
// which has no dept row, and bays 301 and AB already counted (the latter as an
// older count may have stored it).
inline const QString validationFixtureSql = QStringLiteral(R"SQL(
insert into item (item_number, intbarcode, Item_Description, Current_Sell_Price, Department)
  values (123456789, '9300000000017', 'Blue Shirt', 12.5, 1234);
insert into item values (100000005, '12345678', 'Socks', 0.125, 1000);
insert into item values (1234567, '7', 'Old Item', 5.9, 1234);
insert into item values (200000001, '2000', 'Cap', 1, 2000);
insert into dept (department, size01, size02) values (1234, 'M', '001');
insert into dept (department, size01) values (1000, '001');
insert into dept_Size (dept, size_numeric, size_Desc) values (1234, '974', 'Medium');
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('AB', 123456789, 'M', 3, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('301', 123456789, 'M', 1, 1234);
)SQL");

// A scan line as the scanner writes it: bay in 5 characters, barcode in 14,
// then the quantity field as given.
inline QString scanLine(const QString& bay, const QString& barcode, const QString& quantity)
{
    return bay.leftJustified(5, QLatin1Char(' ')) + barcode.leftJustified(14, QLatin1Char(' ')) +
           quantity;
}

// A grid's rows below the heading row, each as its cells from column 1 joined by '|'.
inline QStringList filledRows(const StringGrid& grid)
{
    QStringList rows;
    for (int row = 1; row < grid.rowCountValue(); ++row)
        rows << grid.rowCells(row).mid(1).join(u'|');
    return rows;
}
