#include "ui/BayPrintPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

QString askBayLocation(QWidget* parent)
{
    return QInputDialog::getText(parent, QStringLiteral("Enter Location"),
                                 QStringLiteral("Please enter Location Number to print"));
}

bool askPrintAllItems(QWidget* parent)
{
    QMessageBox question(QMessageBox::NoIcon, QApplication::applicationName(),
                         QStringLiteral("Print all items in the location?"), QMessageBox::NoButton,
                         parent);
    // One role for both keeps them in the order added: No, then All.
    QPushButton* no = question.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    QPushButton* all = question.addButton(QStringLiteral("&All"), QMessageBox::ActionRole);
    // The first button has the focus, so Return answers No.
    question.setDefaultButton(no);
    // Leaving without an answer prints every item, as All does; only No gives the totals.
    question.setEscapeButton(all);
    question.exec();
    return question.clickedButton() != no;
}

void runPrintBay(QWidget* parent, TDM1& dm, const BayReportSettings& settings)
{
    const QString location = askBayLocation(parent);
    if (location.isEmpty())
        return;
    // A location that is not a whole number stops here, before the question.
    locationNumber(location);
    printBay(dm, location, askPrintAllItems(parent), settings);
}
