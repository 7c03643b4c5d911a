/*
 * Tests the item, size and bay checks of a TDM1 against a Firebird database that is built once
 * from checkFixtureSql and kept for the whole run. For each test and data row init builds a new
 * data module, which takes its switches from the settings file and puts what it finds into
 * m_fields; cleanup drops it. A test that needs a switch calls startDataModule again with its own
 * settings lines. Since the database outlives the data module, a test that commits rows deletes
 * them itself. The last tests cover answers that the data module remembers until
 * forgetCheckAnswers.
 */
#include "CheckFixture.h"
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "platform/Errors.h"

#include <QTest>

#include <memory>

// The item, size and bay checks against a real embedded Firebird database.
class ChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(checkFixtureSql); }
    void init() { startDataModule({}); }
    void cleanup() { m_dm.reset(); }

    void validateItemFindsItems_data();
    void validateItemFindsItems();
    void sizeNeutralLookup_data();
    void sizeNeutralLookup();
    void nothingFoundKeepsThePreviousItem();
    void nonNumericItemNumberIsAConversionError();
    void firstRowOfManyIsRead();
    void converSize_data();
    void converSize();
    void converSizeRejectsEmptySize();
    void departmentModeSizes_data();
    void departmentModeSizes();
    void departmentSizeModeReplacesTheSize();
    void checkLocation_data();
    void checkLocation();
    void rememberedAnswersLastOneCommand();
    void prefetchedItemsAnswerAsTheSingleLookups_data();
    void prefetchedItemsAnswerAsTheSingleLookups();
    void prefetchedAnswersServeTheCommand();

private:
    // Written and committed as another station would.
    void commitStatement(const QString& sql, const SqlParams& params = {})
    {
        // IBSQL1 runs in UploadTransaction and does not start it, hence the start and commit
        // around the statement. The change bypasses the checks, so answers they already remember
        // stay as they were.
        m_dm->UploadTransaction.startTransaction();
        m_dm->IBSQL1.execute(sql, params);
        m_dm->UploadTransaction.commit();
    }
    // What ValidateItem answers for code and leaves in the current item.
    QString itemCheckOutcome(const QString& code)
    {
        // Markers that no fixture item carries: a miss leaves them and gives "0 -1 unchanged" and
        // a price, where 1234567890123 gives "1 123456789 Blue Shirt 125000". cSell is not reset,
        // so a miss reports the price left by the hit before it. Two passes are comparable only if
        // they take the codes in the same order and begin with a hit.
        m_fields.iItemCode = -1;
        m_fields.sDescription = QStringLiteral("unchanged");
        try {
            const bool found = m_dm->ValidateItem(code);
            return QStringLiteral("%1 %2 %3 %4")
                .arg(found)
                .arg(m_fields.iItemCode)
                .arg(m_fields.sDescription)
                .arg(m_fields.cSell.tenThousandths());
        } catch (const StockTakeError& error) {
            return error.message();
        }
    }

    void startDataModule(const QByteArray& settingsLines)
    {
        // The old data module goes before the fields it writes to are cleared. Clearing and
        // writing the settings must both come before the constructor, which reads the settings and
        // stores switches such as Use_Dept_Size in m_fields; clearing later would lose them.
        m_dm.reset();
        m_fields = MainFormFields{};
        m_installation.writeDefaultSettings(settingsLines);
        m_dm = std::make_unique<TDM1>(m_fields, m_fields);
        QVERIFY(!m_dm->connectionFailed());
        QVERIFY(m_dm->IBDatabase1.connected());
    }

    PosTestInstallation m_installation;
    MainFormFields m_fields;
    // Declared after m_fields and so destroyed before it, as the data module writes into those
    // fields.
    std::unique_ptr<TDM1> m_dm;
};

// A code of more than nine characters is first tried by its leading nine as an item number, then
// whole as a barcode; shorter ones start with the barcode. So 1234567890123 gives item 123456789
// although item 222222222 has that very barcode, while 9300000000017 finds no item 930000000 and
// then matches a barcode. Prices are compared in ten-thousandths: 12.5 is 125000, and a null price
// reads as 0.
void ChecksTest::validateItemFindsItems_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("itemCode");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("sellTenThousandths");

    QTest::newRow("thirteen digits found by the number in the first nine")
        << "1234567890123" << qint64(123456789) << "Blue Shirt" << qint64(125000);
    QTest::newRow("nine characters go straight to the barcode")
        << "123456789" << qint64(555555555) << "Nine Character Barcode" << qint64(999999999999999);
    QTest::newRow("leading zeros read as a smaller item number")
        << "0012345670001" << qint64(1234567) << "Leading Zero Item" << qint64(32500);
    QTest::newRow("eight characters found by barcode")
        << "12345678" << qint64(100000005) << "Found By Barcode" << qint64(1);
    QTest::newRow("quote in the barcode is only data")
        << "O'BRIEN" << qint64(666666666) << "Quote In Barcode" << qint64(0);
    QTest::newRow("text stored as Windows-1252 reads back")
        << "CAFE" << qint64(888888888) << "Café au lait" << qint64(40000);
    QTest::newRow("ten characters not an item number fall back to the barcode")
        << "9300000000017" << qint64(123456789) << "Blue Shirt" << qint64(125000);
}

