/*
 * Lists the choices for each line setting and turns a chosen baud-rate text back into a number,
 * with one shared constant keeping the offered and the recognised custom item the same.
 */
#include "intake/ComSettings.h"

#include "intake/SerialPortList.h"

namespace {

const QString customBaudItem = QStringLiteral("Custom");

} // namespace

QStringList comSettingItems(ComSetting setting)
{
    switch (setting) {
    case ComSetting::Port:
        return availablePortNames();
    case ComSetting::BaudRate:
        return {customBaudItem, "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",
                "14400",        "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
    case ComSetting::DataBits:
        return {"5", "6", "7", "8"};
    case ComSetting::StopBits:
        return {"1", "1.5", "2"};
    case ComSetting::Parity:
        return {"None", "Odd", "Even", "Mark", "Space"};
    case ComSetting::FlowControl:
        return {"Hardware", "Software", "None", "Custom"};
    }
    return {};
}

std::optional<qint32> baudRateOfItem(const QString& item, qint32 customRate)
{
    // Tested before the number is parsed, since this text would fail there; customRate is returned
    // without a range check.
    if (item.compare(customBaudItem, Qt::CaseInsensitive) == 0)
        return customRate;
    bool isNumber = false;
    const qint32 rate = item.toInt(&isNumber);
    // "9600" gives 9600, while "0", "-300", "1.5" and numbers too large for 32 bits give nothing.
    if (!isNumber || rate <= 0)
        return std::nullopt;
    return rate;
}
