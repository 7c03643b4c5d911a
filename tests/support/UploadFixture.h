#pragma once

#include "CommitRefusal.h"
#include "PosTestInstallation.h"
#include "TestFiles.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "scan/ResultGrids.h"
#include "scan/StringGrid.h"
#include "upload/BayReportPrinting.h"
#include "upload/StockTakeUpload.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTest>

#include <memory>

// Items with the prices the report layouts care about (5.90, 123456.78, a description past
// twenty characters), and three refusals the database makes on purpose: bay 666 cannot leave the
// staging table, a merged quantity of 99999 cannot enter Stock_take, and no transaction that
// leaves bay 777 in Stock_take can commit. Item 999999999 is not in the item table.
inline const QString uploadFixtureSql = QStringLiteral(R"SQL(
insert into item (item_number, intbarcode, Item_Description, Current_Sell_Price, Department)
  values (123456789, '9300000000017', 'Blue Shirt', 1.25, 1234);
insert into item values (100000002, null, 'Extra Long Description Text', 10, 1000);
insert into item values (100000003, null, 'Sock', 5.9, 1000);
insert into item values (100000004, null, 'Dear Coat', 123456.78, 1000);
insert into item values (123, null, 'Short Number', 2, 123);
)SQL") + commitRefusedForBay777Sql + QStringLiteral(R"SQL(
set term ^ ;
create trigger stock_count_keeps_bay_666 for stock_count before delete as
begin
  if (old.Location = '666') then exception refused_on_purpose;
end^
create trigger stock_take_refuses_99999 for stock_take before insert as
begin
  if (new.Qty = 99999) then exception refused_on_purpose;
end^
set term ; ^
)SQL");

using ReadyRows = QList<QStringList>;

// A ready row: location, item number, size and quantity as the grid holds them; the price and
// description columns are not uploaded.
inline QStringList readyRow(const QString& location, const QString& itemNumber, const QString& size,
                            const QString& quantity)
{
    return {location, itemNumber, size, quantity, QStringLiteral("0.00"), QStringLiteral("-")};
}

// A ready grid as a validation pass leaves it: the rows, then a Total row in the last place.
inline void fillReadyGrid(StringGrid& grid, const ReadyRows& rows)
{
    for (const QStringList& row : rows)
        appendGridRow(grid, row);
    const int last = grid.rowCountValue() - 1;
    grid.setCell(ResultGrids::ReadyColumn::ItemCode, last, ResultGrids::totalMark);
    grid.setCell(ResultGrids::ReadyColumn::Quantity, last, QStringLiteral("0"));
}

inline std::unique_ptr<StringGrid> readyGrid(const ReadyRows& rows)
{
    auto grid = std::make_unique<StringGrid>(7, 2);
    fillReadyGrid(*grid, rows);
    return grid;
}

// Report lines as the printer receives them.
inline QByteArray printed(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// Report settings with the separators and the moment of printing pinned.
inline BayReportSettings pinnedReportSettings(const QString& printerDevice, bool totalsDefault)
{
    BayReportSettings settings;
    settings.printerDevice = printerDevice;
    settings.scannedBy = QStringLiteral("Ann O'Neil");
    settings.printTotalsDefault = totalsDefault;
    settings.format = RegionalSeparators{u'.', u'/', u':'};
    settings.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3)); };
    return settings;
}

// For uploads of bays that no other station counts meanwhile.
inline const TakeBackRows noRowTakenBack = [](const QList<int>& rows) {
    QFAIL(qPrintable(QStringLiteral("%1 rows taken back").arg(rows.size())));
};

// The data module on a database with the upload fixture. Each test starts from empty
// stock-take and staging tables, with no transaction active.
class UploadDatabase
{
public:
    void create() { m_installation.createDatabase(uploadFixtureSql); }

    TDM1& start()
    {
        m_dm.reset();
        m_fields = MainFormFields{};
        m_installation.writeDefaultSettings();
        m_dm = std::make_unique<TDM1>(m_fields, m_fields);
        if (m_dm->connectionFailed())
            throw std::runtime_error("cannot connect to the upload test database");
        m_dm->UploadTransaction.startTransaction();
        m_dm->IBSQL1.execute(QStringLiteral("delete from stock_take"));
        m_dm->IBSQL1.execute(QStringLiteral("delete from stock_count"));
        m_dm->UploadTransaction.commit();
        return *m_dm;
    }
    void stop() { m_dm.reset(); }

    QString folder() const { return m_installation.prefix(); }
    // The plain file the tests print to.
    QString printerFile() const { return folder() + QStringLiteral("/printer.txt"); }

    // "location|item|size|qty|department", in that order.
    QStringList stockTakeRows()
    {
        QStringList rows;
        IBQuery& query = m_dm->IBQuery1;
        query.open(QStringLiteral("select Location, Item_Number, Sise, Qty, Department from "
                                  "stock_take order by Location, Item_Number, Sise, Qty"));
        for (; !query.eof(); query.next()) {
            QStringList cells;
            for (const char* column : {"Location", "Item_Number", "Sise", "Qty", "Department"})
                cells << query.fieldAsString(QString::fromLatin1(column));
            rows << cells.join(u'|');
        }
        query.close();
        return rows;
    }

    qint64 stagingRowCount()
    {
        m_dm->IBQuery1.open(QStringLiteral("select count(*) as staged from stock_count"));
        const qint64 count = m_dm->IBQuery1.fieldAsInteger(QStringLiteral("staged"));
        m_dm->IBQuery1.close();
        return count;
    }

    // A row committed earlier, as a previous count left it.
    void addCommittedRow(const QString& location, qint64 itemNumber, const QString& size,
                         qint64 quantity, qint64 department)
    {
        m_dm->UploadTransaction.startTransaction();
        m_dm->IBSQL1.execute(QStringLiteral("insert into stock_take (Location, Item_Number, Sise, "
                                            "Qty, Department) values (?, ?, ?, ?, ?)"),
                             {location, itemNumber, size, quantity, department});
        m_dm->UploadTransaction.commit();
    }

private:
    PosTestInstallation m_installation;
    MainFormFields m_fields;
    std::unique_ptr<TDM1> m_dm;
};