void ChecksTest::validateItemFindsItems()
{
    QFETCH(QString, code);
    QFETCH(qint64, itemCode);
    QFETCH(QString, description);
    QFETCH(qint64, sellTenThousandths);

    QVERIFY(m_dm->ValidateItem(code));
    QCOMPARE(m_fields.iItemCode, itemCode);
    QCOMPARE(m_fields.sDescription, description);
    QCOMPARE(m_fields.cSell.tenThousandths(), sellTenThousandths);
}

// With the switch on, a code that fails as number and as barcode is tried again as its first seven
// characters plus 00: 765432199999 becomes 765432100, the barcode of item 333333333. A code
// shorter than seven is used whole, so 12345 becomes 1234500.
void ChecksTest::sizeNeutralLookup_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint64>("itemCode");

    const QByteArray on = "Convert_Harrow_Dene_By_Size=1\r\n";
    QTest::newRow("switch on, twelve digits fall back to seven plus 00")
        << on << "765432199999" << true << qint64(333333333);
    QTest::newRow("switch on, short code plus 00") << on << "12345" << true << qint64(444444444);
    QTest::newRow("switch off, no third lookup")
        << QByteArray() << "765432199999" << false << qint64(0);
}

void ChecksTest::sizeNeutralLookup()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, code);
    QFETCH(bool, found);
    QFETCH(qint64, itemCode);

    startDataModule(settings);
    QCOMPARE(m_dm->ValidateItem(code), found);
    QCOMPARE(m_fields.iItemCode, itemCode);
}

// The two misses take different paths, 999999999999 through item number 999999999 and then the
// barcode, NOSUCH through the barcode alone. Neither may clear or partly overwrite the item found
// before them.
void ChecksTest::nothingFoundKeepsThePreviousItem()
{
    QVERIFY(m_dm->ValidateItem(QStringLiteral("12345678")));
    QVERIFY(!m_dm->ValidateItem(QStringLiteral("999999999999")));
    QVERIFY(!m_dm->ValidateItem(QStringLiteral("NOSUCH")));
    QCOMPARE(m_fields.iItemCode, qint64(100000005));
    QCOMPARE(m_fields.sDescription, QStringLiteral("Found By Barcode"));
    QCOMPARE(m_fields.cSell.tenThousandths(), qint64(1));
}

void ChecksTest::nonNumericItemNumberIsAConversionError()
{
    try {
        m_dm->ValidateItem(QStringLiteral("ABC4567890"));
        QFAIL("expected a conversion error");
    } catch (const ConversionError& error) {
        // Ten characters are enough for the item number to be tried first, so the message quotes
        // the leading nine and not the whole code.
        QCOMPARE(error.message(), QStringLiteral("'ABC456789' is not a valid integer value"));
    }
}

void ChecksTest::firstRowOfManyIsRead()
{
    QVERIFY(m_dm->ValidateItem(QStringLiteral("DUP")));
    QVERIFY(m_fields.iItemCode == 777777777 || m_fields.iItemCode == 777777778);
    QVERIFY(m_dm->IBQuery1.found());
}

void ChecksTest::converSize_data()
{
    QTest::addColumn<bool>("useDeptSize");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("converted");

    QTest::newRow("972 is SS") << false << "972"
                               << "SS";
    QTest::newRow("986 is JNR") << false << "986"
                                << "JNR";
    QTest::newRow("987 unchanged") << false << "987"
                                   << "987";
    QTest::newRow("001 unchanged") << false << "001"
                                   << "001";
    QTest::newRow("S unchanged") << false << "S"
                                 << "S";
    QTest::newRow("leading blank unchanged") << false << " 972"
                                             << " 972";
    QTest::newRow("department-size mode keeps 972") << true << "972"
                                                    << "972";
    QTest::newRow("department-size mode keeps empty") << true << ""
                                                      << "";
}

