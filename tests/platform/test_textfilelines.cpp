/*
 * Checks that TextFileLines splits a file's bytes into decoded lines and can change some of them
 * without touching the rest. Each test builds it from raw bytes and the encoding to assume when
 * there is no byte order mark. Reading is checked through encoding() and lines(), changing through
 * withLineReplaced() and withLinesInserted(), which return the bytes of the whole new file.
 * Comparing bytes, not text, is what shows that line ends, byte order marks and stray bytes
 * survive.
 */
#include "TestFiles.h"
#include "platform/TextFileLines.h"

#include <QTest>

// Lets the enum be a column type in the data tables. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Gives the texts without their line ends, which is why rows with different line ends can expect
// the same list.
QStringList textsOf(const TextFileLines& file)
{
    QStringList texts;
    for (const TextFileLines::Line& line : file.lines())
        texts.append(line.text);
    return texts;
}

} // namespace

class TextFileLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsAndDecodesLines_data();
    void splitsAndDecodesLines();
    void replacingKeepsEverythingElse_data();
    void replacingKeepsEverythingElse();
    void insertingKeepsEverythingElse_data();
    void insertingKeepsEverythingElse();
};

// "withoutBom" is the encoding passed in and "encoding" the one that must result; they differ
// where a byte order mark overrules the first.
void TextFileLinesTest::splitsAndDecodesLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("withoutBom");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QStringList>("lines");
    const auto ansi = TextEncoding::Windows1252;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << ansi << ansi << QStringList{"a", "b"};
    QTest::newRow("LF") << QByteArray("a\nb\n") << ansi << ansi << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb") << ansi << ansi << QStringList{"a", "b"};
    QTest::newRow("last line without line end")
        << QByteArray("a\r\nb") << ansi << ansi << QStringList{"a", "b"};
    // Read as CR LF, LF and CR: three line ends, so three blank lines. LF followed by CR is not a
    // pair.
    QTest::newRow("blank lines kept")
        << QByteArray("\r\n\n\r") << ansi << ansi << QStringList{"", "", ""};
    QTest::newRow("empty file has no lines") << QByteArray() << ansi << ansi << QStringList{};
    // In Windows-1252 the byte E9 is é and 80 is the euro sign, which Latin-1 would not give.
    QTest::newRow("Windows-1252 without BOM")
        << QByteArray("caf\xE9 \x80") << ansi << ansi << QStringList{QString::fromUtf8("café €")};
    QTest::newRow("UTF-8 expected without BOM")
        << QByteArray("caf\xC3\xA9") << TextEncoding::Utf8 << TextEncoding::Utf8
        << QStringList{QString::fromUtf8("café")};
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF\xC3\xA9\r\nx") << ansi
                               << TextEncoding::Utf8 << QStringList{QString::fromUtf8("é"), "x"};
    // EF BB BF is a byte order mark only at the very start of the file. After the CR the same
    // bytes are a character of the second line and must be kept.
    QTest::newRow("U+FEFF starting a later UTF-8 line is text")
        << QByteArray("\xEF\xBB\xBF\r\xEF\xBB\xBFx") << ansi << TextEncoding::Utf8
        << QStringList{"", QChar(0xFEFF) + QStringLiteral("x")};
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE") +
                                         utf16le(QString::fromUtf8("[é]\r\n\u010Ax=1\r\n"))
                                  << ansi << TextEncoding::Utf16LE
                                  << QStringList{QString::fromUtf8("[é]"),
                                                 QString::fromUtf8("\u010Ax=1")};
    QTest::newRow("UTF-16BE BOM") << QByteArray("\xFE\xFF") + utf16be(QStringLiteral("a\nb"))
                                  << ansi << TextEncoding::Utf16BE << QStringList{"a", "b"};
}

// U+010A in UTF-16LE is the bytes 0A 01: a 0x0A byte that is no line end.
void TextFileLinesTest::splitsAndDecodesLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, withoutBom);
    QFETCH(TextEncoding, encoding);
    QFETCH(QStringList, lines);
    const TextFileLines file(bytes, withoutBom);
    QCOMPARE(file.encoding(), encoding);
    QCOMPARE(textsOf(file), lines);
}

