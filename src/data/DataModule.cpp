#include "DataModule.h"

#include "PosSettings.h"
#include "SizeCodes.h"
#include "TextRules.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/PrivateProfile.h"

#include <QCoreApplication>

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

TDM1::TDM1(MainFormFields& frmMain, ShowMessage showMessage)
    : m_frmMain(frmMain), m_showMessage(std::move(showMessage))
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
        m_showMessage(QStringLiteral("Unable to connect to database"));
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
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
    const QString digits = ItemCode.left(itemNumberLength);
    const qint64 itemNumber = toSignedDecimal64(digits);
    IBQuery1.open(itemByNumberSql, {itemNumber});
    if (!IBQuery1.found())
        return false;
    takeDescriptionAndPrice();
    m_frmMain.iItemCode = itemNumber;
    return true;
}

bool TDM1::findItemByBarcode(const QString& barcode)
{
    IBQuery1.open(itemByBarcodeSql, {barcode});
    if (!IBQuery1.found())
        return false;
    takeDescriptionAndPrice();
    m_frmMain.iItemCode = toSignedDecimal64(IBQuery1.fieldAsString(QStringLiteral("Item_Number")));
    return true;
}

void TDM1::takeDescriptionAndPrice()
{
    m_frmMain.sDescription = IBQuery1.fieldAsString(QStringLiteral("Item_Description"));
    m_frmMain.cSell = IBQuery1.fieldAsCurrency(QStringLiteral("Current_Sell_Price"));
}

QString TDM1::ConverSize(int /*Deparmtent: every department shares the table*/,
                         const QString& size) const
{
    if (m_frmMain.Use_Dept_Size)
        return size;
    if (size.isEmpty())
        throw ConversionError(QStringLiteral("'' is not a valid integer value"));
    return sizeNameForCode(size).value_or(size);
}

bool TDM1::ValidateSize(int DeptNo, const QString& sSize)
{
    if (m_frmMain.Use_Dept_Size) {
        IBQuery1.open(sizeDescriptionSql, {qint64(DeptNo), sSize});
        if (!IBQuery1.found())
            return false;
        m_frmMain.sSize = IBQuery1.fieldAsString(QStringLiteral("Size_Desc"));
        return true;
    }
    IBQuery1.open(departmentSql, {qint64(DeptNo)});
    if (!IBQuery1.found())
        return false;
    for (int column = 1; column <= departmentSizeColumns; ++column) {
        const QString name = QStringLiteral("size%1").arg(column, 2, 10, QLatin1Char('0'));
        if (IBQuery1.fieldAsString(name) == sSize)
            return true;
    }
    return false;
}

bool TDM1::CheckLocation(const QString& Location)
{
    IBQuery1.open(locationCountSql, {Location});
    if (!IBQuery1.found())
        return true;
    return IBQuery1.fieldAsInteger(QStringLiteral("found")) == 0;
}
