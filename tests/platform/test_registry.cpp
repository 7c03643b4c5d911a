/*
 * Runs RegistryKeyCursor against registry export files in a temporary folder and checks both what
 * it reads and what it leaves on disk. Before each test function or data row, init() makes the
 * folder, points POS_PREFIX at it and writes the fixture as user.reg; cleanup() undoes this. A
 * test then makes a cursor, moves it with openKey() and either reads values at that key or
 * compares the file byte for byte. POS_PREFIX has to be set before a cursor is made, so tests that
 * need another folder set their own guard first.
 */
#include "PlatformTestHelpers.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Ends its own line but adds no blank line, so each use starts what follows with "\r\n". The
// create tests expect these same bytes at the top of a new file.
const QByteArray header = "Windows Registry Editor Version 5.00\r\n";

// "25,00,53,00,..." as an export lists the bytes of a value.
QByteArray hexList(const QByteArray& bytes)
{
    return bytes.toHex(',');
}

QByteArray userFixture()
{
    // The two zero bytes are one UTF-16 NUL that ends the text, as in stored registry strings. It
    // must not show up in the value that is read.
    const QByteArray expandable = utf16le(QStringLiteral("%SystemRoot%\\x")) + QByteArray(2, '\0');
    // The order of the sections matters. The Osterlane key comes twice, the second time in lower
    // case, so that later lines replace or remove earlier values. The removal section stands
    // between them with a value of its own, which must not land in the key before it.
    return header +
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
           "\"Printer Port\"=\"/dev/usb/lp0\"\r\n"
           "\"Quoted\"=\"say \\\"hi\\\" in c:\\\\temp\\\\\"\r\n"
           "\"Expandable\"=hex(2):" +
           hexList(expandable) +
           "\r\n"
           "\"Text As Hex\"=hex(1):41,00,00,00,42,00,00,00\r\n"
           "\"Continued\"=hex(2):41,00,\\\r\n"
           "  42,00,00,00\r\n"
           "\"Number\"=dword:0000000a\r\n"
           "\"Blob\"=hex:01,02\r\n"
           "\"Empty Blob\"=hex:\r\n"
           "\"Several\"=hex(7):41,00,00,00,00,00\r\n"
           "; a comment line\r\n"
           "@=\"default text\"\r\n"
           "\"Replaced\"=\"old\"\r\n"
           "\"Removed\"=\"gone\"\r\n"
           "\r\n"
           "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
           "\"Stray\"=\"belongs to no key\"\r\n"
           "\r\n"
           "[hkey_current_user\\software\\osterlane\\point of sale]\r\n"
           "\"Replaced\"=\"new\"\r\n"
           "\"Removed\"=-\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Velmora\\Point of Sale]\r\n"
           "\"Printer Port\"=dword:00000001\r\n";
}

// Relative to the root key, which the cursor supplies, so it holds no HKEY_CURRENT_USER.
const QString osterlaneKey = QStringLiteral("Software\\Osterlane\\Point of Sale");

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the slot of the same name.
class RegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTextValues_data();
    void readsTextValues();
    void otherTypesAreRefused_data();
    void otherTypesAreRefused();
    void valueNamesInFileOrder();
    void valueExists_data();
    void valueExists();

    void opensExistingKeys_data();
    void opensExistingKeys();
    void missingKeyWithoutCreateStaysPut();
    void createdKeyPersistsForNewCursor();
    void createAppendsKeyLine_data();
    void createAppendsKeyLine();
    void createKeepsChangesMadeMeanwhile();
    void createMakesMissingPrefixFolder();
    void failedCreateStaysPut();
    void localMachineReadsSystemFile();

private:
    // Usable between init() and cleanup() only, since it dereferences m_prefix.
    QString userFile() const { return m_prefix->filePath(QStringLiteral("user.reg")); }
    RegistryKeyCursor osterlaneCursor();

    // Declared before the guard so that, by C++ destruction order, the guard would go first here
    // too, as it does in cleanup().
    std::unique_ptr<QTemporaryDir> m_prefix;
    std::unique_ptr<EnvironmentGuard> m_prefixVariable;
};

