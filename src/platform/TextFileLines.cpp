/*
 * Cuts a file's bytes into lines once, in the constructor, and afterwards only reads them. The
 * encoding and the mark's length are settled first, because splitLines steps by code unit and
 * starts behind the mark. Each line keeps byte offsets into m_bytes, and the with... methods use
 * them to splice encoded text into a copy. The object itself does not change, so an edit returns
 * new bytes, and a second edit on top of it needs a new TextFileLines made from them.
 */
#include "platform/TextFileLines.h"

#include "platform/Utf16.h"

#include "platform/Windows1252.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>

namespace {

struct ByteOrderMark
{
    TextEncoding encoding;
    QByteArrayView bytes;
};

// No mark here is the beginning of another, so the order of the search does not matter.
const std::array<ByteOrderMark, 3> byteOrderMarks = {{
    {TextEncoding::Utf8, "\xEF\xBB\xBF"},
    {TextEncoding::Utf16LE, "\xFF\xFE"},
    {TextEncoding::Utf16BE, "\xFE\xFF"},
}};

bool isLineEndUnit(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

// Unlike QString::fromUtf8(), keeps a U+FEFF at the start of a line: only the file's own byte
// order mark, taken off before the lines are cut, is no text.
QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace

TextFileLines::TextFileLines(const QByteArray& bytes, TextEncoding encodingWithoutBom,
                             Position position)
    : m_bytes(bytes), m_encoding(encodingWithoutBom)
{
    for (const ByteOrderMark& mark : byteOrderMarks) {
        if (position == Position::FileStart && m_bytes.startsWith(mark.bytes)) {
            m_encoding = mark.encoding;
            m_bomLength = mark.bytes.size();
            break;
        }
    }
    // Needs m_encoding and m_bomLength in their final state, since both the unit size and the
    // first offset come from them.
    splitLines();
}

void TextFileLines::splitLines()
{
    const qsizetype unit = unitSize();
    qsizetype lineBegin = m_bomLength;
    qsizetype offset = m_bomLength;
    while (offset + unit <= m_bytes.size()) {
        // Compares whole code units, not bytes: in UTF-16 a character such as U+010A contains the
        // byte 0x0A but ends no line.
        const char16_t current = unitAt(offset);
        offset += unit;
        if (!isLineEndUnit(current))
            continue;
        const qsizetype contentEnd = offset - unit;
        // CR LF counts as one line end. In UTF-8, "a\r\nb" gives a first line with begin 0,
        // contentEnd 1 and end 3, then a last line with 3, 4 and 4, which has no line end.
        if (current == u'\r' && offset + unit <= m_bytes.size() && unitAt(offset) == u'\n')
            offset += unit;
        m_lines.append({decode(lineBegin, contentEnd), lineBegin, contentEnd, offset});
        lineBegin = offset;
    }
    // In a UTF-16 file of an odd number of bytes the last byte is no character: it belongs to no
    // line, so that lines added at the end go before it and stay on whole code units.
    const qsizetype textEnd = m_bytes.size() - (m_bytes.size() - m_bomLength) % unit;
    // A 7-byte UTF-16 file with a 2-byte mark has its textEnd at 6. Text that finishes with a line
    // end leaves lineBegin at textEnd, so no empty last line is added.
    if (lineBegin < textEnd)
        m_lines.append({decode(lineBegin, textEnd), lineBegin, textEnd, textEnd});
}

qsizetype TextFileLines::unitSize() const
{
    const bool utf16 = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    return utf16 ? 2 : 1;
}

char16_t TextFileLines::unitAt(qsizetype offset) const
{
    // Without the cast, a byte such as 0xE9 could be a negative char and fill the high byte of the
    // unit with ones.
    const auto first = static_cast<unsigned char>(m_bytes[offset]);
    switch (m_encoding) {
    case TextEncoding::Utf16LE:
        return char16_t(first | static_cast<unsigned char>(m_bytes[offset + 1]) << 8);
    case TextEncoding::Utf16BE:
        return char16_t(first << 8 | static_cast<unsigned char>(m_bytes[offset + 1]));
    // In the single-byte encodings and UTF-8 one byte is enough to find line ends: no byte of a
    // longer UTF-8 sequence is below 0x80.
    default:
        return first;
    }
}

QString TextFileLines::decode(qsizetype begin, qsizetype end) const
{
    const QByteArrayView bytes = QByteArrayView(m_bytes).sliced(begin, end - begin);
    switch (m_encoding) {
    case TextEncoding::Windows1252:
        return fromWindows1252(bytes.toByteArray());
    case TextEncoding::Utf8:
        return decodeUtf8(bytes);
    case TextEncoding::Utf16LE:
        return decodeUtf16(bytes, true);
    case TextEncoding::Utf16BE:
        return decodeUtf16(bytes, false);
    }
    return {};
}

QByteArray TextFileLines::encode(const QString& text) const
{
    switch (m_encoding) {
    case TextEncoding::Windows1252:
        return toWindows1252(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf16LE:
        return encodeUtf16(text, true);
    case TextEncoding::Utf16BE:
        return encodeUtf16(text, false);
    }
    return {};
}

QByteArray TextFileLines::lineEnd() const
{
    // Copies the raw bytes of the first line end found, which are already in the file's encoding.
    // In a file of mixed styles the later ones have no say.
    for (const Line& line : m_lines) {
        if (line.hasLineEnd())
            return m_bytes.sliced(line.contentEnd, line.end - line.contentEnd);
    }
    return encode(QStringLiteral("\r\n"));
}

QByteArray TextFileLines::withLineReplaced(qsizetype index, const QString& text) const
{
    // `index` must be that of an existing line. The new text may be longer or shorter than the
    // old, as the bytes behind it move along.
    const Line& line = m_lines.at(index);
    QByteArray bytes = m_bytes;
    return bytes.replace(line.begin, line.contentEnd - line.begin, encode(text));
}

QByteArray TextFileLines::withLinesInserted(qsizetype index, const QStringList& newLines) const
{
    const QByteArray ending = lineEnd();
    QByteArray inserted;
    // For index -1 the lines go behind the byte order mark, which must stay the first thing in the
    // file.
    qsizetype position = m_bomLength;
    if (index >= 0) {
        const Line& line = m_lines.at(index);
        position = line.end;
        // Adding "b" after the only line of a Windows-1252 file "a" inserts "\r\nb\r\n" at offset
        // 1, which gives "a\r\nb\r\n".
        if (!line.hasLineEnd())
            inserted += ending;
    }
    for (const QString& newLine : newLines)
        inserted += encode(newLine) + ending;
    QByteArray bytes = m_bytes;
    return bytes.insert(position, inserted);
}

QByteArray TextFileLines::withLinesAppended(const QStringList& newLines) const
{
    // A file without lines gives index -1, so the new lines follow the mark, if there is one.
    return withLinesInserted(m_lines.size() - 1, newLines);
}

bool saveThroughTemporaryFile(const QString& path, const QByteArray& bytes)
{
    // The rename would replace a read-only file; refuse it as Windows does,
    // also for root, who may write any file: a file without any write
    // permission bit is read-only.
    const QFileInfo target(path);
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (target.exists() && (!target.isWritable() || !(target.permissions() & writeBits)))
        return false;
    QSaveFile file(path);
    // A failed open or a short write stops before commit(). QSaveFile then discards its temporary
    // file and the target keeps its old contents.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
