/*
 * Checks what importing a scan file yields: lines to append, a replacement text, or a failure
 * message. Qt Test runs each function once per row of its _data partner; the import rows are
 * written to files of their own in one temporary folder and read back through the import. The
 * clock is passed in as a function, which makes the time stamps predictable. Separate tests cover
 * the block-wise reader, files that cannot be opened and the five-character quantity format.
 */
#include "IntakeTestHelpers.h"

#include "intake/ScanImport.h"
#include "platform/DateTimeText.h"

#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ScanImport::Change)

namespace {

// The milliseconds are zero, which eachLineTakesTheTimeAfresh() relies on: adding 999 ms stays
// within the same second.
const QDateTime importTime(QDate(2024, 3, 7), QTime(9, 5, 2));

// A short-layout line: three-character location, twelve-character barcode, quantity field.
QByteArray shortLine(const QByteArray& location, const QByteArray& quantityField)
{
    // Location and barcode fill characters 1 to 15, so the quantity field starts at character 16.
    // Only characters 16 to 20 count as quantity, as the rows below show.
    return location + "123456789001" + quantityField;
}

// The scan line a short-layout line becomes, stamped with importTime.
QString converted(const QString& location, const QString& quantity)
{
    // With a three-character location and a five-character quantity, 28 characters come before the
    // date and time.
    return location + QStringLiteral("  123456789001  ") + quantity + QStringLiteral(".00 ") +
           formatScanDateTime(importTime);
}

} // namespace

// Scan file import: each row a file of its own.
class ScanImportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void importsFiles_data();
    void importsFiles();
    void eachLineTakesTheTimeAfresh();
    void readingInBlocksCutsNoLine_data();
    void readingInBlocksCutsNoLine();
    void unreadableFileCannotBeOpened_data();
    void unreadableFileCannotBeOpened();
    void fiveCharacterQuantity_data();
    void fiveCharacterQuantity();

private:
    QString writeRowFile(const QByteArray& bytes);

    QTemporaryDir m_folder;
    int m_fileCount = 0;
};

QString ScanImportTest::writeRowFile(const QByteArray& bytes)
{
    // The counter goes up before use, so each call gets a new name and no row reads what another
    // row wrote.
    const QString path = m_folder.filePath(QStringLiteral("scan-%1.txt").arg(++m_fileCount));
    writeFileBytes(path, bytes);
    return path;
}

