/*
 * Offers the items of one line setting and reads or sets the selection by item text, passing the
 * operator's picks on as changed().
 */
#include "ui/ComComboBox.h"

#include "intake/ScannerLink.h"

ComComboBox::ComComboBox(ComSetting setting, QWidget* parent)
    : QComboBox(parent), m_setting(setting)
{
    setEditable(false);
    addItems(comSettingItems(setting));
    // Adding items to an empty box selects the first; clearing that keeps value() empty until
    // something is chosen.
    setCurrentIndex(-1);
    // activated comes from the operator's picks only, never from setCurrentIndex().
    connect(this, &QComboBox::activated, this, &ComComboBox::changed);
}

QString ComComboBox::value() const
{
    return currentIndex() < 0 ? QString() : currentText();
}

void ComComboBox::setValue(const QString& value)
{
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).compare(value, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(index);
            return;
        }
    }
}

void ComComboBox::showSettingOf(const ScannerLink& port)
{
    setValue(port.settingText(m_setting));
}
