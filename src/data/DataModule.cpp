#include "DataModule.h"

#include "PosSettings.h"
#include "SizeCodes.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/Integers.h"
#include "platform/PrivateProfile.h"
#include "platform/TextRules.h"

namespace {

// Outside text is compared through a parameter cast to a wide text, so a
// code longer than the column simply does not match, as a literal would not.
const QString itemByNumberSql = QStringLiteral("Select * from item where item_number = ?");
const QString itemByBarcodeSql =
    QStringLiteral("Select * from item where intbarcode = cast(? as varchar(8191))");
const QString sizeDescriptionSql = QStringLiteral(
    "Select size_Desc from dept_Size where dept= ? and size_numeric = cast(? as varchar(8191))");
const QString departmentSql = QStringLiteral("Select * from dept where department= ?");
const QString locationCountSql =
    QStringLiteral("Select count(item_number) as found from stock_take where upper(location) = "
                   "cast(? as varchar(8191))");

constexpr int itemNumberLength = 9;
constexpr int departmentSizeColumns = 40;

} // namespace

TDM1::TDM1(PosSettingsFields& frmMain, CurrentItem& currentItem)
    : m_frmMain(frmMain), m_currentItem(currentItem)
{
    DataModuleCreate();
}

TDM1::~TDM1()
{
    if (!IBTransaction1.inTransaction())
        return;
    try {
        IBTransaction1.commit();
    } catch (const DatabaseError&) {
        try {
            IBTransaction1.rollback();
        } catch (const DatabaseError&) {
            // Nothing more can be done for a connection that is gone.
        }
    }
}

void TDM1::DataModuleCreate()
{
    const SettingsFileChoice choice = chooseSettingsFile();
    QString databaseName;
    {
        const PrivateProfile settings(choice.settingsFile);
        const QString settingsSection = QStringLiteral("Settings");
        databaseName =
            settings.readString(QStringLiteral("Database"), QStringLiteral("Database_Name"),
                                choice.defaultDatabaseName);
        m_frmMain.AllowBayPrint =
            settings.readBool(settingsSection, QStringLiteral("Allow_Stock_Take_Bay_Print"));
        m_frmMain.PrintTotalsDefault =
            settings.readBool(settingsSection, QStringLiteral("Print_Bay_Totals_By_Default"));
        ConvertHarrowDeneBySize =
            settings.readBool(settingsSection, QStringLiteral("Convert_Harrow_Dene_By_Size"));
        m_frmMain.Use_Dept_Size =
            settings.readBool(settingsSection, QStringLiteral("Use_Dept_Size"));
    }
    m_frmMain.WhichSystem = choice.whichSystem;
    connectTo(databaseName);
}

void TDM1::connectTo(const QString& databaseName)
{
    try {
        IBDatabase1.setDatabaseName(mapWindowsPath(databaseName));
        IBDatabase1.setCredentials(DatabaseCredentials::fromEnvironment());
        IBDatabase1.connect();
    } catch (const StockTakeError&) {
        m_connectionFailed = true;
    }
}

bool TDM1::ValidateItem(const QString& ItemCode)
{
    if (trimBlanks(ItemCode).size() > itemNumberLength && findItemByNumber(ItemCode))
        return true;
    if (findItemByBarcode(ItemCode))
        return true;
    return ConvertHarrowDeneBySize && findItemByBarcode(ItemCode.left(7) + QStringLiteral("00"));
}

bool TDM1::findItemByNumber(const QString& ItemCode)
{
    const qint64 itemNumber = toSignedDecimal64(ItemCode.left(itemNumberLength));
    const auto item = remembered(m_answers.itemsByNumber, itemNumber, [&] {
        IBQuery1.open(itemByNumberSql, {itemNumber});
        return readFoundItem();
    });
    if (!item)
        return false;
    takeDescriptionAndPrice(*item);
    m_currentItem.iItemCode = itemNumber;
    return true;
}

bool TDM1::findItemByBarcode(const QString& barcode)
{
    const auto item = remembered(m_answers.itemsByBarcode, barcode, [&] {
        IBQuery1.open(itemByBarcodeSql, {barcode});
        return readFoundItem();
    });
    if (!item)
        return false;
    takeDescriptionAndPrice(*item);
    m_currentItem.iItemCode = toSignedDecimal64(item->itemNumberText);
    return true;
}

std::optional<CheckAnswers::Item> TDM1::readFoundItem()
{
    if (!IBQuery1.found())
        return std::nullopt;
    return CheckAnswers::Item{IBQuery1.fieldAsString(QStringLiteral("Item_Description")),
                              IBQuery1.fieldAsCurrency(QStringLiteral("Current_Sell_Price")),
                              IBQuery1.fieldAsString(QStringLiteral("Item_Number"))};
}

void TDM1::takeDescriptionAndPrice(const CheckAnswers::Item& item)
{
    m_currentItem.sDescription = item.description;
    m_currentItem.cSell = item.sellPrice;
}

QString TDM1::ConverSize(int /*Deparmtent: every department shares the table*/,
                         const QString& size) const
{
    if (m_frmMain.Use_Dept_Size)
        return size;
    if (size.isEmpty())
        throw notAnInteger(size);
    return sizeNameForCode(size).value_or(size);
}

bool TDM1::ValidateSize(int DeptNo, const QString& sSize)
{
    return m_frmMain.Use_Dept_Size ? validateDepartmentSize(DeptNo, sSize)
                                   : validateDepartmentColumns(DeptNo, sSize);
}

bool TDM1::validateDepartmentSize(int DeptNo, const QString& sSize)
{
    const auto description = remembered(m_answers.sizeDescriptions, std::pair{DeptNo, sSize}, [&] {
        IBQuery1.open(sizeDescriptionSql, {qint64(DeptNo), sSize});
        return IBQuery1.found() ? std::optional(IBQuery1.fieldAsString(QStringLiteral("Size_Desc")))
                                : std::nullopt;
    });
    if (!description)
        return false;
    m_currentItem.sSize = *description;
    return true;
}

bool TDM1::validateDepartmentColumns(int DeptNo, const QString& sSize)
{
    const auto department = remembered(m_answers.departments, DeptNo, [&] {
        IBQuery1.open(departmentSql, {qint64(DeptNo)});
        return IBQuery1.found() ? std::optional(readDepartmentSizes()) : std::nullopt;
    });
    if (!department)
        return false;
    // Exact comparison: case and blanks count.
    if (department->sizes.contains(sSize))
        return true;
    if (department->missingColumnError)
        throw DatabaseError(*department->missingColumnError);
    return false;
}

CheckAnswers::DepartmentSizes TDM1::readDepartmentSizes()
{
    CheckAnswers::DepartmentSizes department;
    for (int column = 1; column <= departmentSizeColumns; ++column) {
        const QString name = QStringLiteral("size%1").arg(column, 2, 10, QLatin1Char('0'));
        try {
            department.sizes << IBQuery1.fieldAsString(name);
        } catch (const DatabaseError& missingColumn) {
            department.missingColumnError = missingColumn.message();
            break;
        }
    }
    return department;
}

bool TDM1::CheckLocation(const QString& Location)
{
    const qint64 stockTakeRows = remembered(m_answers.locationCounts, Location, [&] {
        IBQuery1.open(locationCountSql, {Location});
        return IBQuery1.found() ? IBQuery1.fieldAsInteger(QStringLiteral("found")) : qint64(0);
    });
    return stockTakeRows == 0;
}
