#pragma once

#include "intake/ComSettings.h"

#include <QComboBox>

class ScannerLink;

// A setting selector: a drop-down list of the items of one line setting, nothing else can be
// typed. Its value is the selected item's text, or empty text when nothing is selected. The
// program sets a value with setValue(); only the operator's pick, by mouse or keyboard, emits
// changed(), also when the same item is picked again. It never changes the serial port itself.
class ComComboBox : public QComboBox
{
    Q_OBJECT

public:
    // The items are those of `setting` now; the port list is not refreshed later.
    explicit ComComboBox(ComSetting setting, QWidget* parent = nullptr);

    ComSetting setting() const { return m_setting; }

    QString value() const;
    // Selects the first item equal to `value` without regard to case, so that the value then
    // reads as the item's text ("Com9" selects COM9). A value that matches no item, empty text
    // included, leaves the selection as it was.
    void setValue(const QString& value);
    // Shows the port's current value of this selector's setting.
    void showSettingOf(const ScannerLink& port);

signals:
    void changed();

private:
    ComSetting m_setting = ComSetting::Port;
};
