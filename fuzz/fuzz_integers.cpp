// Whole-number conversion of settings values and scan quantities: toInt32, toInt64 and their
// try-forms against the plain reference model, on any text.

#include "FuzzSupport.h"
#include "ReferenceIntegers.h"
#include "platform/Errors.h"
#include "platform/Integers.h"

namespace {

// The throwing form gives the same value, or fails with the operator's message.
template <typename Convert, typename Value>
void checkThrowingForm(Convert convert, const QString& text, const std::optional<Value>& expected)
{
    try {
        const Value value = convert(text);
        FUZZ_CHECK(expected && value == *expected,
                   fuzz::shown(text) + QStringLiteral(" gave %1").arg(value));
    } catch (const ConversionError& error) {
        FUZZ_CHECK(!expected,
                   fuzz::shown(text) +
                       QStringLiteral(" refused, model says %1").arg(expected.value_or(0)));
        const QString message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        FUZZ_CHECK(error.message() == message, fuzz::shown(error.message()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QString text = fuzz::textFromBytes(QByteArrayView(bytes, qsizetype(size)));

    const std::optional<qint32> expected32 = fuzz::referenceInt32(text);
    const std::optional<qint64> expected64 = fuzz::referenceInt64(text);
    const std::optional<qint32> got32 = tryToInt32(text);
    const std::optional<qint64> got64 = tryToInt64(text);
    FUZZ_CHECK(got32 == expected32,
               fuzz::shown(text) + QStringLiteral(": 32-bit %1/%2, model %3/%4")
                                       .arg(got32.has_value())
                                       .arg(got32.value_or(0))
                                       .arg(expected32.has_value())
                                       .arg(expected32.value_or(0)));
    FUZZ_CHECK(got64 == expected64,
               fuzz::shown(text) + QStringLiteral(": 64-bit %1/%2, model %3/%4")
                                       .arg(got64.has_value())
                                       .arg(got64.value_or(0))
                                       .arg(expected64.has_value())
                                       .arg(expected64.value_or(0)));
    checkThrowingForm(toInt32, text, expected32);
    checkThrowingForm(toInt64, text, expected64);

    // The two widths agree wherever the value fits both.
    if (got32)
        FUZZ_CHECK(got64 == qint64(*got32), fuzz::shown(text));
    if (got64 && *got64 >= INT32_MIN && *got64 <= INT32_MAX)
        FUZZ_CHECK(got32.has_value(), fuzz::shown(text));

    // A number written back in decimal reads as itself.
    if (got64)
        FUZZ_CHECK(tryToInt64(QString::number(*got64)) == got64, fuzz::shown(text));

    // An INI switch is on for any 32-bit number but 0, off for everything else.
    FUZZ_CHECK(profileBoolean(text) == (expected32.value_or(0) != 0), fuzz::shown(text));
    return 0;
}