void RegistryTest::init()
{
    m_prefix = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs without a
    // folder.
    QVERIFY(m_prefix->isValid());
    m_prefixVariable =
        std::make_unique<EnvironmentGuard>("POS_PREFIX", m_prefix->path().toLocal8Bit());
    writeFileBytes(userFile(), userFixture());
}

void RegistryTest::cleanup()
{
    // The guard goes first, while the folder that it named still exists.
    m_prefixVariable.reset();
    m_prefix.reset();
}

// Gives the tests a cursor already at the Osterlane key. QVERIFY cannot be used here, because it
// leaves the function with a plain return and this one returns a value; a warning tells why the
// comparisons that follow then fail.
RegistryKeyCursor RegistryTest::osterlaneCursor()
{
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    if (!cursor.openKey(osterlaneKey, false))
        qWarning("the Osterlane key of the fixture did not open");
    return cursor;
}

// Every row reads from the Osterlane key. An empty result can mean a missing value, a removed one
// or one without data; valueExists() is what tells them apart.
void RegistryTest::readsTextValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text value") << "Printer Port"
                                << "/dev/usb/lp0";
    QTest::newRow("name in other case") << "PRINTER PORT"
                                        << "/dev/usb/lp0";
    QTest::newRow("escaped quotes and backslashes") << "Quoted"
                                                    << "say \"hi\" in c:\\temp\\";
    QTest::newRow("expandable text read unexpanded") << "Expandable"
                                                     << "%SystemRoot%\\x";
    // The bytes are A, NUL, B, NUL in UTF-16LE. Reading stops at the first NUL, so B is dropped.
    QTest::newRow("text written as hex(1) ends at first NUL") << "Text As Hex"
                                                              << "A";
    // The backslash at the line end joins 41,00 with 42,00,00,00, which gives A, B and the closing
    // NUL.
    QTest::newRow("hex list continued on next line") << "Continued"
                                                     << "AB";
    // "hex:" is the binary type, which is refused when it holds bytes, as Blob shows. With no
    // bytes it reads as empty text instead.
    QTest::newRow("value without data gives empty text") << "Empty Blob"
                                                         << "";
    QTest::newRow("missing value gives empty text") << "Missing"
                                                    << "";
    // The file writes the default value as @, and callers ask for it with an empty name.
    QTest::newRow("default value") << ""
                                   << "default text";
    // The second line stands in the section whose key is spelled in lower case, so this row also
    // needs both sections to count as one key.
    QTest::newRow("later line for the same name wins") << "Replaced"
                                                       << "new";
    QTest::newRow("removed value gives empty text") << "Removed"
                                                    << "";
}

void RegistryTest::readsTextValues()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(osterlaneCursor().readString(name), expected);
}

// The key is a column because "Printer Port" is text under Osterlane but a number under Velmora.
// The refusal goes by the type stored, not by the name.
void RegistryTest::otherTypesAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("number") << osterlaneKey << "Number";
    QTest::newRow("binary") << osterlaneKey << "Blob";
    QTest::newRow("several texts") << osterlaneKey << "Several";
    QTest::newRow("printer port stored as a number") << "Software\\Velmora\\Point of Sale"
                                                     << "Printer Port";
}

void RegistryTest::otherTypesAreRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    QVERIFY(cursor.openKey(key, false));
    try {
        cursor.readString(name);
        // Reached only when readString() returned normally; a refusal has to be an exception, not
        // an empty text that looks like a missing value.
        QFAIL("no RegistryError");
    } catch (const RegistryError& error) {
        // The message names the value as the caller spelled it, for example: Invalid data type for
        // 'Number'.
        QCOMPARE(error.message(), QStringLiteral("Invalid data type for '%1'").arg(name));
    }
}

