// Cutting a scan line by position and reading its quantity: the three fields are at most 5, 14
// and 5 characters, a field is short only where the line ends, together they give back the
// line's first 24 characters, and the quantity follows the whole-number rules.

#include "FuzzSupport.h"
#include "ReferenceIntegers.h"
#include "platform/Errors.h"
#include "scan/ScanLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QString line = fuzz::textFromBytes(QByteArrayView(bytes, qsizetype(size)));
    const ScanLine cut = ScanLine::cut(line);
    const QString fields = fuzz::shown(cut.location) + u' ' + fuzz::shown(cut.barcode) + u' ' +
                           fuzz::shown(cut.quantityField) + QStringLiteral(" from ") +
                           fuzz::shown(line);

    FUZZ_CHECK(cut.location.size() <= 5 && cut.barcode.size() <= 14 &&
                   cut.quantityField.size() <= 5,
               fields);
    FUZZ_CHECK(cut.location + cut.barcode + cut.quantityField == line.left(24), fields);
    // Only the end of the line makes a field short: a field that is followed by text is full.
    if (!cut.barcode.isEmpty())
        FUZZ_CHECK(cut.location.size() == 5, fields);
    if (!cut.quantityField.isEmpty())
        FUZZ_CHECK(cut.barcode.size() == 14, fields);
    FUZZ_CHECK(cut.quantityField.size() == qBound(0, int(line.size()) - 19, 5), fields);

    // The size code stands at line characters 15-17.
    FUZZ_CHECK(ScanLine::sizeCodeOf(cut.barcode) == line.mid(14, 3), fields);

    const std::optional<qint32> expected = fuzz::referenceInt32(cut.quantityField);
    try {
        const qint32 quantity = cut.quantity();
        FUZZ_CHECK(expected == quantity, fields + QStringLiteral(" gave %1").arg(quantity));
    } catch (const ConversionError&) {
        FUZZ_CHECK(!expected, fields + QStringLiteral(" refused, model says %1").arg(*expected));
    }
    return 0;
}
