/*
 * Tests the conversion between QString and Windows-1252 bytes, and the append-only text file that
 * writes such bytes with CR LF line ends. The conversion tests run once per row of their _data
 * function. The file tests use one temporary folder shared by the whole class, each under its own
 * file name, and read the raw bytes back to compare them. Failures are provoked through the system
 * itself, with a missing folder, a full device or a file size limit, so that the reason in the
 * FileError message can be checked against the system's own error text.
 */
#include "FileSizeLimit.h"
#include "LocaleText.h"
#include "PlatformTestHelpers.h"
#include "platform/AnsiTextFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Restores the process's umask when it goes.
class UmaskGuard
{
public:
    // umask() sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so it must not outlive the block that needs it.
    explicit UmaskGuard(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_previous); }

private:
    mode_t m_previous = 0;
};

int openDescriptorCount()
{
    // The count can include entries that have nothing to do with the file under test, such as the
    // descriptor used for the listing, so only differences between two counts mean anything. Works
    // only where /proc is mounted.
    return QDir(QStringLiteral("/proc/self/fd")).count();
}

} // namespace

class AnsiTextFileTest : public QObject
{
    Q_OBJECT

private slots:
    // If this check fails, Qt Test skips the remaining tests, so none of them runs against a
    // folder that could not be created.
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void encodesToWindows1252_data();
    void encodesToWindows1252();
    void decodesFromWindows1252_data();
    void decodesFromWindows1252();
    void everyByteSurvivesRoundTrip();

    void writesExactBytesWithCrLf();
    void appendingKeepsEarlierContent();
    void newFileTakesPermissionsFromUmask_data();
    void newFileTakesPermissionsFromUmask();
    void openFailureNamesPathAndReason_data();
    void openFailureNamesPathAndReason();
    void fullDeviceFailsOnWrite();
    void writeStoppedPartWayReportsReason();
    void writingWhileClosedFails();
    void destructorClosesOpenFile();

private:
    QTemporaryDir m_folder;
};

void AnsiTextFileTest::encodesToWindows1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The expected value is wrapped in QByteArray because a bare literal would enter the row as a
    // QString and not match the column's type.
    QTest::newRow("ASCII kept") << "Bay A1 12" << QByteArray("Bay A1 12");
    QTest::newRow("e acute from Latin-1") << QString::fromUtf8("é") << QByteArray("\xE9");
    QTest::newRow("euro sign") << QString::fromUtf8("€") << QByteArray("\x80");
    QTest::newRow("curly quotes and dash")
        << QString::fromUtf8("\u2018x\u201D\u2013") << QByteArray("\x91x\x94\x96");
    QTest::newRow("Y with diaeresis at 0x9F") << QString::fromUtf8("\u0178") << QByteArray("\x9F");
    QTest::newRow("CJK character") << QString::fromUtf8("日") << QByteArray("?");
    QTest::newRow("character outside BMP is one question mark")
        << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    // Byte 0x80 belongs to the euro sign, so U+0080 cannot be written as 0x80 without coming back
    // as a different character. It becomes a question mark.
    QTest::newRow("C1 control without a glyph in the code page")
        << QString(QChar(0x0080)) << QByteArray("?");
    // Byte 0x8D has no character in the code page, so U+008D can take it without a clash and is
    // kept.
    QTest::newRow("undefined byte's control character round trips")
        << QString(QChar(0x008D)) << QByteArray("\x8D");
    QTest::newRow("Latin Extended-A letter outside the code page")
        << QString::fromUtf8("\u0141") << QByteArray("?");
}

void AnsiTextFileTest::encodesToWindows1252()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toWindows1252(text), bytes);
}

void AnsiTextFileTest::decodesFromWindows1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("euro sign") << QByteArray("\x80") << QString::fromUtf8("€");
    QTest::newRow("single low quote") << QByteArray("\x82") << QString::fromUtf8("\u201A");
    QTest::newRow("trade mark") << QByteArray("\x99") << QString::fromUtf8("\u2122");
    QTest::newRow("undefined 0x81 keeps its number") << QByteArray("\x81") << QString(QChar(0x81));
    QTest::newRow("undefined 0x9D keeps its number") << QByteArray("\x9D") << QString(QChar(0x9D));
    QTest::newRow("no-break space") << QByteArray("\xA0") << QString(QChar(0xA0));
    QTest::newRow("y with diaeresis at 0xFF") << QByteArray("\xFF") << QString::fromUtf8("ÿ");
    // The explicit length of 3 is needed on both sides; without it the text would end at the NUL
    // and the row would test only "a".
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void AnsiTextFileTest::decodesFromWindows1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromWindows1252(bytes), text);
}

void AnsiTextFileTest::everyByteSurvivesRoundTrip()
{
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte += static_cast<char>(value);
    // Each byte must become exactly one UTF-16 unit, and no two bytes the same one, or the way
    // back could not restore all 256. This includes the bytes the code page leaves undefined.
    const QString text = fromWindows1252(everyByte);
    QCOMPARE(text.size(), 256);
    QCOMPARE(toWindows1252(text), everyByte);
}

void AnsiTextFileTest::writesExactBytesWithCrLf()
{
    const QString path = m_folder.filePath(QStringLiteral("exact.log"));
    AnsiTextFile file(path);
    file.openForAppend();
    // Covers the three outcomes of encoding in one line: é becomes 0xE9, € becomes 0x80 and the
    // CJK character becomes a question mark.
    file.writeLine(QString::fromUtf8("Café 5€ 日"));
    file.write(QStringLiteral("no end"));
    // A null string writes just the line end, which here finishes the "no end" line begun by
    // write().
    file.writeLine(QString());
    file.close();
    QCOMPARE(readFileBytes(path), QByteArray("Caf\xE9 5\x80 ?\r\nno end\r\n"));
}

