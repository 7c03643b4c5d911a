/*
 * Fixes the keys, settings and default item texts of the scanner section in one table, handed out
 * by reference.
 */
#include "intake/ScannerSettings.h"

const std::array<ScannerSettingKey, 6>& scannerSettingKeys()
{
    // Built on the first call and kept until exit, so callers may hold the reference.
    static const std::array<ScannerSettingKey, 6> keys = {{
        {QStringLiteral("ComPort"), ComSetting::Port, QStringLiteral("Com9")},
        {QStringLiteral("BaudRate"), ComSetting::BaudRate, QStringLiteral("9600")},
        {QStringLiteral("Parity"), ComSetting::Parity, QStringLiteral("None")},
        {QStringLiteral("StopBits"), ComSetting::StopBits, QStringLiteral("1")},
        {QStringLiteral("FlowControl"), ComSetting::FlowControl, QStringLiteral("None")},
        {QStringLiteral("Databits"), ComSetting::DataBits, QStringLiteral("8")},
    }};
    return keys;
}
