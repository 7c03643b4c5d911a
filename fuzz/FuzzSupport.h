#pragma once

// Helpers shared by the fuzz targets: a check that stops the run with a message, turning the
// fuzzer's bytes into text, and a private folder for targets that need files.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringView>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* condition,
                              const QString& detail)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n  %s\n", file, line, condition,
                 qUtf8Printable(detail));
    std::abort();
}

// Quotes text for a failure message with every character outside printable ASCII as \uXXXX, so
// that blanks, control characters and look-alikes can be told apart.
inline QString shown(QStringView text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code >= 0x20 && code < 0x7F && code != u'"' && code != u'\\')
            quoted += character;
        else
            quoted += QStringLiteral("\\u%1").arg(unsigned(code), 4, 16, QChar(u'0'));
    }
    return quoted + u'"';
}

inline QString shown(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Text from bytes: each byte is the Latin-1 character of the same number, except that 0xFF takes
// the next two bytes as one UTF-16 code unit (high byte first). Plain seed files stay readable
// while every character, digits of other scripts and lone surrogates included, can be reached.
inline QString textFromBytes(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const auto byte = static_cast<unsigned char>(bytes[index]);
        if (byte == 0xFF && index + 2 < bytes.size()) {
            const auto high = static_cast<unsigned char>(bytes[index + 1]);
            const auto low = static_cast<unsigned char>(bytes[index + 2]);
            text += QChar(char16_t(high << 8 | low));
            index += 2;
        } else {
            text += QChar(char16_t(byte));
        }
    }
    return text;
}

inline QString consumeText(FuzzedDataProvider& data, std::size_t maxBytes)
{
    const std::string bytes = data.ConsumeRandomLengthString(maxBytes);
    return textFromBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

inline QString remainingText(FuzzedDataProvider& data)
{
    const std::string bytes = data.ConsumeRemainingBytesAsString();
    return textFromBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// Text made only of the characters in `alphabet`, one character per byte of input: for names and
// values where a few characters (blanks, quotes, '=', ']') decide everything. A byte whose
// Latin-1 character is in the alphabet stands for itself, so seeds stay readable; any other byte
// picks a character by its number.
inline QString consumeTextFrom(FuzzedDataProvider& data, QStringView alphabet,
                               std::size_t maxLength)
{
    const std::string picks = data.ConsumeRandomLengthString(maxLength);
    QString text;
    for (const char pick : picks) {
        const QChar itself(char16_t(static_cast<unsigned char>(pick)));
        text += alphabet.contains(itself)
                    ? itself
                    : alphabet.at(static_cast<unsigned char>(pick) % alphabet.size());
    }
    return text;
}

// A folder of its own for this fuzzing process, made at first use and removed when the run ends
// normally (a crashed run leaves it behind for a look at the files).
inline const QString& privateFolder()
{
    static const QString* const folder = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/stocktake-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail(__FILE__, __LINE__, "mkdtemp", QStringLiteral("cannot make a temporary folder"));
        // Never deleted, so that it outlives the exit handler that removes the folder.
        const QString* path = new QString(QString::fromLocal8Bit(pattern));
        std::atexit([] { QDir(privateFolder()).removeRecursively(); });
        return path;
    }();
    return *folder;
}

} // namespace fuzz

// Stops the run when a property does not hold; libFuzzer keeps the input that did it.
#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                \
    } while (false)
