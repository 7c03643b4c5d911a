/*
 * Checks the reading and writing of INI settings files through PrivateProfile, down to the bytes
 * on disk. Reading tests put a byte text into a new numbered file, open a PrivateProfile on its
 * path and compare what readString() or readBool() returns. Writing tests compare the whole file
 * after writeString() with the expected bytes, so a change to a line that should be left alone
 * shows up as well. Where writing has to fail, a FileError is expected and the existing file must
 * still hold its old bytes.
 */
#include "PlatformTestHelpers.h"
#include "platform/Errors.h"
#include "platform/PrivateProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// One file for all the reading rules, with a key or line for each case. The last line has no line
// end on purpose: reading Baud shows that an unfinished line still counts.
const QByteArray settingsFixture = "; POS settings\r\n"
                                   "Orphan=before any section\r\n"
                                   "[Database]\r\n"
                                   "Database_Name=c:\\data\\pos.fdb\r\n"
                                   "\r\n"
                                   "[Settings]\r\n"
                                   "Allow_Stock_Take_Bay_Print=1\r\n"
                                   "  Use_Dept_Size =   7  \r\n"
                                   "Empty=\r\n"
                                   "Blanks=   \r\n"
                                   "Tabs=\t t \t\r\n"
                                   "Quoted=\"  spaced  \"\r\n"
                                   "Single='x'\r\n"
                                   "Mismatched=\"x'\r\n"
                                   "LoneQuote=\"\r\n"
                                   "InnerQuotes=\"a\"b\"\r\n"
                                   "Twice=first\r\n"
                                   "Twice=second\r\n"
                                   "Url=a=b\r\n"
                                   "Port=COM1 ; main port\r\n"
                                   "No equals sign here\r\n"
                                   ";Commented=1\r\n"
                                   "  ;IndentedComment=1\r\n"
                                   "[settings]\r\n"
                                   "OnlyInSecondCopy=1\r\n"
                                   "[ Scanner ]   trailing text\r\n"
                                   "Baud=9600";

} // namespace

class PrivateProfileTest : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions, which spares a row of
    // misleading failures.
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void readsByPrivateProfileRules_data();
    void readsByPrivateProfileRules();
    void missingFileGivesDefault();
    void decodesByByteOrderMark_data();
    void decodesByByteOrderMark();
    void longValueIsCut_data();
    void longValueIsCut();
    void readsBooleans_data();
    void readsBooleans();

    void writeChangesOnlyOneKey_data();
    void writeChangesOnlyOneKey();
    void writeCreatesMissingFile();
    void writeKeepsFilePermissions();
    void failedWriteLeavesFileAsItWas_data();
    void failedWriteLeavesFileAsItWas();
    void readOnlyFileIsNotWritten();

private:
    QString fixturePath(const QByteArray& bytes);

    QTemporaryDir m_folder;
    // Number of fixture files made so far, across all tests and rows. It keeps the names in the
    // shared folder unique.
    int m_fixtureCount = 0;
};

// Writes the bytes to the next of pos-1.ini, pos-2.ini and so on, and returns its path. A new file
// for each call means that no row sees what another row has written.
QString PrivateProfileTest::fixturePath(const QByteArray& bytes)
{
    const QString path = m_folder.filePath(QStringLiteral("pos-%1.ini").arg(++m_fixtureCount));
    writeFileBytes(path, bytes);
    return path;
}