void RegistryTest::valueNamesInFileOrder()
{
    // Names are listed whatever the type of the value, and the default value is the empty name.
    // "Replaced" comes once although two lines set it, while "Removed" and "Stray" are absent.
    const QStringList expected = {"Printer Port", "Quoted", "Expandable", "Text As Hex",
                                  "Continued",    "Number", "Blob",       "Empty Blob",
                                  "Several",      "",       "Replaced"};
    QCOMPARE(osterlaneCursor().valueNames(), expected);
}

void RegistryTest::valueExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("present") << "Printer Port" << true;
    QTest::newRow("present, other case") << "printer PORT" << true;
    // Existing and having data are separate: this value reads as empty text, just as a missing one
    // does, yet it exists.
    QTest::newRow("present without data") << "Empty Blob" << true;
    QTest::newRow("removed by a later line") << "Removed" << false;
    // The line follows the Osterlane section in the file. A reader that stayed at the previous key
    // on meeting a removal line would wrongly find it here.
    QTest::newRow("under a removal key line, not this key") << "Stray" << false;
    QTest::newRow("missing") << "Missing" << false;
}

void RegistryTest::valueExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QCOMPARE(osterlaneCursor().valueExists(name), exists);
}

// The steps of a row are opened one after another on the same cursor, each relative to where the
// one before it led.
void RegistryTest::opensExistingKeys_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expectedPath");
    QTest::newRow("several levels at once")
        << QStringList{osterlaneKey} << "HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale";
    QTest::newRow("step by step, as the printer port is read")
        << QStringList{"Software", "Velmora", "Point of Sale"}
        << "HKEY_CURRENT_USER\\Software\\Velmora\\Point of Sale";
    // Lookup ignores case, but the path repeats the caller's spelling, not the one in the file.
    QTest::newRow("names in other case, spelled as opened")
        << QStringList{"SOFTWARE\\osterlane"} << "HKEY_CURRENT_USER\\SOFTWARE\\osterlane";
    // No section line names this key alone; it exists because longer keys in the file start with
    // it.
    QTest::newRow("parent key without a line of its own")
        << QStringList{"Software"} << "HKEY_CURRENT_USER\\Software";
    // Without the leading backslash the second step would look for
    // Software\Osterlane\Software\Velmora.
    QTest::newRow("leading backslash starts from the root")
        << QStringList{"Software\\Osterlane", "\\Software\\Velmora"}
        << "HKEY_CURRENT_USER\\Software\\Velmora";
    QTest::newRow("trailing backslash")
        << QStringList{"Software\\"} << "HKEY_CURRENT_USER\\Software";
}

void RegistryTest::opensExistingKeys()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expectedPath);
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_CURRENT_USER"));
    for (const QString& step : steps)
        QVERIFY2(cursor.openKey(step, false), qPrintable(step));
    QCOMPARE(cursor.currentPath(), expectedPath);
    // Closing goes back to the root in one go, however many steps led down.
    cursor.closeKey();
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_CURRENT_USER"));
    // Opening without create must leave the file untouched, down to the last byte.
    QCOMPARE(readFileBytes(userFile()), userFixture());
}

// Each failed step is looked up below Software, and the next one starts there again because a
// failure does not move the cursor.
void RegistryTest::missingKeyWithoutCreateStaysPut()
{
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    QVERIFY(cursor.openKey(QStringLiteral("Software"), false));
    QVERIFY(!cursor.openKey(QStringLiteral("Harbour"), false));
    QVERIFY(!cursor.openKey(QStringLiteral("Oster"), false)); // a key's name cut short is no key
    QVERIFY(!cursor.openKey(QStringLiteral("Old"), false));   // only named by a removal line
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_CURRENT_USER\\Software"));
    QCOMPARE(readFileBytes(userFile()), userFixture());
}

