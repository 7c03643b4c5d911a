#pragma once

#include "intake/ComSettings.h"

#include <QString>
#include <array>

// The section "Scanner" of the POS product's pos.ini: six text values, each an item text of one
// setting selector of the scanner settings dialog.
struct ScannerSettingKey
{
    QString key;
    ComSetting setting;
    QString defaultValue;
};

inline const QString scannerSection = QStringLiteral("Scanner");

// In the order the keys are read and written. "Databits" is spelled with a lower-case b.
const std::array<ScannerSettingKey, 6>& scannerSettingKeys();