void PrivateProfileTest::readsByPrivateProfileRules_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact names") << "Database"
                                 << "Database_Name"
                                 << "c:\\data\\pos.fdb";
    // Section and key names are compared without regard to case, both here and when writing.
    QTest::newRow("names in other case") << "SETTINGS"
                                         << "allow_stock_take_bay_print"
                                         << "1";
    QTest::newRow("blanks around key and value in file") << "Settings"
                                                         << "Use_Dept_Size"
                                                         << "7";
    // The asked names are trimmed like those in the file, so a caller's stray blanks do no harm.
    QTest::newRow("blanks around asked names") << " Settings "
                                               << " Use_Dept_Size "
                                               << "7";
    QTest::newRow("missing section gives default") << "Nowhere"
                                                   << "Use_Dept_Size"
                                                   << "<default>";
    QTest::newRow("missing key gives default") << "Settings"
                                               << "Missing"
                                               << "<default>";
    // The default stands in for a missing key only. A key that is present with nothing behind the
    // equals sign has a value, namely empty text.
    QTest::newRow("empty value gives empty text, not default") << "Settings"
                                                               << "Empty"
                                                               << "";
    QTest::newRow("value of blanks gives empty text") << "Settings"
                                                      << "Blanks"
                                                      << "";
    QTest::newRow("tabs around value dropped") << "Settings"
                                               << "Tabs"
                                               << "t";
    // Blanks outside the quotes go first, then the quotes. What stood inside is not trimmed again,
    // so quoting is the way to keep outer blanks in a value.
    QTest::newRow("double quotes removed, blanks inside kept") << "Settings"
                                                               << "Quoted"
                                                               << "  spaced  ";
    QTest::newRow("single quotes removed") << "Settings"
                                           << "Single"
                                           << "x";
    // Quotes are removed only as a pair of the same kind; this value opens with a double quote and
    // ends with a single one.
    QTest::newRow("mismatched quotes kept") << "Settings"
                                            << "Mismatched"
                                            << "\"x'";
    // First and last character are equal here because they are the same character. A check without
    // regard to the length would take it for a pair.
    QTest::newRow("lone quote kept") << "Settings"
                                     << "LoneQuote"
                                     << "\"";
    // Just one character is taken from each end, so the quote in the middle remains: "a"b" gives
    // a"b.
    QTest::newRow("only the outer pair of quotes removed") << "Settings"
                                                           << "InnerQuotes"
                                                           << "a\"b";
    // The order in the file decides. Writing follows the same rule and replaces the first of two
    // equal keys.
    QTest::newRow("first of two equal keys wins") << "Settings"
                                                  << "Twice"
                                                  << "first";
    // The line is split at its first equals sign: "Url=a=b" gives the key Url and the value a=b.
    QTest::newRow("equals signs after the first belong to the value") << "Settings"
                                                                      << "Url"
                                                                      << "a=b";
    // A semicolon starts a comment only as the first character of a line other than blanks, so
    // values cannot carry remarks behind them.
    QTest::newRow("semicolon after a value is part of it") << "Settings"
                                                           << "Port"
                                                           << "COM1 ; main port";
    // Asks for the whole line as if it were a key, to show that the line is passed over and not
    // taken as a key with an empty value.
    QTest::newRow("line without equals sign is no key") << "Settings"
                                                        << "No equals sign here"
                                                        << "<default>";
    QTest::newRow("commented key not read") << "Settings"
                                            << "Commented"
                                            << "<default>";
    QTest::newRow("indented comment not read") << "Settings"
                                               << "IndentedComment"
                                               << "<default>";
    // The names [Settings] and [settings] are equal but for case. The search stays within the
    // first of them and does not go on to the second when the key is missing.
    QTest::newRow("second section of the same name not read") << "Settings"
                                                              << "OnlyInSecondCopy"
                                                              << "<default>";
    QTest::newRow("key before any section not read") << ""
                                                     << "Orphan"
                                                     << "<default>";
    // The header reads "[ Scanner ]   trailing text": the name is what stands between the
    // brackets, trimmed, and the rest of the line has no effect.
    QTest::newRow("blanks inside brackets, text after them ignored") << "Scanner"
                                                                     << "Baud"
                                                                     << "9600";
}

void PrivateProfileTest::readsByPrivateProfileRules()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const PrivateProfile profile(fixturePath(settingsFixture));
    // No value in the fixture reads "<default>", so each row can tell a missing key from an empty
    // one.
    QCOMPARE(profile.readString(section, key, QStringLiteral("<default>")), expected);
}