void ScanImportTest::importsFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ScanImport::Change>("change");
    QTest::addColumn<QStringList>("linesToAppend");
    QTest::addColumn<QString>("replacementText");
    QTest::addColumn<QString>("failure");
    const auto append = ScanImport::Change::AppendLines;
    const auto replace = ScanImport::Change::ReplaceText;
    const auto none = ScanImport::Change::None;
    const QStringList twoLines = {converted("101", "00012"), converted("102", "00007")};
    // One quantity is padded to five characters and the other is a bare digit at the end of its
    // line; both must come out as five digits, 00012 and 00007.
    const QByteArray first = shortLine("101", "   12");
    const QByteArray second = shortLine("102", "7");
    const QString notANumber = QStringLiteral("'%1' is not a valid integer value");

    QTest::newRow("CR LF line ends") << first + "\r\n" + second + "\r\n"
                                     << append << twoLines << QString() << QString();
    QTest::newRow("LF line ends") << first + "\n" + second + "\n"
                                  << append << twoLines << QString() << QString();
    QTest::newRow("CR line ends") << first + "\r" + second + "\r" << append << twoLines << QString()
                                  << QString();
    // The LF after the first CR LF makes an empty line, which is skipped. The third line has no
    // line end and must still be imported.
    QTest::newRow("mixed line ends, none after the last line")
        << first + "\r\n\n" + second + "\r" + shortLine("103", "1") << append
        << (twoLines + QStringList{converted("103", "00001")}) << QString() << QString();
    // The accented letter takes two bytes in UTF-8, so the location is four bytes but three
    // characters. The barcode is found only if columns are counted after decoding.
    QTest::newRow("UTF-8 byte order mark is not text")
        << "\xEF\xBB\xBF" + shortLine("d\xC3\xA9p", "12") + "\r\n"
        << append << QStringList{converted(QString::fromUtf16(u"d\u00E9p"), "00012")} << QString()
        << QString();
    QTest::newRow("UTF-16LE with byte order mark")
        << utf16File(QString::fromUtf16(u"d\u00E9p123456789001   12\r\n102123456789001    7\r\n"),
                     true)
        << append << QStringList{converted(QString::fromUtf16(u"d\u00E9p"), "00012"), twoLines[1]}
        << QString() << QString();
    QTest::newRow("UTF-16BE with byte order mark")
        << utf16File(QString::fromLatin1(first + "\n" + second), false) << append << twoLines
        << QString() << QString();
    // Byte 80 tells the encodings apart: Windows-1252 makes it the euro sign, while Latin-1 would
    // make it the control character U+0080.
    QTest::newRow("without a byte order mark the bytes are Windows-1252")
        << shortLine("\x80\xE9p", "12") << append
        << QStringList{converted(QString::fromUtf16(u"\u20AC\u00E9p"), "00012")} << QString()
        << QString();
    // The first mark is removed, which leaves an empty first line to skip. The second mark stays
    // as a one-character line, so its quantity field is empty and the import stops with that empty
    // text in the message.
    QTest::newRow("U+FEFF after the UTF-8 mark is a character: its line has no quantity")
        << QByteArray("\xEF\xBB\xBF\r\xEF\xBB\xBF") << append << QStringList() << QString()
        << notANumber.arg("");
    // The line has 20 + 25 = 45 characters. Were the mark counted as one, it would have 46 and be
    // taken for the long layout.
    QTest::newRow("UTF-8 mark not counted: 45 characters after it stay short")
        << "\xEF\xBB\xBF" + shortLine("101", "   12") + QByteArray(25, ' ') << append
        << QStringList{converted("101", "00012")} << QString() << QString();
    QTest::newRow("first line of 45 characters is the short layout")
        << shortLine("101", "   12") + QByteArray(25, 'x') + "\r\n"
        << append << QStringList{converted("101", "00012")} << QString() << QString();
    // One character more than the row above switches the whole file to replacement text. Its lines
    // are not checked, NUL is dropped, and every line gets CR LF, even the last one, which had no
    // line end.
    QTest::newRow("first line of 46 characters is the long layout, text unexamined")
        << QByteArray(46, 'L') + "\n" + "not a scan line\r" + QByteArray("x\0y", 3) << replace
        << QStringList() << QString(QString(46, u'L') + "\r\nnot a scan line\r\nxy\r\n")
        << QString();
    QTest::newRow("empty first line is the short layout, empty lines skipped")
        << "\r\n" + first + "\r\n\r\n" + second << append << twoLines << QString() << QString();
    QTest::newRow("quantity with trailing blanks")
        << shortLine("101", "12   ") << append << QStringList{converted("101", "00012")}
        << QString() << QString();
    QTest::newRow("quantity with leading zeros")
        << shortLine("101", "00012") << append << QStringList{converted("101", "00012")}
        << QString() << QString();
    // The field is exactly five characters: tab, 1, 2, control character 01 and a blank. Control
    // characters at either end are trimmed like blanks.
    QTest::newRow("quantity between control characters")
        << shortLine("101", "\t12\x01 ") << append << QStringList{converted("101", "00012")}
        << QString() << QString();
    // A leading dollar sign marks hexadecimal: 1F is 16 + 15 = 31.
    QTest::newRow("hexadecimal quantity")
        << shortLine("101", "$1F") << append << QStringList{converted("101", "00031")} << QString()
        << QString();
    QTest::newRow("negative quantity keeps five characters")
        << shortLine("101", "  -12") << append << QStringList{converted("101", "-0012")}
        << QString() << QString();
    QTest::newRow("everything after character 20 is ignored")
        << shortLine("101", "   12") + "  extra 99" << append
        << QStringList{converted("101", "00012")} << QString() << QString();
    // The length is given because the literal contains a NUL. The NUL must go before columns are
    // counted; otherwise the field would end after the 1 and give 1 instead of 12.
    QTest::newRow("NUL characters are dropped")
        << QByteArray("101123456789001\0   12", 21) << append
        << QStringList{converted("101", "00012")} << QString() << QString();
    // Fifteen characters leave nothing for the quantity field. The valid third line is not
    // imported either, since the first failure ends the reading.
    QTest::newRow("line of 15 characters stops the import, lines before kept")
        << first + "\r\n" + "102123456789001\r\n" + second << append << QStringList{twoLines[0]}
        << QString() << notANumber.arg("");
    QTest::newRow("line of blanks stops the import")
        << first + "\r\n" + QByteArray(20, ' ') << append << QStringList{twoLines[0]} << QString()
        << notANumber.arg("");
    QTest::newRow("quantity that is no number stops the import, lines after dropped")
        << first + "\r\n" + shortLine("102", " 1x2 ") + "\r\n" + second << append
        << QStringList{twoLines[0]} << QString() << notANumber.arg("1x2");
    // Blanks inside the number are not removed, only those around it. The change is still
    // AppendLines, with an empty list; None is expected only where the file has no text and
    // nothing failed.
    QTest::newRow("bad quantity on the first line imports nothing")
        << shortLine("101", "12 3") + "\r\n" + second << append << QStringList() << QString()
        << notANumber.arg("12 3");
    QTest::newRow("empty file") << QByteArray() << none << QStringList() << QString() << QString();
    QTest::newRow("one line break only")
        << QByteArray("\r\n") << none << QStringList() << QString() << QString();
    QTest::newRow("UTF-8 byte order mark only")
        << QByteArray("\xEF\xBB\xBF") << none << QStringList() << QString() << QString();
}