void RegistryTest::createdKeyPersistsForNewCursor()
{
    {
        RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
        // Software already exists through its longer keys, so create finds it and adds no line;
        // the expected file below has none for it.
        QVERIFY(cursor.openKey(QStringLiteral("Software"), true));
        QVERIFY(cursor.openKey(QStringLiteral("Harbour"), true));
        QVERIFY(cursor.openKey(QStringLiteral("Point of Sale"), true));
        QCOMPARE(cursor.currentPath(),
                 QStringLiteral("HKEY_CURRENT_USER\\Software\\Harbour\\Point of Sale"));
        // A new key has no values. QString() is a null string, which compares equal to an empty
        // one.
        QCOMPARE(cursor.readString(QStringLiteral("Printer Port")), QString());
        QVERIFY(cursor.valueNames().isEmpty());
    }
    // A second cursor, made after the first is gone, can know of the key only from the file. It
    // also asks in lower case.
    RegistryKeyCursor later(RegistryRoot::CurrentUser);
    QVERIFY(later.openKey(QStringLiteral("software\\harbour\\point of sale"), false));
    // Each created level gets a section of its own after a blank line, in the order created, and
    // the old content stays as it was.
    QCOMPARE(readFileBytes(userFile()),
             userFixture() + "\r\n[HKEY_CURRENT_USER\\Software\\Harbour]\r\n"
                             "\r\n[HKEY_CURRENT_USER\\Software\\Harbour\\Point of Sale]\r\n");
}

// Each row gives the file before and after Software\New is created. The new lines have to follow
// the line ends and encoding already there.
void RegistryTest::createAppendsKeyLine_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray lfFile = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n";
    QTest::newRow("LF file, blank line added before the key")
        << true << lfFile << lfFile + "\n[HKEY_CURRENT_USER\\Software\\New]\n";
    // One blank line separates sections, so an existing one is reused.
    QTest::newRow("file ending in a blank line gets no second one")
        << true << header + "\r\n[HKEY_CURRENT_USER\\A]\r\n\r\n"
        << header + "\r\n[HKEY_CURRENT_USER\\A]\r\n\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n";
    // The unfinished line is ended first and the blank line comes after that; otherwise the new
    // key would run on from the old one.
    QTest::newRow("last line without line end")
        << true << header + "\r\n[HKEY_CURRENT_USER\\A]"
        << header + "\r\n[HKEY_CURRENT_USER\\A]\r\n\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n";
    QTest::newRow("export in UTF-16LE stays UTF-16LE")
        << true << "\xFF\xFE" + utf16le("Windows Registry Editor Version 5.00\r\n")
        << "\xFF\xFE" + utf16le("Windows Registry Editor Version 5.00\r\n"
                                "\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n");
    // One byte is half a UTF-16 character, so the file has no text yet and gets the header like an
    // empty one. Writing after that byte would shift every later character by one byte.
    QTest::newRow("UTF-16LE file with an odd last byte: the key goes before it")
        << true << QByteArray("\xFF\xFE\x01", 3)
        << "\xFF\xFE" +
               utf16le("Windows Registry Editor Version 5.00\r\n"
                       "\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n") +
               '\x01';
    // In the file the list ends in two backslashes, and a backslash at a line end continues the
    // list. The key line must still be read as a key, which the second cursor in the test checks.
    // The file is not empty, so no header is added.
    QTest::newRow("hex list ending in a stray backslash does not swallow the new key")
        << true << QByteArray("[]\n\"\"=hex:\\\\")
        << QByteArray("[]\n\"\"=hex:\\\\\n\n[HKEY_CURRENT_USER\\Software\\New]\n");
    QTest::newRow("empty file gets the header")
        << true << QByteArray() << header + "\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n";
    QTest::newRow("missing file is made with the header")
        << false << QByteArray() << header + "\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n";
}