void PrivateProfileTest::missingFileGivesDefault()
{
    // The file is never created. Reading must treat its absence like a missing key and raise no
    // error.
    const PrivateProfile profile(m_folder.filePath(QStringLiteral("absent.ini")));
    QCOMPARE(profile.readString(QStringLiteral("Database"), QStringLiteral("Database_Name"),
                                QStringLiteral("c:\\default.fdb")),
             QStringLiteral("c:\\default.fdb"));
    QVERIFY(!profile.readBool(QStringLiteral("Settings"), QStringLiteral("Use_Dept_Size")));
}

void PrivateProfileTest::decodesByByteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QString::fromUtf8("[Scanner]\r\nName=Café €\r\n");
    // Without a byte order mark each byte is one Windows-1252 character: E9 is é and 80 is the
    // euro sign. As UTF-8 these bytes would be invalid.
    QTest::newRow("Windows-1252 without BOM") << QByteArray("[Scanner]\r\nName=Caf\xE9 \x80\r\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // All three rows hold the same text in different encodings, so the test needs only one
    // expected value.
    QTest::newRow("UTF-16LE with BOM") << QByteArray("\xFF\xFE") + utf16le(text);
}

void PrivateProfileTest::decodesByByteOrderMark()
{
    QFETCH(QByteArray, bytes);
    const PrivateProfile profile(fixturePath(bytes));
    QCOMPARE(profile.readString(QStringLiteral("scanner"), QStringLiteral("name"), QString()),
             QString::fromUtf8("Café €"));
}

