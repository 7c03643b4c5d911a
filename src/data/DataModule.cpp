/*
 * Loads the POS settings, opens the database, and answers the checks on items, sizes and bays from
 * it. An answer is looked up in the command's remembered answers first and asked of the database
 * only when missing there; a found item or size description is then written into the shared
 * current item. Prefetching fills the same item answers in batches, following the order in which a
 * single check would try them. The checks read through IBQuery1 in IBTransaction1, while questions
 * that must see the upload's own work go through UploadQuery. After a lost connection, statements,
 * transactions and answers are dropped before attaching again.
 */
#include "DataModule.h"

#include "CountedBays.h"
#include "ItemBatches.h"
#include "PosSettings.h"
#include "SizeCodes.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/Integers.h"
#include "platform/PrivateProfile.h"
#include "platform/SupportLog.h"
#include "platform/TextRules.h"

#include <QFileInfo>

namespace {

// Outside text is compared through a parameter cast to a wide text, so a
// code longer than the column simply does not match, as a literal would not.
const QString itemByNumberSql = QStringLiteral("Select * from item where item_number = ?");
const QString itemByBarcodeSql =
    QStringLiteral("Select * from item where intbarcode = cast(? as varchar(8191))");
const QString sizeDescriptionSql = QStringLiteral(
    "Select size_Desc from dept_Size where dept= ? and size_numeric = cast(? as varchar(8191))");
const QString departmentSql = QStringLiteral("Select * from dept where department= ?");
// rdb$database holds exactly one row, so this yields one number: that of the transaction the query
// itself runs in.
const QString currentTransactionSql =
    QStringLiteral("select current_transaction as number from rdb$database");
// rdb$record_version is the transaction that wrote the row's present version, so a row changed
// since by another transaction is no longer counted for the first.
const QString rowsWrittenBySql =
    QStringLiteral("select count(*) as rows_written from stock_take where rdb$record_version = ?");
const QString transactionActiveSql =
    QStringLiteral("select count(*) as active from mon$transactions where mon$transaction_id = ?");

constexpr int itemNumberLength = 9;
constexpr int departmentSizeColumns = 40;
const QString sizeNeutralSuffix = QStringLiteral("00");
constexpr int sizeNeutralPrefixLength = 7;

// A code long enough to be read as an item number first.
bool looksUpByNumber(const QString& ItemCode)
{
    // The length must exceed nine: a nine-character code is tried as a barcode alone, a
    // ten-character one by its first nine characters first.
    return trimBlanks(ItemCode).size() > itemNumberLength;
}

// The item number a code is looked up by first, when it has one that reads as a number.
std::optional<qint64> numberLookedUp(const QString& ItemCode)
{
    if (!looksUpByNumber(ItemCode))
        return std::nullopt;
    // A prefix that does not read as a number gives no value here, so prefetching passes over the
    // code as a number and tries it as a barcode.
    return tryToSignedDecimal64(ItemCode.left(itemNumberLength));
}

// Replaces all after the seventh character with "00": "123456742" becomes "123456700". A code
// shorter than seven characters is kept whole, so "12345" becomes "1234500".
QString sizeNeutralBarcode(const QString& ItemCode)
{
    return ItemCode.left(sizeNeutralPrefixLength) + sizeNeutralSuffix;
}

// A transaction still active when its attachment goes, at the end of the run
// (the checks' own is committed, an unfinished upload's rolled back) or once
// the connection was lost. Nothing more can be done for a connection that is
// gone.
void endQuietly(IBTransaction& transaction, bool keepWork)
{
    if (!transaction.inTransaction())
        return;
    // Runs from the destructor, where an escaping exception would end the program, so database
    // errors stop here. A failed commit is followed by a rollback, and a failure of that is
    // dropped as well.
    try {
        if (keepWork)
            transaction.commit();
        else
            transaction.rollback();
    } catch (const DatabaseError&) {
        try {
            transaction.rollback();
        } catch (const DatabaseError&) {
        }
    }
}

} // namespace

// Keeps references to both structures, so they must outlive this object. The database, transaction
// and query members are already built when the body runs, which connecting relies on.
TDM1::TDM1(PosSettingsFields& frmMain, CurrentItem& currentItem)
    : m_frmMain(frmMain), m_currentItem(currentItem)
{
    DataModuleCreate();
}

