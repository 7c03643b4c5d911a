/*
 * Turns the lines of a .reg file into key blocks whose values hold raw registry bytes.
 * parseRegistryText() walks the lines once and lends its index by reference to readValueLine() and
 * on to joinContinuationLines(), so a value spanning several lines moves the walk past them. The
 * helpers return nothing for malformed input, and that value is then left out without an error.
 * Blocks stay in file order, a key written twice gives two blocks, and removals are kept as
 * flagged values for the caller to apply.
 */
#include "platform/RegistryText.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <optional>

namespace {

bool isBlank(QChar character)
{
    return character == u' ' || character == u'\t';
}

QString withoutBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text.toString();
}

// 1 to maxDigits hexadecimal digits and nothing else (no sign, prefix or blanks).
std::optional<uint> hexNumber(const QString& digits, qsizetype maxDigits)
{
    const auto isHexDigit = [](QChar character) {
        const char16_t code = character.unicode();
        return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') ||
               (code >= u'A' && code <= u'F');
    };
    const bool wellFormed = !digits.isEmpty() && digits.size() <= maxDigits &&
                            std::all_of(digits.begin(), digits.end(), isHexDigit);
    if (!wellFormed)
        return std::nullopt;
    // Callers allow at most 8 digits, so the number fits in 32 bits and the conversion cannot
    // fail.
    return digits.toUInt(nullptr, 16);
}

QByteArray utf16LittleEndianWithNul(const QString& text)
{
    return encodeUtf16(text + QChar(u'\0'), true);
}

// A double-quoted text starting at `position`; on success `position` moves past its closing quote.
// Only \" and \\ are escapes; any other backslash stays as written.
std::optional<QString> readQuoted(const QString& line, qsizetype& position)
{
    if (position >= line.size() || line.at(position) != u'"')
        return std::nullopt;
    QString text;
    for (qsizetype index = position + 1; index < line.size(); ++index) {
        const QChar character = line.at(index);
        if (character == u'"') {
            position = index + 1;
            return text;
        }
        // Both "C:\\dir" and "C:\dir" read as C:\dir, because a backslash before 'd' is no escape.
        // A backslash before the last quote escapes it and leaves the text unclosed.
        const bool escape = character == u'\\' && index + 1 < line.size() &&
                            (line.at(index + 1) == u'"' || line.at(index + 1) == u'\\');
        if (escape)
            ++index;
        text += line.at(index);
    }
    // No closing quote was found; `position` is unchanged.
    return std::nullopt;
}

std::optional<QByteArray> readHexBytes(const QString& list)
{
    QByteArray bytes;
    for (const QString& item : list.split(u',')) {
        const QString digits = withoutBlanks(item);
        // Empty items are passed over, so a trailing comma does no harm and "hex:" alone gives a
        // value with no bytes.
        if (digits.isEmpty())
            continue;
        const std::optional<uint> value = hexNumber(digits, 2);
        if (!value)
            return std::nullopt;
        bytes += static_cast<char>(*value);
    }
    return bytes;
}

std::optional<RegistryValue> readDword(const QString& digits)
{
    const std::optional<uint> number = hexNumber(digits, 8);
    if (!number)
        return std::nullopt;
    RegistryValue value{{}, RegistryDword, {}};
    // Lowest byte first, as the registry stores it: 0000000a becomes 0a 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        value.data += static_cast<char>((*number >> shift) & 0xFF);
    return value;
}

// "hex:..." or "hex(N):..." with its continuation lines already joined.
std::optional<RegistryValue> readHex(const QString& data)
{
    const qsizetype colon = data.indexOf(u':');
    // isHexData() has made sure of the colon. "hex(2):" leaves "(2)", read as type 2, and "hex:"
    // leaves nothing, which means binary. Any other text between "hex" and the colon rejects the
    // value.
    const QString typeText = data.first(colon).mid(3);
    quint32 type = RegistryBinary;
    if (!typeText.isEmpty()) {
        const bool bracketed = typeText.startsWith(u'(') && typeText.endsWith(u')');
        const std::optional<uint> number =
            bracketed ? hexNumber(typeText.mid(1, typeText.size() - 2), 8) : std::nullopt;
        if (!number)
            return std::nullopt;
        type = *number;
    }
    const std::optional<QByteArray> bytes = readHexBytes(data.mid(colon + 1));
    if (!bytes)
        return std::nullopt;
    return RegistryValue{{}, type, *bytes};
}