// The value is cut after its blanks and quotes are taken away, as the reader's buffer receives
// the finished value.
void PrivateProfileTest::longValueIsCut_data()
{
    // The limit comes from the class, while the row names spell out 2047. Whoever changes the
    // constant has to change the names as well.
    const qsizetype limit = PrivateProfile::maximumValueLength;
    QTest::addColumn<QByteArray>("rawValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("value of exactly 2047 characters kept")
        << QByteArray(limit, 'a') << QString(limit, u'a');
    // The value has 3003 characters. Since only the first 2047 are kept, the "end" at its tail
    // must not appear.
    QTest::newRow("longer value cut to 2047")
        << QByteArray(3000, 'a') + "end" << QString(limit, u'a');
    // The raw value has 2049 characters. Cutting it first would drop the closing quote and leave
    // the opening one in the result.
    QTest::newRow("quoted 2047 characters lose only the quotes")
        << "\"" + QByteArray(limit, 'b') + "\"" << QString(limit, u'b');
    // The raw value has 2051 characters. Cutting it before trimming would leave only 2043 of the
    // c's.
    QTest::newRow("leading blanks do not count")
        << "    " + QByteArray(limit, 'c') << QString(limit, u'c');
}

void PrivateProfileTest::longValueIsCut()
{
    QFETCH(QByteArray, rawValue);
    QFETCH(QString, expected);
    const PrivateProfile profile(fixturePath("[Database]\r\nDatabase_Name=" + rawValue + "\r\n"));
    QCOMPARE(
        profile.readString(QStringLiteral("Database"), QStringLiteral("Database_Name"), QString()),
        expected);
}

void PrivateProfileTest::readsBooleans_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("-1") << QByteArray("-1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("7") << QByteArray("7") << true;
    QTest::newRow("hex 0x1") << QByteArray("0x1") << true;
    QTest::newRow("hex 0x10") << QByteArray("0x10") << true;
    QTest::newRow("hex $1F") << QByteArray("$1F") << true;
    // The boolean is read from the finished value, after quotes and blanks are gone. That is why
    // this row and the next give true, although a number with a trailing blank is refused by the
    // integer conversion.
    QTest::newRow("1 in double quotes") << QByteArray("\"1\"") << true;
    QTest::newRow("1 with blanks around") << QByteArray("  1  ") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    // Only numbers can be true. A settings file that says "true" or "yes" gives false without any
    // error.
    QTest::newRow("word true") << QByteArray("true") << false;
    QTest::newRow("word yes") << QByteArray("yes") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void PrivateProfileTest::readsBooleans()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    const PrivateProfile profile(fixturePath("[Settings]\r\nUse_Dept_Size=" + value + "\r\n"));
    QCOMPARE(profile.readBool(QStringLiteral("Settings"), QStringLiteral("Use_Dept_Size")),
             expected);
    // Checked in each row beside a key that exists: a missing key reads as false, whatever the
    // other key holds.
    QVERIFY(!profile.readBool(QStringLiteral("Settings"), QStringLiteral("Missing")));
}

void PrivateProfileTest::writeChangesOnlyOneKey_data()
{
    // Each row gives the file's bytes before, the section, key and value to write, and the
    // complete bytes expected afterwards.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("replace in place, CR LF kept")
        << QByteArray("[Scanner]\r\nPort=COM1\r\nBaud=9600\r\n") << "Scanner"
        << "Port"
        << "COM2" << QByteArray("[Scanner]\r\nPort=COM2\r\nBaud=9600\r\n");
    // Only the text from the value onward is replaced: "  port =  " stays with its blanks and
    // lower case, while the blanks behind the old value disappear.
    QTest::newRow("replace keeps key spelling and blanks up to the value")
        << QByteArray("[Scanner]\r\n  port =  COM1  \r\n") << "SCANNER"
        << "PORT"
        << "COM3" << QByteArray("[Scanner]\r\n  port =  COM3\r\n");
    QTest::newRow("replace an empty value")
        << QByteArray("[Scanner]\nPort=\nBaud=1\n") << "Scanner"
        << "Port"
        << "COM1" << QByteArray("[Scanner]\nPort=COM1\nBaud=1\n");
    // This has to match the reader, which returns the first of two equal keys. Changing the second
    // one would have no visible effect.
    QTest::newRow("replace only the first of two equal keys")
        << QByteArray("[S]\r\nK=1\r\nK=2\r\n") << "S"
        << "K"
        << "3" << QByteArray("[S]\r\nK=3\r\nK=2\r\n");
    QTest::newRow("replace in LF file keeps LF")
        << QByteArray("[Database]\nA=1\n[Scanner]\nPort=COM1\n") << "Scanner"
        << "Port"
        << "COM2" << QByteArray("[Database]\nA=1\n[Scanner]\nPort=COM2\n");
    // The new line goes directly below the last key and not to the end of the section, so the note
    // and the empty line stay in front of [Other].
    QTest::newRow("add key to a section that is not last, after its last key")
        << QByteArray("[Scanner]\r\nPort=COM1\r\n; note\r\n\r\n[Other]\r\nX=1\r\n") << "Scanner"
        << "Baud"
        << "9600"
        << QByteArray("[Scanner]\r\nPort=COM1\r\nBaud=9600\r\n; note\r\n\r\n[Other]\r\nX=1\r\n");
    // With no key to go behind, the new line follows the section header.
    QTest::newRow("add key to a section without keys")
        << QByteArray("[Scanner]\r\n[Other]\r\nX=1\r\n") << "Scanner"
        << "Baud"
        << "9600" << QByteArray("[Scanner]\r\nBaud=9600\r\n[Other]\r\nX=1\r\n");
    // B exists in the second section, but readers look only into the first. The key is therefore
    // added there, and the second section stays as it is.
    QTest::newRow("add key to first of two equal sections")
        << QByteArray("[S]\r\nA=1\r\n[s]\r\nB=2\r\n") << "S"
        << "B"
        << "3" << QByteArray("[S]\r\nA=1\r\nB=3\r\n[s]\r\nB=2\r\n");
    // The unfinished last line must get its line end first, or the result would read
    // "Port=COM1Baud=9600".
    QTest::newRow("add key after last line without line end")
        << QByteArray("[Scanner]\r\nPort=COM1") << "Scanner"
        << "Baud"
        << "9600" << QByteArray("[Scanner]\r\nPort=COM1\r\nBaud=9600\r\n");
    QTest::newRow("new section at the end of a CR LF file")
        << QByteArray("[Database]\r\nDatabase_Name=x\r\n") << "Scanner"
        << "Baud"
        << "9600" << QByteArray("[Database]\r\nDatabase_Name=x\r\n[Scanner]\r\nBaud=9600\r\n");
    // The new lines take the line end that the file already uses, and the empty line at its end is
    // kept.
    QTest::newRow("new section at the end of an LF file")
        << QByteArray("[Database]\nA=1\n\n") << "Scanner"
        << "Baud"
        << "9600" << QByteArray("[Database]\nA=1\n\n[Scanner]\nBaud=9600\n");
    QTest::newRow("new section after last line without line end")
        << QByteArray("[Database]\nA=1") << "Scanner"
        << "Baud"
        << "9600" << QByteArray("[Database]\nA=1\n[Scanner]\nBaud=9600\n");
    // There is no line end to copy from, so CR LF is used.
    QTest::newRow("empty file") << QByteArray() << "Scanner"
                                << "Baud"
                                << "9600" << QByteArray("[Scanner]\r\nBaud=9600\r\n");
    // The file has no byte order mark, so é and € become the bytes E9 and 80, and the Japanese
    // character, which Windows-1252 lacks, becomes "?".
    QTest::newRow("value in Windows-1252, lacking characters as ?")
        << QByteArray("[S]\r\nK=x\r\n") << "S"
        << "K" << QString::fromUtf8("é€日") << QByteArray("[S]\r\nK=\xE9\x80?\r\n");
    // The mark at the start decides the encoding of the new value, so here the Japanese character
    // survives as E6 97 A5. The mark itself must stay in place.
    QTest::newRow("value in UTF-8 in a file with UTF-8 BOM")
        << QByteArray("\xEF\xBB\xBF[S]\r\nK=x\r\n") << "S"
        << "K" << QString::fromUtf8("é日")
        << QByteArray("\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\xE6\x97\xA5\r\n");
    // Decoding the whole file and encoding it again would turn FF FE on the other line into
    // replacement characters. Lines that are not written must pass through as bytes.
    QTest::newRow("invalid UTF-8 on another line kept")
        << QByteArray("\xEF\xBB\xBF[S]\r\nA=\xFF\xFE\r\nK=x\r\n") << "S"
        << "K"
        << "y" << QByteArray("\xEF\xBB\xBF[S]\r\nA=\xFF\xFE\r\nK=y\r\n");
    QTest::newRow("value in UTF-16LE in a file with UTF-16LE BOM")
        << QByteArray("\xFF\xFE") + utf16le("[S]\r\nK=x\r\n") << "S"
        << "K" << QString::fromUtf8("é")
        << QByteArray("\xFF\xFE") + utf16le(QString::fromUtf8("[S]\r\nK=é\r\n"));
    // The size is given because a text literal would otherwise end at the zero byte. That byte is
    // half of a UTF-16 unit; new lines placed behind it would be shifted by one byte and become
    // unreadable.
    QTest::newRow("UTF-16LE file with an odd last byte: new lines go before it")
        << QByteArray("\xFF\xFE\x00", 3) << "Scanner"
        << "Baud"
        << "9600" << QByteArray("\xFF\xFE") + utf16le("[Scanner]\r\nBaud=9600\r\n") + '\x00';
}

void PrivateProfileTest::writeChangesOnlyOneKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString path = fixturePath(before);
    PrivateProfile profile(path);
    profile.writeString(section, key, value);
    QCOMPARE(readFileBytes(path), after);
}