TDM1::~TDM1()
{
    // The upload goes first and is rolled back, so that a partly written count is not stored. Both
    // transactions end here in the body, while the database member they belong to still exists.
    endQuietly(UploadTransaction, false);
    endQuietly(IBTransaction1, true);
}

void TDM1::DataModuleCreate()
{
    // The choice comes first because it supplies the file to read, the database name to fall back
    // on and the system's name.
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
    // Logged before connecting, so that the settings in force are on record even when the
    // connection fails.
    logSettingsRead(choice, databaseName);
    connectTo(choice, databaseName);
}

void TDM1::logSettingsRead(const SettingsFileChoice& choice, const QString& databaseName) const
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // One arg call substitutes all eight values in a single pass, so a path that happens to
    // contain "%1" is not taken for a placeholder.
    logSupportEvent(QStringLiteral("Settings of %1 from %2 (%3): Database_Name=%4, "
                                   "Allow_Stock_Take_Bay_Print=%5, Print_Bay_Totals_By_Default=%6, "
                                   "Convert_Harrow_Dene_By_Size=%7, Use_Dept_Size=%8")
                        .arg(choice.whichSystem, choice.settingsFile,
                             QFileInfo::exists(choice.settingsFile)
                                 ? QStringLiteral("read")
                                 : QStringLiteral("not found, the defaults apply"),
                             databaseName, onOff(m_frmMain.AllowBayPrint),
                             onOff(m_frmMain.PrintTotalsDefault), onOff(ConvertHarrowDeneBySize),
                             onOff(m_frmMain.Use_Dept_Size)));
}

// The log names the user and whether a password was given, never the password: a desktop start
// whose credentials file was not read shows here as no password.
namespace {

// Where the database name came from, what it means here, and who the program logs in as: what an
// operator or a technician checks when the connection fails.
QString connectionAdvice(const SettingsFileChoice& choice, const QString& databaseName,
                         const QString& mappedName, const DatabaseCredentials& credentials)
{
    const QString namedBy =
        QFileInfo::exists(choice.settingsFile)
            ? QStringLiteral("Database_Name in %1").arg(choice.settingsFile)
            : QStringLiteral("the default, as %1 does not exist").arg(choice.settingsFile);
    // A Windows path names a file under the prefix here.
    const QString mapped = mappedName == databaseName
                               ? QString()
                               : QStringLiteral(", which is %1 here").arg(mappedName);
    return QStringLiteral(
               "Check:\n"
               "- the database: %1 (%2)%3. It must exist; a name that starts with a server "
               "(host:path or host/port:path) needs that Firebird server running and reachable "
               "from this computer.\n"
               "- the credentials: ISC_USER names the database user (now %4) and ISC_PASSWORD "
               "its password (%5).")
        .arg(databaseName, namedBy, mapped, credentials.userName,
             credentials.password.isEmpty() ? QStringLiteral("not set") : QStringLiteral("set"));
}

// Said below the server's own text when it refused the login: which names give the user name and
// the password, never their values.
const QString loginRefusedAdvice = QStringLiteral(
    "The user name or the password was not accepted. They come from the environment variables "
    "ISC_USER and ISC_PASSWORD; a start from the desktop menu reads them from its credentials "
    "file, ~/.config/stocktake/environment or, when that does not exist, "
    "/etc/stocktake/environment.");

} // namespace

void TDM1::connectTo(const SettingsFileChoice& choice, const QString& databaseName)
{
    // The mapped name is what gets opened; the name as configured is still passed to the advice,
    // so the operator can recognise it from the settings file.
    const QString mappedName = mapWindowsPath(databaseName);
    const DatabaseCredentials credentials = DatabaseCredentials::fromEnvironment();
    const QString login =
        QStringLiteral("as user %1, %2")
            .arg(credentials.userName, credentials.password.isEmpty()
                                           ? QStringLiteral("no password given (ISC_PASSWORD)")
                                           : QStringLiteral("with a password"));
    try {
        IBDatabase1.setDatabaseName(mappedName);
        IBDatabase1.setCredentials(credentials);
        IBDatabase1.connect();
        logSupportEvent(QStringLiteral("Database %1 opened %2").arg(mappedName, login));
    } catch (const StockTakeError& failure) {
        // A refused login is told apart by its exception type, and only then is the advice on
        // where the credentials come from added, between the server's text and the general checks.
        const bool loginRefused = dynamic_cast<const DatabaseLoginRefused*>(&failure) != nullptr;
        m_connectionFailure = OperatorMessage(
            QStringLiteral("Unable to connect to database"),
            failure.message() + QStringLiteral("\n\n") +
                (loginRefused ? loginRefusedAdvice + QStringLiteral("\n\n") : QString()) +
                connectionAdvice(choice, databaseName, mappedName, credentials));
        logSupportEvent(QStringLiteral("Database %1 not opened %2: %3")
                            .arg(mappedName, login, failure.message()));
    }
}