// Indexes count from 0. The new text is given without a line end, because the replaced line keeps
// its own.
void TextFileLinesTest::replacingKeepsEverythingElse_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("middle line, CR LF kept")
        << QByteArray("a\r\nold\r\nc\r\n") << 1 << "new" << QByteArray("a\r\nnew\r\nc\r\n");
    QTest::newRow("LF line among CR LF lines keeps its LF")
        << QByteArray("a\r\nold\nc\r\n") << 1 << "new" << QByteArray("a\r\nnew\nc\r\n");
    // Adding a line end here would change more than the line asked for.
    QTest::newRow("last line without line end stays without")
        << QByteArray("a\nold") << 1 << "longer" << QByteArray("a\nlonger");
    // The new text is written in the file's encoding: é and the euro sign take one byte each here,
    // while é takes two in the UTF-8 row below.
    QTest::newRow("written in Windows-1252")
        << QByteArray("x\n") << 0 << QString::fromUtf8("é€") << QByteArray("\xE9\x80\n");
    QTest::newRow("written in UTF-8 after BOM")
        << QByteArray("\xEF\xBB\xBFx\n") << 0 << QString::fromUtf8("é")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9\n");
    QTest::newRow("written in UTF-16LE after BOM")
        << QByteArray("\xFF\xFE") + utf16le("x\r\n") << 0 << QString::fromUtf8("é")
        << QByteArray("\xFF\xFE") + utf16le(QString::fromUtf8("é\r\n"));
}

void TextFileLinesTest::replacingKeepsEverythingElse()
{
    QFETCH(QByteArray, before);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);
    QCOMPARE(TextFileLines(before, TextEncoding::Windows1252).withLineReplaced(index, text), after);
}

// Two lines, N1 and N2, go in after the line with the given index; -1 puts them before the first
// line.
void TextFileLinesTest::insertingKeepsEverythingElse_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("after first line, CR LF file")
        << QByteArray("a\r\nb\r\n") << 0 << QByteArray("a\r\nN1\r\nN2\r\nb\r\n");
    QTest::newRow("after first line, LF file")
        << QByteArray("a\nb\n") << 0 << QByteArray("a\nN1\nN2\nb\n");
    // The file mixes both styles. The first line ends in LF, so the new lines do too, although
    // they follow a line ending in CR LF.
    QTest::newRow("style of the first line end, not the last")
        << QByteArray("a\nb\r\n") << 1 << QByteArray("a\nb\r\nN1\nN2\n");
    // The old last line gets a line end first, or N1 would be joined to it as "bN1".
    QTest::newRow("after last line without line end")
        << QByteArray("a\nb") << 1 << QByteArray("a\nb\nN1\nN2\n");
    // There is no line end to copy, so CR LF is used, as for an empty file.
    QTest::newRow("single line without line end gets CR LF")
        << QByteArray("a") << 0 << QByteArray("a\r\nN1\r\nN2\r\n");
    QTest::newRow("before first line") << QByteArray("a\n") << -1 << QByteArray("N1\nN2\na\n");
    QTest::newRow("empty file gets CR LF") << QByteArray() << -1 << QByteArray("N1\r\nN2\r\n");
    // The literal is split because "a" is also a hex digit: written together, \xBFa would be read
    // as one escape.
    QTest::newRow("before first line keeps BOM first")
        << QByteArray("\xEF\xBB\xBF"
                      "a\n")
        << -1 << QByteArray("\xEF\xBB\xBFN1\nN2\na\n");
    QTest::newRow("UTF-16LE line ends") << QByteArray("\xFF\xFE") + utf16le("a\r\n") << 0
                                        << QByteArray("\xFF\xFE") + utf16le("a\r\nN1\r\nN2\r\n");
    // The bytes are FF FE, 61 00 for "a" and a lone 00. The new lines go in before that last byte,
    // which stays at the end, so every character still starts on an even offset.
    QTest::newRow("UTF-16LE with an odd last byte: lines go before it, on whole characters")
        << QByteArray("\xFF\xFE") + utf16le("a") + '\x00' << 0
        << QByteArray("\xFF\xFE") + utf16le("a\r\nN1\r\nN2\r\n") + '\x00';
}

void TextFileLinesTest::insertingKeepsEverythingElse()
{
    QFETCH(QByteArray, before);
    QFETCH(int, index);
    QFETCH(QByteArray, after);
    // Windows-1252 applies only to rows without a byte order mark; the others take their encoding
    // from the mark.
    const TextFileLines file(before, TextEncoding::Windows1252);
    QCOMPARE(file.withLinesInserted(index, {"N1", "N2"}), after);
}

QTEST_GUILESS_MAIN(TextFileLinesTest)
#include "test_textfilelines.moc"