void ChecksTest::converSize()
{
    QFETCH(bool, useDeptSize);
    QFETCH(QString, size);
    QFETCH(QString, converted);

    // ConverSize reads the switch at the time of the call, so setting the field is enough and no
    // new data module is needed.
    m_fields.Use_Dept_Size = useDeptSize;
    QCOMPARE(m_dm->ConverSize(1000, size), converted);
}

// With Use_Dept_Size off an empty size raises an error, where department-size mode hands it back
// as it is.
void ChecksTest::converSizeRejectsEmptySize()
{
    QVERIFY_THROWS_EXCEPTION(ConversionError, m_dm->ConverSize(1000, QString()));
}

// Here a size is allowed if it equals one of the department's forty columns exactly. They are
// char(3) and read back padded, so the stored S matches "S" with two blanks and not "S" alone;
// neither side is trimmed.
void ChecksTest::departmentModeSizes_data()
{
    QTest::addColumn<int>("department");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("size01") << 1000 << "972" << true;
    QTest::newRow("only in size40") << 1000 << "986" << true;
    QTest::newRow("not among the forty") << 1000 << "975" << false;
    QTest::newRow("case matters") << 1000 << "ss" << false;
    QTest::newRow("no such department") << 4321 << "972" << false;
    QTest::newRow("fixed-width S does not equal S") << 1001 << "S" << false;
    QTest::newRow("fixed-width S equals S and two blanks") << 1001 << "S  " << true;
    QTest::newRow("negative department number") << -5 << "974" << true;
}

void ChecksTest::departmentModeSizes()
{
    QFETCH(int, department);
    QFETCH(QString, size);
    QFETCH(bool, allowed);

    m_fields.sSize = QStringLiteral("unchanged");
    QCOMPARE(m_dm->ValidateSize(department, size), allowed);
    QCOMPARE(m_fields.sSize, QStringLiteral("unchanged"));
}

// With Use_Dept_Size on, dept_Size decides in place of the forty columns. 974 is listed there for
// department 1000, and sSize becomes its description. 972 stands in size01 of that department but
// not in dept_Size, so it is refused; 974 is refused for department 1001 because its row belongs
// to 1000. A refusal leaves sSize alone.
void ChecksTest::departmentSizeModeReplacesTheSize()
{
    startDataModule("Use_Dept_Size=1\r\n");
    QVERIFY(m_fields.Use_Dept_Size);
    m_fields.sSize = QStringLiteral("974");
    QVERIFY(m_dm->ValidateSize(1000, QStringLiteral("974")));
    QCOMPARE(m_fields.sSize, QStringLiteral("Medium"));

    m_fields.sSize = QStringLiteral("972");
    QVERIFY(!m_dm->ValidateSize(1000, QStringLiteral("972")));
    QVERIFY(!m_dm->ValidateSize(1001, QStringLiteral("974")));
    QCOMPARE(m_fields.sSize, QStringLiteral("972"));
}

// True means that no counted row was found. A bay that reads as a number is compared by value.
// Other bays are compared as text, with the stored one upper-cased and the given one taken as it
// is: stored cd matches CD but not cd.
void ChecksTest::checkLocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("notCounted");

    QTest::newRow("bay with rows") << "AB" << false;
    QTest::newRow("five-character cut with trailing blanks") << "101  " << false;
    QTest::newRow("bay without rows") << "102  " << true;
    QTest::newRow("lower case is not upper-cased") << "ab" << true;
    QTest::newRow("rows without item number do not count") << "NUL" << true;
    QTest::newRow("quote and SQL in the bay") << "'; --" << true;
    QTest::newRow("stored lower case is upper-cased") << "CD" << false;
    QTest::newRow("stored lower case, given lower") << "cd" << true;
    QTest::newRow("leading blank stored and given") << " 12" << false;
    QTest::newRow("leading blank stored, not given: bay 12 all the same") << "12" << false;
    QTest::newRow("trailing blanks stored, not given") << "77" << false;
    // The upload stores every bay as a number: these spellings are all bay 13 (stored "13") or
    // bay 14 (stored "014").
    for (const char* spelling : {"%1", "000%1", "0%1", " %1", "+%1", " +00%1  ", "%1\t"}) {
        for (const int bay : {13, 14}) {
            // For bay 14 the spelling " +00%1  " gives " +0014  ", which has to match the stored
            // 014 by value. The tab after the digits does no harm to a number, unlike the one
            // after AB below.
            const QString location = QString::fromLatin1(spelling).arg(bay);
            QTest::addRow("bay %d given as \"%s\"", bay, qPrintable(location)) << location << false;
        }
    }
    QTest::newRow("another number is another bay") << "130" << true;
    QTest::newRow("a minus makes another bay") << "-13" << true;
    QTest::newRow("hexadecimal, as the upload reads it: bay 13") << "$D" << false;
    QTest::newRow("a blank inside is no number: compared as text") << "1 3" << true;
    QTest::newRow("a tab is not a blank") << "AB\t" << true;
    QTest::newRow("beyond ASCII, as the database compares it") << "ä1" << true;
    QTest::newRow("beyond ASCII, upper case") << "Ä1" << true;
}