void TDM1::reconnectIfLost()
{
    // While the connection answers, nothing is touched: open transactions and remembered answers
    // stay as they are.
    if (IBDatabase1.answers())
        return;
    // Must come before attaching: the statements and transactions belong to the old attachment and
    // cannot be carried over to a new one. If attaching then fails, the old connection is already
    // gone.
    letGoOfConnection();
    logSupportEvent(QStringLiteral("The connection to the database was lost; attaching again"));
    try {
        IBDatabase1.connect();
        logSupportEvent(QStringLiteral("Database attached again"));
    } catch (const DatabaseError& failure) {
        throw DatabaseUnreachable(QStringLiteral("The database cannot be reached (%1). Nothing was "
                                                 "changed. Try again once the database is back.")
                                      .arg(failure.message()));
    }
}

// What the lost attachment held goes first, each end failing quietly as it does on a dead
// connection; an upload that was running there was rolled back with it.
void TDM1::letGoOfConnection()
{
    // Goes from the dependent to what it depends on: statements, then the transactions they ran
    // in, then the attachment.
    IBQuery1.releaseStatements();
    UploadQuery.releaseStatements();
    IBSQL1.releaseStatements();
    endQuietly(UploadTransaction, false);
    // Rolled back, unlike at the end of the run; the transaction is read-only, so there is no work
    // to lose.
    endQuietly(IBTransaction1, false);
    forgetCheckAnswers();
    IBDatabase1.disconnect();
}

// Tries the number, then the barcode, then the size-neutral barcode if that setting is on, and
// stops at the first hit, so a number match wins over a barcode match. When all fail, the current
// item still holds what an earlier check left there.
bool TDM1::ValidateItem(const QString& ItemCode)
{
    if (looksUpByNumber(ItemCode) && findItemByNumber(ItemCode))
        return true;
    if (findItemByBarcode(ItemCode))
        return true;
    return ConvertHarrowDeneBySize && findItemByBarcode(sizeNeutralBarcode(ItemCode));
}

// Works in rounds that mirror ValidateItem, each needing the answers of the one before: numbers
// first, then barcodes for codes no number found, then size-neutral barcodes for those still not
// found. Changing the order would look up codes that are already settled, or miss ones a later
// check needs.
void TDM1::prefetchItems(const QStringList& ItemCodes)
{
    try {
        ItemBatches::lookUpNumbers(IBQuery1, unknownItemNumbers(ItemCodes),
                                   m_answers.itemsByNumber);
        QStringList barcodes;
        for (const QString& code : ItemCodes) {
            if (!foundByNumber(code))
                barcodes << code;
        }
        ItemBatches::lookUpBarcodes(IBQuery1, unknownBarcodes(barcodes), m_answers.itemsByBarcode);
        if (!ConvertHarrowDeneBySize)
            return;
        // Built only now, because which codes need the size-neutral form is known only once the
        // plain barcodes have been answered.
        QStringList sizeNeutral;
        for (const QString& code : std::as_const(barcodes)) {
            if (!foundByBarcode(code))
                sizeNeutral << sizeNeutralBarcode(code);
        }
        ItemBatches::lookUpBarcodes(IBQuery1, unknownBarcodes(sizeNeutral),
                                    m_answers.itemsByBarcode);
    } catch (const StockTakeError&) {
        // Only a head start: each code's own check asks again and meets the
        // failure itself.
    }
}

