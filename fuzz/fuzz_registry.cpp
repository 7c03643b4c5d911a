// The registry hives kept as .reg text. Two kinds of input:
// - any bytes as user.reg: reading never fails but for a value of a wrong type, with the
//   operator's message; creating a key only adds its line to the file, and the key is then found;
// - a registry made up from the input and written out as an export would write it (UTF-8 or
//   UTF-16LE, any line ends, escapes, hexadecimal lists continued over lines, comments, removal
//   keys and removed values, names in either case): every key and value reads back as written.

#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QFile>
#include <QHash>
#include <array>

namespace {

const QString keyAlphabet = QStringLiteral("aAb ]=\"@-;\u00E9");
const QString nameAlphabet = QStringLiteral("aAb \"\\=@[];\u00E9");
const QString textAlphabet = QStringLiteral("aA \"\\=@[;\t\u00E9\u20AC\u4E2D");
const QString root = QStringLiteral("HKEY_CURRENT_USER");

QString userFile()
{
    static const bool prefixSet = qputenv("POS_PREFIX", fuzz::privateFolder().toLocal8Bit());
    Q_UNUSED(prefixSet);
    return fuzz::privateFolder() + QStringLiteral("/user.reg");
}

void writeFile(const QByteArray& bytes)
{
    QFile file(userFile());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size(),
               file.errorString());
}

