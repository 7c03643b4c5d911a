/*
 * Looks a size code up by a linear search through a fixed table that is built on the first call
 * and shared by later ones.
 */
#include "SizeCodes.h"

#include <array>
#include <utility>

std::optional<QString> sizeNameForCode(const QString& code)
{
    // The views point at string literals, which live as long as the program. The count must match
    // the rows: a larger one would leave empty pairs at the end, and an empty code would then
    // match one.
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 15> table{{
        {QLatin1StringView("972"), QLatin1StringView("SS")},
        {QLatin1StringView("973"), QLatin1StringView("S")},
        {QLatin1StringView("974"), QLatin1StringView("M")},
        {QLatin1StringView("975"), QLatin1StringView("L")},
        {QLatin1StringView("976"), QLatin1StringView("XL")},
        {QLatin1StringView("977"), QLatin1StringView("2XL")},
        {QLatin1StringView("978"), QLatin1StringView("3XL")},
        {QLatin1StringView("979"), QLatin1StringView("4XL")},
        {QLatin1StringView("980"), QLatin1StringView("5XL")},
        {QLatin1StringView("981"), QLatin1StringView("6XL")},
        {QLatin1StringView("982"), QLatin1StringView("NB")},
        {QLatin1StringView("983"), QLatin1StringView("P")},
        {QLatin1StringView("984"), QLatin1StringView("XP")},
        {QLatin1StringView("985"), QLatin1StringView("XXP")},
        {QLatin1StringView("986"), QLatin1StringView("JNR")},
    }};
    // "975" passes three rows and returns "L"; "0975" matches none.
    for (const auto& [sizeCode, sizeName] : table) {
        if (code == sizeCode)
            return QString(sizeName);
    }
    return std::nullopt;
}