void AnsiTextFileTest::appendingKeepsEarlierContent()
{
    const QString path = m_folder.filePath(QStringLiteral("append.log"));
    // The existing content deliberately lacks a final line end: the appended " first" must
    // continue that line, with no line break put in between.
    writeFileBytes(path, "earlier line\r\nno line end");
    AnsiTextFile file(path);
    file.openForAppend();
    file.writeLine(QStringLiteral(" first"));
    file.close();
    // The same object is opened a second time, which must again go to the end of the file and not
    // cut off what the first round wrote.
    file.openForAppend();
    file.writeLine(QStringLiteral("second"));
    file.close();
    QCOMPARE(readFileBytes(path), QByteArray("earlier line\r\nno line end first\r\nsecond\r\n"));
}

void AnsiTextFileTest::newFileTakesPermissionsFromUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expectedMode");
    // The expected modes are 0666 with the mask's bits removed: 0666 without 022 leaves 0644, and
    // without 077 leaves 0600.
    QTest::newRow("usual umask 022") << 022 << 0644;
    QTest::newRow("group-writable umask 002") << 002 << 0664;
    QTest::newRow("private umask 077") << 077 << 0600;
}

void AnsiTextFileTest::newFileTakesPermissionsFromUmask()
{
    QFETCH(int, mask);
    QFETCH(int, expectedMode);
    // The mask is part of the name so that each row creates a new file. Permissions are set at
    // creation, and a file left by an earlier row would keep its old ones.
    const QString path = m_folder.filePath(QStringLiteral("mode-%1.log").arg(mask, 3, 8));
    {
        UmaskGuard umask(static_cast<mode_t>(mask));
        AnsiTextFile file(path);
        file.openForAppend();
        file.close();
    }
    // The word struct is required, because the function stat() has the same name and hides the
    // type.
    struct stat status
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(static_cast<int>(status.st_mode & 0777), expectedMode);
}

void AnsiTextFileTest::openFailureNamesPathAndReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder")
        << m_folder.filePath(QStringLiteral("no/such/folder/x.log")) << systemErrorText(ENOENT);
    // A folder exists but cannot be opened for writing, so the reason differs from that of a
    // missing one.
    QTest::newRow("path is a folder") << m_folder.path() << systemErrorText(EISDIR);
}

void AnsiTextFileTest::openFailureNamesPathAndReason()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    AnsiTextFile file(path);
    try {
        file.openForAppend();
        // Reached only if opening did not throw. The exception is caught by hand because its
        // message is compared as well as its type.
        QFAIL("no FileError");
    } catch (const FileError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
    QVERIFY(!file.isOpen());
}

void AnsiTextFileTest::fullDeviceFailsOnWrite()
{
    // /dev/full can be opened like any file but refuses each write with ENOSPC. The error must
    // come from writeLine() itself, not wait in a buffer until the file is closed.
    AnsiTextFile device(QStringLiteral("/dev/full"));
    device.openForAppend();
    try {
        device.writeLine(QStringLiteral("Bay report"));
        QFAIL("no FileError");
    } catch (const FileError& error) {
        QCOMPARE(error.message(), "Unable to write to \"/dev/full\". " + systemErrorText(ENOSPC));
    }
}

// The system takes the bytes up to the limit, then refuses the rest: the refusal is reported,
// not lost in a short write.
void AnsiTextFileTest::writeStoppedPartWayReportsReason()
{
    const QString path = m_folder.filePath(QStringLiteral("limited.log"));
    AnsiTextFile file(path);
    file.openForAppend();
    {
        FileSizeLimit limit(10);
        try {
            // The line is 20 characters plus CR LF, 22 bytes in all, against a limit of 10. The
            // first ten, "twenty cha", stay in the file although the call throws.
            file.writeLine(QStringLiteral("twenty characters..."));
            QFAIL("no FileError");
        } catch (const FileError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Unable to write to \"%1\". %2").arg(path, systemErrorText(EFBIG)));
        }
    }
    file.close();
    QCOMPARE(readFileBytes(path), QByteArray("twenty cha"));
}

void AnsiTextFileTest::writingWhileClosedFails()
{
    const QString path = m_folder.filePath(QStringLiteral("closed.log"));
    AnsiTextFile file(path);
    const QString expected = QStringLiteral("Unable to write to \"%1\". File not open").arg(path);
    // Covers a file that has never been opened; the part after close() checks that a used one
    // behaves the same and also compares the message.
    QVERIFY_THROWS_EXCEPTION(FileError, file.writeLine(QStringLiteral("before open")));
    file.openForAppend();
    file.close();
    file.close(); // closing a closed file does nothing
    try {
        file.write(QStringLiteral("after close"));
        QFAIL("no FileError");
    } catch (const FileError& error) {
        QCOMPARE(error.message(), expected);
    }
    // The file exists because opening created it, and it is empty because neither refused write
    // left anything behind.
    QCOMPARE(readFileBytes(path), QByteArray());
}

void AnsiTextFileTest::destructorClosesOpenFile()
{
    const QString path = m_folder.filePath(QStringLiteral("destroyed.log"));
    const int before = openDescriptorCount();
    {
        AnsiTextFile file(path);
        file.openForAppend();
        file.writeLine(QStringLiteral("kept"));
        // Shows that the count does notice the open file; otherwise the equal counts after the
        // block would prove nothing.
        QCOMPARE(openDescriptorCount(), before + 1);
    }
    QCOMPARE(openDescriptorCount(), before);
    QCOMPARE(readFileBytes(path), QByteArray("kept\r\n"));
}

QTEST_GUILESS_MAIN(AnsiTextFileTest)
#include "test_ansitextfile.moc"