// The two questions answer in opposite senses: CheckLocation is true for a bay not yet counted,
// baysCountedInUpload returns the counted ones, hence the negation. The rollback ends the
// transaction the second one was asked in.
void ChecksTest::checkLocation()
{
    QFETCH(QString, location);
    QFETCH(bool, notCounted);

    QCOMPARE(m_dm->CheckLocation(location), notCounted);
    QVERIFY2(!m_dm->IBQuery1.isOpen(), "the bay check left its result open");
    // The upload asks the same question of its bays, in its own transaction.
    QCOMPARE(m_dm->baysCountedInUpload({location}).contains(location), !notCounted);
    m_dm->UploadTransaction.rollback();
}

void ChecksTest::rememberedAnswersLastOneCommand()
{
    QVERIFY(m_dm->CheckLocation(QStringLiteral("NEW")));
    // Another station uploads bay NEW.
    commitStatement(
        QStringLiteral("insert into stock_take (Location, Item_Number) values ('NEW', 1)"));
    QVERIFY(m_dm->CheckLocation(QStringLiteral("NEW")));
    // Until this call the first answer for NEW is repeated, although the row is already committed;
    // afterwards the database is asked again.
    m_dm->forgetCheckAnswers();
    QVERIFY(!m_dm->CheckLocation(QStringLiteral("NEW")));
    commitStatement(QStringLiteral("delete from stock_take where Location = 'NEW'"));
}

void ChecksTest::prefetchedItemsAnswerAsTheSingleLookups_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("size-neutral lookup off") << QByteArray();
    QTest::newRow("size-neutral lookup on") << QByteArray("Convert_Harrow_Dene_By_Size=1\r\n");
}

void ChecksTest::prefetchedItemsAnswerAsTheSingleLookups()
{
    QFETCH(QByteArray, settings);
    startDataModule(settings);
    // The codes mix hits by number and by barcode, size-neutral codes, misses, a repeated code and
    // a negative number. ABC4567890 must not make prefetchItems fail for the others; its error is
    // due when ValidateItem reaches it.
    const QStringList codes{"1234567890123", "123456789",    "0012345670000", "12345678",
                            "O'BRIEN",       "CAFE",         "DUP",           "ABC4567890",
                            "765432199999",  "12345",        "NOSUCH",        "999999999999",
                            "1234567890123", "-12345678901", "9300000000017"};
    QStringList single;
    for (const QString& code : codes) {
        // Keeps each lookup on its own; otherwise the second 1234567890123 could be answered from
        // the first.
        m_dm->forgetCheckAnswers();
        single << itemCheckOutcome(code);
    }
    m_dm->forgetCheckAnswers();
    m_dm->prefetchItems(codes);
    for (qsizetype index = 0; index < codes.size(); ++index)
        QCOMPARE(itemCheckOutcome(codes[index]), single[index]);
}

void ChecksTest::prefetchedAnswersServeTheCommand()
{
    commitStatement(QStringLiteral("insert into item values (919191919, '5550001', 'Gone Soon', "
                                   "2, 9191)"));
    // One code is learned by item number 919191919, the other by barcode, so both kinds of
    // remembered answer have to survive the deletion that follows.
    m_dm->prefetchItems({QStringLiteral("919191919000"), QStringLiteral("5550001")});
    commitStatement(QStringLiteral("delete from item where item_number = 919191919"));
    // Answered from what the prefetch learned, without asking again.
    QVERIFY(m_dm->ValidateItem(QStringLiteral("919191919000")));
    QVERIFY(m_dm->ValidateItem(QStringLiteral("5550001")));
    m_dm->forgetCheckAnswers();
    QVERIFY(!m_dm->ValidateItem(QStringLiteral("919191919000")));
    QVERIFY(!m_dm->ValidateItem(QStringLiteral("5550001")));
}

QTEST_GUILESS_MAIN(ChecksTest)
#include "test_checks.moc"
