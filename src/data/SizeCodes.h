#pragma once

#include <QString>

#include <optional>

// The size name a barcode's three-digit size code stands for ("974" is "M"),
// compared as whole text with regard to case; nullopt for any other text.
std::optional<QString> sizeNameForCode(const QString& code);