void ScanImportTest::importsFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(ScanImport::Change, change);
    QFETCH(QStringList, linesToAppend);
    QFETCH(QString, replacementText);
    QFETCH(QString, failure);
    const ScanImport import =
        importScanFile(writeRowFile(file), [] { return importTime.toMSecsSinceEpoch(); });
    QCOMPARE(import.change, change);
    QCOMPARE(import.linesToAppend, linesToAppend);
    QCOMPARE(import.replacementText, replacementText);
    QCOMPARE(import.failure, failure);
}

void ScanImportTest::eachLineTakesTheTimeAfresh()
{
    int calls = 0;
    const QString path = writeRowFile(shortLine("101", "1") + "\n\n" + shortLine("102", "2") +
                                      "\n" + shortLine("103", "3"));
    // The three calls return 0, 999 and 1998 ms after importTime, so the first two lines show the
    // same second and the third the next one. The empty line in the file must not ask for the
    // time, or there would be four calls.
    const ScanImport import = importScanFile(
        path, [&calls] { return importTime.addMSecs(999 * calls++).toMSecsSinceEpoch(); });
    QCOMPARE(calls, 3);
    QCOMPARE(import.linesToAppend.size(), 3);
    QVERIFY(import.linesToAppend[0].endsWith(formatScanDateTime(importTime)));
    QVERIFY(import.linesToAppend[1].endsWith(formatScanDateTime(importTime)));
    QVERIFY(import.linesToAppend[2].endsWith(formatScanDateTime(importTime.addSecs(1))));
    // These are the 28 characters before the date and time plus 19 for the date and time.
    QCOMPARE(import.linesToAppend[2].size(), 47);
}

void ScanImportTest::readingInBlocksCutsNoLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<QStringList>("lines");
    const QString longLine(46, u'L');
    // 46 characters and the CR fill the first block of 47 bytes, and the LF opens the second.
    // Treating the LF as a new line end would put an empty line between the two expected ones. The
    // 46 characters also select the long layout.
    QTest::newRow("CR LF cut between CR and LF")
        << QByteArray(longLine.toLatin1() + "\r\nx") << 47 << QStringList{longLine, "x"};
    // Blocks of one byte cut every two-byte UTF-16 character in half, so the reader has to carry
    // the odd byte over to the next block.
    QTest::newRow("UTF-16LE CR LF cut inside the LF")
        << utf16File(longLine + "\r\nx", true) << 1 << QStringList{longLine, "x"};
}

// The long layout gives the file's lines as they are, so the lines show how the blocks were cut.
void ScanImportTest::readingInBlocksCutsNoLine()
{
    QFETCH(QByteArray, file);
    QFETCH(int, blockBytes);
    QFETCH(QStringList, lines);
    ScanFileImport import(writeRowFile(file), &QDateTime::currentMSecsSinceEpoch, blockBytes);
    QStringList read;
    // One call may give no complete line when a block ends inside one, so the loop is steered by
    // atEnd() and not by an empty result.
    while (!import.atEnd())
        read += import.nextLines();
    QCOMPARE(import.layout(), ScanFileImport::Layout::Long);
    QCOMPARE(read, lines);
}

void ScanImportTest::unreadableFileCannotBeOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = m_folder.filePath(QStringLiteral("missing.txt"));
    QTest::newRow("missing file") << missing
                                  << QStringLiteral("Cannot open file \"%1\". No such file or "
                                                    "directory")
                                         .arg(missing);
    QTest::newRow("a folder") << m_folder.path()
                              << QStringLiteral("Cannot open file \"%1\". file to open is a "
                                                "directory")
                                     .arg(m_folder.path());
}

void ScanImportTest::unreadableFileCannotBeOpened()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    try {
        importScanFile(path);
        // Reached only when nothing was thrown; without it such a run would pass.
        QFAIL("the import read it");
    } catch (const FileError& failure) {
        QCOMPARE(failure.message(), message);
    }
}

void ScanImportTest::fiveCharacterQuantity_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00000";
    QTest::newRow("largest that fits") << 99999 << "99999";
    QTest::newRow("too large") << 100000 << "<none>";
    QTest::newRow("minus and four digits") << -12 << "-0012";
    QTest::newRow("smallest that fits") << -9999 << "-9999";
    QTest::newRow("too small") << -10000 << "<none>";
}

void ScanImportTest::fiveCharacterQuantity()
{
    QFETCH(int, quantity);
    QFETCH(QString, text);
    // The leading colons select the free function; inside the class the plain name means the test
    // method itself.
    QCOMPARE(::fiveCharacterQuantity(quantity).value_or(QStringLiteral("<none>")), text);
}

QTEST_GUILESS_MAIN(ScanImportTest)
#include "test_scanimport.moc"