// Leaves out numbers already answered, including those remembered as not found, and repeats within
// the list. "1234567890" and "1234567891" both begin with 123456789, which is therefore listed
// once.
QList<qint64> TDM1::unknownItemNumbers(const QStringList& ItemCodes) const
{
    QList<qint64> numbers;
    QSet<qint64> listed;
    for (const QString& code : ItemCodes) {
        const auto number = numberLookedUp(code);
        if (number && !m_answers.itemsByNumber.contains(*number) && !listed.contains(*number)) {
            numbers << *number;
            listed.insert(*number);
        }
    }
    return numbers;
}

// Tests for the key, not for a found item, so a barcode already known to be missing is not asked
// again. The set drops repeats while the list keeps the order of first appearance.
QStringList TDM1::unknownBarcodes(const QStringList& barcodes) const
{
    QStringList unknown;
    QSet<QString> listed;
    for (const QString& barcode : barcodes) {
        if (!m_answers.itemsByBarcode.contains(barcode) && !listed.contains(barcode)) {
            unknown << barcode;
            listed.insert(barcode);
        }
    }
    return unknown;
}

// A number not asked about yet and one remembered as not found both give false, so the result
// means something only after the number lookup has run.
bool TDM1::foundByNumber(const QString& ItemCode) const
{
    const auto number = numberLookedUp(ItemCode);
    return number && m_answers.itemsByNumber.value(*number).has_value();
}

// As with numbers, an unasked barcode also reads as not found; call it after the barcode lookup.
bool TDM1::foundByBarcode(const QString& barcode) const
{
    return m_answers.itemsByBarcode.value(barcode).has_value();
}

template <typename Key>
bool TDM1::findItem(QHash<Key, std::optional<CheckAnswers::Item>>& answers, const Key& key,
                    const QString& sql, std::optional<qint64> numberLookedUp)
{
    // The query runs only when the key has no remembered answer. If it throws, nothing is
    // remembered and the next check asks again.
    const auto item = remembered(answers, key, [&] {
        IBQuery1.open(sql, {key});
        return readFoundItem();
    });
    if (!item)
        return false;
    // Done for remembered answers too, since another item may have become the current one since
    // this answer was fetched.
    takeDescriptionAndPrice(*item);
    m_currentItem.iItemCode =
        numberLookedUp ? *numberLookedUp : toSignedDecimal64(item->itemNumberText);
    return true;
}

bool TDM1::findItemByNumber(const QString& ItemCode)
{
    // Takes the same nine characters as the prefetch does, so both use the same key: "1234567890"
    // is looked up as 123456789.
    const qint64 itemNumber = toSignedDecimal64(ItemCode.left(itemNumberLength));
    return findItem(m_answers.itemsByNumber, itemNumber, itemByNumberSql, itemNumber);
}

bool TDM1::findItemByBarcode(const QString& barcode)
{
    return findItem(m_answers.itemsByBarcode, barcode, itemByBarcodeSql, std::nullopt);
}

// No row gives an empty value, which is remembered like any other answer, so a code missing from
// the database costs one query per command.
std::optional<CheckAnswers::Item> TDM1::readFoundItem()
{
    if (!IBQuery1.found())
        return std::nullopt;
    return ItemBatches::readItem(IBQuery1);
}

void TDM1::takeDescriptionAndPrice(const CheckAnswers::Item& item)
{
    m_currentItem.sDescription = item.description;
    m_currentItem.cSell = item.sellPrice;
}

// With department sizes in use the size passes through untouched, even when empty. Otherwise an
// empty size throws, a code with a name becomes that name, and a code without one is returned
// unchanged.
QString TDM1::ConverSize(int /*Deparmtent: every department shares the table*/,
                         const QString& size) const
{
    if (m_frmMain.Use_Dept_Size)
        return size;
    if (size.isEmpty())
        throw notAnInteger(size);
    return sizeNameForCode(size).value_or(size);
}

// The setting picks where sizes live: rows of dept_Size keyed by department and size, or the
// numbered columns of the department's own row. Only the first way changes the current item's
// size.
bool TDM1::ValidateSize(int DeptNo, const QString& sSize)
{
    return m_frmMain.Use_Dept_Size ? validateDepartmentSize(DeptNo, sSize)
                                   : validateDepartmentColumns(DeptNo, sSize);
}

