#include "ui/BayPrintPrompts.h"

#include "ui/PlacedMessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>

QString askBayLocation(QWidget* parent)
{
    return QInputDialog::getText(parent, QStringLiteral("Enter Location"),
                                 QStringLiteral("Please enter Location Number to print"));
}

std::optional<bool> askPrintAllItems(QWidget* parent)
{
    PlacedMessageBox question(QMessageBox::NoIcon, QApplication::applicationName(),
                              QStringLiteral("Print all items in the location?"),
                              QMessageBox::NoButton, parent);
    // One role for both keeps them in the order added: No, then All.
    QPushButton* no = question.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    QPushButton* all = question.addButton(QStringLiteral("&All"), QMessageBox::ActionRole);
    // The first button has the focus, so Return answers No. With no escape button, a message box
    // ignores Escape and its close box.
    question.setDefaultButton(no);
    question.exec();
    if (question.clickedButton() == all)
        return true;
    if (question.clickedButton() == no)
        return false;
    return std::nullopt;
}

void runPrintBay(QWidget* parent, TDM1& dm, const BayReportSettings& settings)
{
    const QString location = askBayLocation(parent);
    if (location.isEmpty())
        return;
    // A location that is not a whole number stops here, before the question.
    const qint32 bay = locationNumber(location);
    if (const std::optional<bool> allItems = askPrintAllItems(parent))
        printBay(dm, bay, *allItems, settings);
}