void PrivateProfileTest::writeCreatesMissingFile()
{
    const QString path = m_folder.filePath(QStringLiteral("new.ini"));
    PrivateProfile profile(path);
    profile.writeString(QStringLiteral("Scanner"), QStringLiteral("Port"), QStringLiteral("COM1"));
    QCOMPARE(readFileBytes(path), QByteArray("[Scanner]\r\nPort=COM1\r\n"));
    // Uses the same object again: the second write has to build on what the first one put into the
    // file, and the read below has to see both.
    profile.writeString(QStringLiteral("Scanner"), QStringLiteral("Baud"), QStringLiteral("9600"));
    QCOMPARE(readFileBytes(path), QByteArray("[Scanner]\r\nPort=COM1\r\nBaud=9600\r\n"));
    QCOMPARE(profile.readString(QStringLiteral("scanner"), QStringLiteral("baud"), QString()),
             QStringLiteral("9600"));
}

void PrivateProfileTest::writeKeepsFilePermissions()
{
    const QString path = fixturePath("[Scanner]\r\nPort=COM1\r\n");
    // The mode is 0640. Qt reports the rights of the owner and of the current user as separate
    // flags, so both sets must be listed for the comparison to match. A write that puts a new file
    // in place of the old one has to carry these rights over.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadUser | QFile::WriteUser;
    QVERIFY(QFile::setPermissions(path, permissions));
    PrivateProfile(path).writeString(QStringLiteral("Scanner"), QStringLiteral("Port"),
                                     QStringLiteral("COM2"));
    QCOMPARE(QFile::permissions(path), permissions);
}