bool isHexData(const QString& data)
{
    return data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive) && data.contains(u':');
}

// A hexadecimal list ending in '\' goes on on the next line, but never into a key line: a stray
// backslash at the end of a value must not swallow the key that follows.
QString joinContinuationLines(QString data, const QStringList& lines, qsizetype& index)
{
    // Each round drops the backslash and adds the next line, so "hex:01,\" and "  02" give
    // "hex:01,02". If the loop stops at a key line or the end of the file, the backslash stays and
    // readHexBytes() rejects the value.
    while (data.endsWith(u'\\') && index + 1 < lines.size() &&
           !withoutBlanks(lines.at(index + 1)).startsWith(u'[')) {
        data.chop(1);
        data += withoutBlanks(lines.at(++index));
    }
    return data;
}

std::optional<RegistryValue> readData(const QString& data, const QStringList& lines,
                                      qsizetype& index)
{
    if (data == QStringLiteral("-"))
        return RegistryValue{{}, RegistryNone, {}, true};
    // Text after the closing quote is ignored.
    if (data.startsWith(u'"')) {
        qsizetype position = 0;
        const std::optional<QString> text = readQuoted(data, position);
        if (!text)
            return std::nullopt;
        return RegistryValue{{}, RegistryString, utf16LittleEndianWithNul(*text)};
    }
    if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive))
        return readDword(data.mid(6));
    if (isHexData(data))
        return readHex(joinContinuationLines(data, lines, index));
    return std::nullopt;
}

// `index` moves to the last line the value takes.
std::optional<RegistryValue> readValueLine(const QStringList& lines, qsizetype& index)
{
    const QString line = withoutBlanks(lines.at(index));
    // Starts just past an '@', whose name stays empty; for a quoted name it restarts at 0 and
    // readQuoted() moves it past the closing quote.
    qsizetype position = 1;
    QString name;
    if (!line.startsWith(u'@')) {
        position = 0;
        const std::optional<QString> quotedName = readQuoted(line, position);
        if (!quotedName)
            return std::nullopt;
        name = *quotedName;
    }
    const QString rest = withoutBlanks(QStringView(line).sliced(position));
    if (!rest.startsWith(u'='))
        return std::nullopt;
    // `index` may move on even when the data is rejected, so the continuation lines of a bad value
    // are not read as lines of their own.
    std::optional<RegistryValue> value = readData(withoutBlanks(rest.sliced(1)), lines, index);
    if (value)
        value->name = name;
    return value;
}

std::optional<QString> keyPathOf(const QString& line)
{
    // The last bracket closes the path, so a key name may itself contain ']': "[Root\a]b]" gives
    // "Root\a]b".
    const qsizetype closing = line.lastIndexOf(u']');
    if (!line.startsWith(u'[') || line.startsWith(QStringLiteral("[-")) || closing < 0)
        return std::nullopt;
    return line.sliced(1, closing - 1);
}

} // namespace

QList<RegistryKeyBlock> parseRegistryText(const QStringList& lines)
{
    QList<RegistryKeyBlock> blocks;
    bool insideKey = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = withoutBlanks(lines.at(index));
        if (line.startsWith(u'[')) {
            const std::optional<QString> path = keyPathOf(line);
            // A removal or malformed key line switches this off, so the values below it are not
            // added to the block before it.
            insideKey = path.has_value();
            if (path)
                blocks.append({*path, {}});
            continue;
        }
        // Comments, blank lines and the file's header line end here, as do values before the first
        // key.
        if (!insideKey || !(line.startsWith(u'"') || line.startsWith(u'@')))
            continue;
        if (std::optional<RegistryValue> value = readValueLine(lines, index))
            blocks.last().values.append(*value);
    }
    return blocks;
}
