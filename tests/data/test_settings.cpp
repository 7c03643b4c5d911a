/*
 * Checks how building a TDM1 fills MainFormFields from the settings files and opens the database,
 * and how readPrinterPort reads a vendor's key in user.reg. A test writes the files it needs under
 * the installation's prefix before it makes either call, since both read at once. The database is
 * made once for the run; the files go after each test.
 */
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "data/PosSettings.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The folder is made first because QFile creates no missing folders. The file closes as the helper
// returns, so a later reader finds all of the contents.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Where the settings come from, and what start-up does when the database
// cannot be reached.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase({}); }
    // Runs after each test, failed ones included: the tests of missing files rely on finding no
    // leftovers.
    void cleanup()
    {
        QDir(m_installation.prefix() + "/drive_c").removeRecursively();
        QFile::remove(m_installation.prefix() + "/user.reg");
    }

    void velmoraFileWinsWhenBothExist();
    void neitherFileGivesOsterlaneDefaultsAndFailsToConnect();
    void emptyDatabaseNameFailsToConnect();
    void switchesAreRead();
    void printerPortIsReadFromTheVendorKey();
    void missingVendorKeyIsCreatedEmpty();
    void numberPrinterPortIsRefused();

private:
    PosTestInstallation m_installation;
};

void SettingsTest::velmoraFileWinsWhenBothExist()
{
    m_installation.writeDefaultSettings("Use_Dept_Size=0\r\n");
    // The files disagree: 0 in the default one, 0x10 here. A true switch can only come from this
    // file, and shows that hexadecimal 0x10 (16) counts as on.
    m_installation.writeSettingsFile("Velmora",
                                     "[database]\r\ndatabase_name = \"" +
                                         QFile::encodeName(m_installation.databasePath()) +
                                         "\"\r\n[SETTINGS]\r\nUSE_DEPT_SIZE=0x10\r\n");
    MainFormFields fields;
    TDM1 dm(fields, fields);
    QCOMPARE(fields.WhichSystem, QStringLiteral("Velmora"));
    QVERIFY(fields.Use_Dept_Size);
    QVERIFY(dm.IBDatabase1.connected());
    QVERIFY(!dm.connectionFailed());
}

void SettingsTest::neitherFileGivesOsterlaneDefaultsAndFailsToConnect()
{
    MainFormFields fields;
    // Set beforehand so that the false expected below proves the constructor overwrites the field.
    fields.AllowBayPrint = true;
    TDM1 dm(fields, fields);

    QCOMPARE(fields.WhichSystem, QStringLiteral("OSL"));
    QCOMPARE(dm.IBDatabase1.databaseName(),
             m_installation.prefix() +
                 "/drive_c/program files/Osterlane/Point of Sale/data/posdatafb.fdb");
    QVERIFY(!fields.AllowBayPrint && !fields.PrintTotalsDefault && !fields.Use_Dept_Size);
    QVERIFY(!dm.ConvertHarrowDeneBySize);
    QVERIFY(!dm.IBDatabase1.connected());
    QVERIFY(dm.connectionFailed());
}

void SettingsTest::emptyDatabaseNameFailsToConnect()
{
    // The key is present but empty: the name stays empty instead of falling back to the default
    // path.
    m_installation.writeSettingsFile("Osterlane", "[Database]\r\nDatabase_Name=\r\n");
    MainFormFields fields;
    TDM1 dm(fields, fields);
    QCOMPARE(dm.IBDatabase1.databaseName(), QString());
    QVERIFY(dm.connectionFailed());
}

void SettingsTest::switchesAreRead()
{
    // 1 and -1 both switch on, and quotes around a number do not matter; the word yes is no number
    // and leaves its switch off.
    m_installation.writeDefaultSettings(
        "Allow_Stock_Take_Bay_Print=1\r\nPrint_Bay_Totals_By_Default=-1\r\n"
        "Convert_Harrow_Dene_By_Size=yes\r\nUse_Dept_Size=\"1\"\r\n");
    MainFormFields fields;
    TDM1 dm(fields, fields);
    QVERIFY(!dm.connectionFailed());
    QVERIFY(fields.AllowBayPrint);
    QVERIFY(fields.PrintTotalsDefault);
    QVERIFY(!dm.ConvertHarrowDeneBySize);
    QVERIFY(fields.Use_Dept_Size);
}

void SettingsTest::printerPortIsReadFromTheVendorKey()
{
    writeFile(m_installation.prefix() + "/user.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
              "\"Printer Port\"=\"/dev/usb/lp0\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Velmora\\Point of Sale]\r\n"
              "\"Printer Port\"=\"COM2\"\r\n");
    // OSL selects the Osterlane key, while Velmora is its own key's name; the differing ports show
    // that neither call reads the other's key.
    QCOMPARE(readPrinterPort("OSL"), QStringLiteral("/dev/usb/lp0"));
    QCOMPARE(readPrinterPort("Velmora"), QStringLiteral("COM2"));
}

void SettingsTest::missingVendorKeyIsCreatedEmpty()
{
    // Reading has a side effect: with no user.reg, the call creates it with the vendor's key but
    // no port value.
    QCOMPARE(readPrinterPort("OSL"), QString());
    const QByteArray registry = readFile(m_installation.prefix() + "/user.reg");
    QVERIFY2(registry.contains("[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]"),
             registry);
    QVERIFY(!registry.contains("Printer Port"));
}

void SettingsTest::numberPrinterPortIsRefused()
{
    // A dword holds a number, not text: it must raise an error rather than become port "1".
    writeFile(m_installation.prefix() + "/user.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Velmora\\Point of Sale]\r\n"
              "\"Printer Port\"=dword:00000001\r\n");
    try {
        readPrinterPort("Velmora");
        QFAIL("expected a registry error");
    } catch (const RegistryError& error) {
        QCOMPARE(error.message(), QStringLiteral("Invalid data type for 'Printer Port'"));
    }
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
