#pragma once

#include <QString>
#include <QStringList>

// A department table whose forty size columns are fixed-width, as some POS
// databases have it: a stored "S" reads back as "S" and two blanks.
inline QString fixedWidthDepartmentTableSql()
{
    QStringList columns{QStringLiteral("department integer not null primary key")};
    for (int column = 1; column <= 40; ++column)
        columns << QStringLiteral("size%1 char(3)").arg(column, 2, 10, QLatin1Char('0'));
    return QStringLiteral("drop table dept;\ncommit;\ncreate table dept (%1);\ncommit;\n")
        .arg(columns.join(QStringLiteral(", ")));
}

// A small POS database for the checks: items found by number, by barcode and
// by the size-neutral barcode; departments whose sizes sit in size01 and
// size40 or in a fixed-width column; department sizes; bays already counted,
// in upper and lower case, with blanks before and after, with leading zeros and beyond ASCII.
inline const QString checkFixtureSql = fixedWidthDepartmentTableSql() + QStringLiteral(R"SQL(
insert into item (item_number, intbarcode, Item_Description, Current_Sell_Price, Department)
  values (123456789, '9300000000017', 'Blue Shirt', 12.5, 1234);
insert into item values (222222222, '1234567890123', 'Shares a barcode', 1, 2222);
insert into item values (1234567, '0000000000001', 'Leading Zero Item', 3.25, 1234);
insert into item values (100000005, '12345678', 'Found By Barcode', 0.0001, 1000);
insert into item values (555555555, '123456789', 'Nine Character Barcode', 99999999999.9999, 5555);
insert into item values (333333333, '765432100', 'Size Neutral', 7, 3333);
insert into item values (444444444, '1234500', 'Short Size Neutral', 8, 4444);
insert into item values (666666666, 'O''BRIEN', 'Quote In Barcode', null, 6666);
insert into item values (777777777, 'DUP', 'First Of Two', 1, 7777);
insert into item values (777777778, 'DUP', 'Second Of Two', 2, 7777);
insert into item values (888888888, 'CAFE', 'Café au lait', 4, 8888);
insert into dept (department, size01, size02, size40) values (1000, '972', '001', '986');
insert into dept (department, size01) values (1001, 'S');
insert into dept (department, size01) values (-5, '974');
insert into dept_Size (dept, size_numeric, size_Desc) values (1000, '974', 'Medium');
insert into dept_Size (dept, size_numeric, size_Desc) values (1000, '001', 'ONE SIZE');
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('AB', 123456789, 'M', 3, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('101', 123456789, 'M', 3, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('NUL', null, 'M', 3, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('cd', 123456789, 'M', 1, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values (' 12', 123456789, 'M', 1, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('77   ', 123456789, 'M', 1, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('ä1', 123456789, 'M', 1, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('13', 123456789, 'M', 1, 1234);
insert into stock_take (Location, Item_Number, Sise, Qty, Department) values ('014', 123456789, 'M', 1, 1234);
)SQL");