bool TDM1::validateDepartmentSize(int DeptNo, const QString& sSize)
{
    // The key pairs department and size, because the same size code may be described differently
    // in another department.
    const auto description = remembered(m_answers.sizeDescriptions, std::pair{DeptNo, sSize}, [&] {
        IBQuery1.open(sizeDescriptionSql, {qint64(DeptNo), sSize});
        return IBQuery1.found() ? std::optional(IBQuery1.fieldAsString(QStringLiteral("Size_Desc")))
                                : std::nullopt;
    });
    if (!description)
        return false;
    // The stored description replaces the size, and only on success; an unknown size leaves the
    // field alone.
    m_currentItem.sSize = *description;
    return true;
}

bool TDM1::validateDepartmentColumns(int DeptNo, const QString& sSize)
{
    // The department's whole list is remembered, so checking further sizes of that department in
    // the same command needs no query.
    const auto department = remembered(m_answers.departments, DeptNo, [&] {
        IBQuery1.open(departmentSql, {qint64(DeptNo)});
        return IBQuery1.found() ? std::optional(readDepartmentSizes()) : std::nullopt;
    });
    if (!department)
        return false;
    // Exact comparison: case and blanks count.
    if (department->sizes.contains(sSize))
        return true;
    // Raised only when the size was not among the columns that could be read. If a row has size01
    // to size20, a size held in size05 passes, while one found in none of the twenty fails with
    // the error for size21.
    if (department->missingColumnError)
        throw DatabaseError(*department->missingColumnError);
    return false;
}

CheckAnswers::DepartmentSizes TDM1::readDepartmentSizes()
{
    CheckAnswers::DepartmentSizes department;
    for (int column = 1; column <= departmentSizeColumns; ++column) {
        // Two digits padded with a zero: column 1 is "size01", column 40 is "size40".
        const QString name = QStringLiteral("size%1").arg(column, 2, 10, QLatin1Char('0'));
        try {
            department.sizes << IBQuery1.fieldAsString(name);
        } catch (const DatabaseError& missingColumn) {
            // The error is kept instead of thrown, so that the sizes read so far remain usable and
            // the failure can be repeated from the remembered answer.
            department.missingColumnError = missingColumn.message();
            break;
        }
    }
    return department;
}

// The answer is inverted: true means the bay has no counted rows yet, false that it has been
// counted.
bool TDM1::CheckLocation(const QString& Location)
{
    return !m_answers.countedBays.counted(IBQuery1, Location);
}

// Uses a fresh CountedBays instead of the command's remembered one: that one holds what the
// checks' transaction saw, while this must include rows the upload has written and not yet
// committed.
QSet<QString> TDM1::baysCountedInUpload(const QSet<QString>& locations)
{
    CountedBays countedBays;
    QSet<QString> counted;
    for (const QString& location : locations) {
        if (countedBays.counted(UploadQuery, location))
            counted.insert(location);
    }
    UploadQuery.close();
    return counted;
}

// Has to be asked through UploadQuery, as current_transaction names the transaction that runs the
// statement; IBQuery1 would give the number of the checks' transaction. It must be taken while the
// upload is still active.
qint64 TDM1::uploadTransactionNumber()
{
    UploadQuery.open(currentTransactionSql);
    const qint64 number = UploadQuery.fieldAsInteger(QStringLiteral("number"));
    UploadQuery.close();
    return number;
}

// The monitoring tables are read as they were at the transaction's first read of them, so the
// question is asked at the start of the checks' transaction, which ends after it.
bool TDM1::transactionActive(qint64 transaction)
{
    // Ends the checks' transaction so that the query below begins a new one. No result may still
    // be in use on IBTransaction1 when this is called.
    if (IBTransaction1.inTransaction())
        IBTransaction1.commit();
    IBQuery1.open(transactionActiveSql, {transaction});
    const bool active = IBQuery1.fieldAsInteger(QStringLiteral("active")) > 0;
    IBQuery1.close();
    // Ended at once, so that a later question does not get this same picture of the monitoring
    // tables.
    IBTransaction1.commit();
    return active;
}

// Reads in the checks' read-committed transaction, so rows of a transaction still running are not
// seen and give 0. A 0 therefore tells that nothing was stored only once transactionActive has
// answered false.
qint64 TDM1::stockTakeRowsWrittenBy(qint64 transaction)
{
    IBQuery1.open(rowsWrittenBySql, {transaction});
    const qint64 rows = IBQuery1.fieldAsInteger(QStringLiteral("rows_written"));
    IBQuery1.close();
    return rows;
}