QByteArray readFile()
{
    QFile file(userFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (const QChar character : text) {
        bytes += char(character.unicode() & 0xFF);
        bytes += char(character.unicode() >> 8);
    }
    return bytes;
}

// Text stored as UTF-16LE bytes, up to the first NUL; an odd last byte is no character.
QString textUpToNul(const QByteArray& bytes)
{
    QString text;
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = char16_t(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

// What readString must give for a value: its text, or nothing but a RegistryError.
void checkReadString(const RegistryKeyCursor& cursor, const QString& name,
                     const std::optional<QString>& expected, const QString& context)
{
    try {
        const QString text = cursor.readString(name);
        FUZZ_CHECK(expected.has_value() && text == *expected,
                   context + QStringLiteral(" value ") + fuzz::shown(name) +
                       QStringLiteral(" read ") + fuzz::shown(text) + QStringLiteral(", not ") +
                       (expected ? fuzz::shown(*expected) : QStringLiteral("an error")));
    } catch (const RegistryError& error) {
        FUZZ_CHECK(!expected.has_value(), context + QStringLiteral(" value ") + fuzz::shown(name) +
                                              QStringLiteral(" refused"));
        FUZZ_CHECK(error.message() == QStringLiteral("Invalid data type for '%1'").arg(name),
                   fuzz::shown(error.message()));
    }
}

// Making a key adds its line to the file and changes nothing else, and a new reader finds it.
void checkCreateKey(const QString& below, const QString& newName, const QString& context)
{
    const QByteArray before = readFile();
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    const QString path = below + u'\\' + newName;
    FUZZ_CHECK(cursor.openKey(path, true),
               context + QStringLiteral(" create ") + fuzz::shown(path));
    // Every byte of the old file is still there, in order, around the one place of the insertion
    // (the end, or before the odd last byte of a UTF-16 file).
    const QByteArray after = readFile();
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    FUZZ_CHECK(after.size() > before.size() && after.endsWith(before.sliced(same)),
               context + QStringLiteral(" became ") + fuzz::shown(after));
    RegistryKeyCursor reader(RegistryRoot::CurrentUser);
    FUZZ_CHECK(reader.openKey(path, false), context + QStringLiteral(" lost ") + fuzz::shown(path) +
                                                QStringLiteral(" in ") + fuzz::shown(after));
}

void fuzzAnyFile(FuzzedDataProvider& data)
{
    const QString keyPath = fuzz::consumeTextFrom(data, keyAlphabet + u'\\', 12);
    const QString newName = fuzz::consumeTextFrom(data, keyAlphabet, 4) + u'n';
    const std::string rest = data.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    writeFile(bytes);
    const QString context = fuzz::shown(bytes);

    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    const QString before = cursor.currentPath();
    if (!cursor.openKey(keyPath, false))
        FUZZ_CHECK(cursor.currentPath() == before, context);
    for (const QString& name : cursor.valueNames()) {
        FUZZ_CHECK(cursor.valueExists(name), context + u' ' + fuzz::shown(name));
        try {
            FUZZ_CHECK(!cursor.readString(name).contains(QChar(u'\0')), context);
        } catch (const RegistryError& error) {
            FUZZ_CHECK(error.message() == QStringLiteral("Invalid data type for '%1'").arg(name),
                       fuzz::shown(error.message()));
        }
    }
    checkCreateKey(cursor.currentPath().mid(root.size()), newName, context);
}

// One value line of the made-up registry.
struct ValueLine
{
    QString name;
    quint32 type = 0;
    QByteArray data;
    std::optional<QString> text; // set for "Name"="text" lines
    bool removed = false;
};

struct KeyLines
{
    QString path;         // below the root
    bool removal = false; // a "[-key]" line: it and its values are skipped
    QList<ValueLine> values;
};

QString escaped(QString text)
{
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
}

QString valueLineText(const ValueLine& value, FuzzedDataProvider& data)
{
    QString line = value.name.isEmpty() && data.ConsumeBool()
                       ? QStringLiteral("@=")
                       : u'"' + escaped(value.name) + QStringLiteral("\"=");
    if (value.removed)
        return line + u'-';
    if (value.text)
        return line + u'"' + escaped(*value.text) + u'"';
    if (value.type == RegistryDword && value.data.size() == 4) {
        quint32 number = 0;
        for (int index = 3; index >= 0; --index)
            number = number << 8 | uchar(value.data[index]);
        const QString digits = QStringLiteral("%1").arg(number, 8, 16, QChar(u'0'));
        return line + QStringLiteral("dword:") + (data.ConsumeBool() ? digits : digits.toUpper());
    }
    line += value.type == RegistryBinary && data.ConsumeBool()
                ? QStringLiteral("hex:")
                : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    for (qsizetype index = 0; index < value.data.size(); ++index) {
        line += QStringLiteral("%1").arg(uchar(value.data[index]), 2, 16, QChar(u'0'));
        if (index + 1 < value.data.size()) {
            line += u',';
            if (data.ConsumeIntegralInRange(0, 4) == 0) // an export wraps long lists
                line += QStringLiteral("\\\n  ");
        }
    }
    return line;
}

ValueLine consumeValue(FuzzedDataProvider& data)
{
    ValueLine value;
    value.name = fuzz::consumeTextFrom(data, nameAlphabet, 5);
    static constexpr std::array<quint32, 6> hexTypes{0, 1, 2, 3, 7, 11};
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
        value.removed = true;
        break;
    case 1: {
        value.type = RegistryDword;
        const quint32 number = data.ConsumeIntegral<quint32>();
        for (int shift = 0; shift < 32; shift += 8)
            value.data += char((number >> shift) & 0xFF);
        break;
    }
    case 2: {
        value.type =
            data.ConsumeBool() ? data.PickValueInArray(hexTypes) : data.ConsumeIntegral<quint32>();
        const std::string bytes = data.ConsumeRandomLengthString(10);
        value.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
        break;
    }
    default: {
        value.type = RegistryString;
        QString text = fuzz::consumeTextFrom(data, textAlphabet, 8);
        if (data.ConsumeIntegralInRange(0, 5) == 0)
            text.insert(data.ConsumeIntegralInRange<qsizetype>(0, text.size()), QChar(u'\0'));
        value.text = text;
        value.data = utf16le(text + QChar(u'\0'));
    }
    }
    return value;
}

QString consumeKeyPath(FuzzedDataProvider& data)
{
    QStringList names;
    const int depth = data.ConsumeIntegralInRange(1, 3);
    for (int level = 0; level < depth; ++level)
        names << fuzz::consumeTextFrom(data, keyAlphabet, 4) + u'k';
    return names.join(u'\\');
}

QByteArray encoded(const QString& text, int encoding)
{
    switch (encoding) {
    case 0:
        return text.toUtf8();
    case 1:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    default:
        return QByteArray("\xFF\xFE") + utf16le(text);
    }
}

using ExpectedValues = QHash<QString, QList<ValueLine>>;

// A new reader finds every key, the levels above it, and exactly the values `expected` gives it.
void checkKeys(const QList<KeyLines>& keys, const ExpectedValues& expected, const QString& context)
{
    RegistryKeyCursor cursor(RegistryRoot::CurrentUser);
    for (const KeyLines& key : keys) {
        if (!expected.contains(key.path.toCaseFolded()))
            continue;
        const QStringList levels = key.path.split(u'\\');
        for (qsizetype depth = 1; depth <= levels.size(); ++depth) {
            const QString path = u'\\' + levels.first(depth).join(u'\\');
            FUZZ_CHECK(cursor.openKey(path, false), context + QStringLiteral(" no key ") + path);
        }
        const QList<ValueLine>& values = expected.value(key.path.toCaseFolded());
        QStringList expectedNames;
        for (const ValueLine& value : values) {
            expectedNames << value.name.toCaseFolded();
            std::optional<QString> expectedText;
            if (value.data.isEmpty())
                expectedText = QString();
            else if (value.type == RegistryString || value.type == RegistryExpandString)
                expectedText = value.text ? value.text->left(value.text->indexOf(QChar(u'\0')))
                                          : textUpToNul(value.data);
            checkReadString(cursor, value.name.toUpper(), expectedText, context);
        }
        // Values removed, skipped, or written under other keys are not here.
        for (const KeyLines& other : keys) {
            for (const ValueLine& value : other.values) {
                if (!expectedNames.contains(value.name.toCaseFolded()))
                    FUZZ_CHECK(!cursor.valueExists(value.name),
                               context + QStringLiteral(" holds ") + fuzz::shown(value.name));
            }
        }
        QStringList names = cursor.valueNames();
        for (QString& name : names)
            name = name.toCaseFolded();
        names.sort();
        expectedNames.sort();
        FUZZ_CHECK(names == expectedNames, context + QStringLiteral(" has ") + names.join(u'|'));
    }
}

void fuzzWrittenRegistry(FuzzedDataProvider& data)
{
    QList<KeyLines> keys(data.ConsumeIntegralInRange(1, 4));
    for (KeyLines& key : keys) {
        // A key named again below in other letter case is the same key.
        key.path = &key != &keys.first() && data.ConsumeIntegralInRange(0, 3) == 0
                       ? keys.first().path.toUpper()
                       : consumeKeyPath(data);
        key.removal = data.ConsumeIntegralInRange(0, 5) == 0;
        key.values.resize(data.ConsumeIntegralInRange(0, 4));
        for (ValueLine& value : key.values)
            value = consumeValue(data);
    }

    static constexpr std::array<const char*, 3> lineEnds{"\r\n", "\n", "\r"};
    const QString lineEnd = QString::fromLatin1(data.PickValueInArray(lineEnds));
    const int encoding = data.ConsumeIntegralInRange(0, 2);
    QStringList lines{QStringLiteral("Windows Registry Editor Version 5.00"), QString()};
    for (const KeyLines& key : keys) {
        if (data.ConsumeBool())
            lines << QStringLiteral("; ") + fuzz::consumeTextFrom(data, textAlphabet, 6);
        const QString rootName = data.ConsumeBool() ? root : root.toLower();
        const QString removal = key.removal ? QStringLiteral("-") : QString();
        lines << QStringLiteral("[%1%2\\%3]").arg(removal, rootName, key.path);
        for (const ValueLine& value : key.values)
            lines << valueLineText(value, data);
        lines << QString();
    }
    QString text = lines.join(u'\n');
    if (data.ConsumeBool())
        text += u'\n';
    text.replace(u'\n', lineEnd);
    writeFile(encoded(text, encoding));
    const QString context = fuzz::shown(text);

    // What each key holds once every line is applied in file order: a later line for a name
    // replaces the value, a removal takes it away.
    ExpectedValues expected;
    for (const KeyLines& key : keys) {
        if (key.removal)
            continue;
        QList<ValueLine>& values = expected[key.path.toCaseFolded()];
        for (const ValueLine& value : key.values) {
            values.removeIf([&](const ValueLine& held) {
                return held.name.toCaseFolded() == value.name.toCaseFolded();
            });
            if (!value.removed)
                values.append(value);
        }
    }

    checkKeys(keys, expected, context);
    FUZZ_CHECK(!RegistryKeyCursor(RegistryRoot::CurrentUser).openKey(QStringLiteral("\\zz"), false),
               context);
    checkCreateKey(u'\\' + keys.first().path, QStringLiteral("zz new"), context);
    // The new key changed no value of the others.
    checkKeys(keys, expected, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool())
        fuzzAnyFile(data);
    else
        fuzzWrittenRegistry(data);
    return 0;
}