void RegistryTest::createAppendsKeyLine()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // init() has already written the fixture, so it is removed first; "before" is not used when
    // the row wants no file.
    QFile::remove(userFile());
    if (fileExists)
        writeFileBytes(userFile(), before);
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    QVERIFY(cursor.openKey(QStringLiteral("Software\\New"), true));
    QCOMPARE(readFileBytes(userFile()), after);
    // Matching bytes alone would not show that the new line can be read back, so a fresh cursor
    // opens the key without create.
    QVERIFY(RegistryKeyCursor(RegistryRoot::CurrentUser)
                .openKey(QStringLiteral("Software\\New"), false));
}

void RegistryTest::createKeepsChangesMadeMeanwhile()
{
    // The cursor is made before the file changes. Creating a key must add to the file as it is by
    // then; writing back what an earlier read gave would lose the added value.
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    const QByteArray changed = userFixture() + "\"Added Meanwhile\"=\"1\"\r\n";
    writeFileBytes(userFile(), changed);
    QVERIFY(cursor.openKey(QStringLiteral("Software\\New"), true));
    QCOMPARE(readFileBytes(userFile()), changed + "\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n");
}

void RegistryTest::createMakesMissingPrefixFolder()
{
    const QString prefixPath = m_prefix->filePath(QStringLiteral("fresh/pos"));
    // Takes the place of the guard from init() until this function ends. Neither "fresh" nor "pos"
    // exists yet, so two levels of folder have to be made.
    EnvironmentGuard prefix("POS_PREFIX", prefixPath.toLocal8Bit());
    QVERIFY(RegistryKeyCursor(RegistryRoot::CurrentUser).openKey(QStringLiteral("Software"), true));
    QCOMPARE(readFileBytes(prefixPath + QStringLiteral("/user.reg")),
             header + "\r\n[HKEY_CURRENT_USER\\Software]\r\n");
}

// The registry file cannot be made: its folder would lie under a regular file.
void RegistryTest::failedCreateStaysPut()
{
    const QString regularFile = m_prefix->filePath(QStringLiteral("a-regular-file"));
    writeFileBytes(regularFile, "x");
    // A folder below a regular file cannot be made whatever the user's rights are, so this fails
    // even for root.
    EnvironmentGuard prefix("POS_PREFIX", (regularFile + "/pos").toLocal8Bit());
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    QVERIFY(!cursor.openKey(QStringLiteral("Software"), true));
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_CURRENT_USER"));
    // Had the first failure moved the cursor to Software, this step would start from there and the
    // path would show it.
    QVERIFY(!cursor.openKey(QStringLiteral("Osterlane"), true));
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_CURRENT_USER"));
    QCOMPARE(cursor.readString(QStringLiteral("Printer Port")), QString());
    QCOMPARE(readFileBytes(regularFile), QByteArray("x"));
}

// The other root reads system.reg from the same folder, while the user.reg from init() lies beside
// it.
void RegistryTest::localMachineReadsSystemFile()
{
    // Value names are escaped like texts: \\Device\\Serial0 in the file is the name
    // \Device\Serial0. A backslash in a value name does not separate levels as it does in a key.
    writeFileBytes(m_prefix->filePath(QStringLiteral("system.reg")),
                   header + "\r\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"
                            "\"\\\\Device\\\\Serial0\"=\"COM1\"\r\n"
                            "\"\\\\Device\\\\Scanner\"=\"/dev/pts/7\"\r\n");
    RegistryKeyCursor cursor(RegistryRoot::LocalMachine);
    QCOMPARE(cursor.currentPath(), QStringLiteral("HKEY_LOCAL_MACHINE"));
    QVERIFY(!cursor.openKey(osterlaneKey, false)); // that key is the current user's
    QVERIFY(cursor.openKey(QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"), false));
    QCOMPARE(cursor.valueNames(), (QStringList{"\\Device\\Serial0", "\\Device\\Scanner"}));
    QCOMPARE(cursor.readString(QStringLiteral("\\device\\scanner")), QStringLiteral("/dev/pts/7"));
}

// Needs no display, since it starts a QCoreApplication. The .moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RegistryTest)
#include "test_registry.moc"
