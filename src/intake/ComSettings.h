#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The line settings a setting selector stands for.
enum class ComSetting
{
    Port,
    BaudRate,
    DataBits,
    StopBits,
    Parity,
    FlowControl
};

// The items a selector of `setting` offers, in the order shown. For Port these are the serial
// ports the system lists now (availablePortNames()).
QStringList comSettingItems(ComSetting setting);

// The rate a baud-rate item stands for: its number, or `customRate` for "Custom"; nothing for
// text that is neither.
std::optional<qint32> baudRateOfItem(const QString& item, qint32 customRate);