void PrivateProfileTest::failedWriteLeavesFileAsItWas_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("witness"); // a file that must stay as it was
    const QString regularFile = m_folder.filePath(QStringLiteral("a-regular-file"));
    writeFileBytes(regularFile, "not a folder\r\n");
    // The parent in this path is a file, so nothing can be created below it. The witness is that
    // parent, which must not be damaged by the attempt.
    QTest::newRow("parent is a regular file") << regularFile + "/pos.ini" << regularFile;
    // Writing creates a missing file but not a missing folder.
    QTest::newRow("missing folder")
        << m_folder.filePath(QStringLiteral("missing/pos.ini")) << regularFile;
    // The file exists and can be read, but /proc takes no new files, so a write that prepares its
    // result in a file beside the target cannot succeed. Here the target is its own witness.
    QTest::newRow("folder where no file can be made") << "/proc/version"
                                                      << "/proc/version";
}

void PrivateProfileTest::failedWriteLeavesFileAsItWas()
{
    QFETCH(QString, path);
    QFETCH(QString, witness);
    // Read before the attempt, so that the last comparison shows whether the failed write has
    // touched the file.
    const QByteArray before = readFileBytes(witness);
    try {
        PrivateProfile(path).writeString(QStringLiteral("Scanner"), QStringLiteral("Port"),
                                         QStringLiteral("COM1"));
        QFAIL("no FileError");
    } catch (const FileError& error) {
        // The message holds the path as it was given and no reason from the system, so the same
        // text fits all rows.
        QCOMPARE(error.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    QCOMPARE(readFileBytes(witness), before);
}

// A read-only pos.ini stays read-only here as it does on Windows, although the folder would let a
// rename replace it; also for root, who could write it.
void PrivateProfileTest::readOnlyFileIsNotWritten()
{
    const QByteArray before = "[Scanner]\r\nPort=COM1\r\n";
    const QString path = fixturePath(before);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    QVERIFY_THROWS_EXCEPTION(FileError, PrivateProfile(path).writeString(QStringLiteral("Scanner"),
                                                                         QStringLiteral("Port"),
                                                                         QStringLiteral("COM2")));
    // The exception alone does not prove that the file was left alone, so the bytes are compared
    // as well.
    QCOMPARE(readFileBytes(path), before);
}

QTEST_GUILESS_MAIN(PrivateProfileTest)
#include "test_privateprofile.moc"
