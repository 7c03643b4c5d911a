#pragma once

#include "platform/Currency.h"

#include <QString>

// The POS settings, read once per run at start-up. The data module writes them; the main window
// carries them for the rest of the program.
struct PosSettingsFields
{
    QString WhichSystem;
    bool AllowBayPrint = false;
    bool PrintTotalsDefault = false;
    bool Use_Dept_Size = false;
    QString Printer_COM;
};

// The current item: the values of the last check that found something. The checks write it; the
// count keeps it and makes ready rows of it.
struct CurrentItem
{
    QString sDescription;
    Currency cSell;
    qint64 iItemCode = 0;
    QString sSize;
};
