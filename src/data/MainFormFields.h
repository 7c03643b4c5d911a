#pragma once

#include "platform/Currency.h"

#include <QString>

// The fields the main window carries for the rest of the program: the POS
// settings read at start-up and the current item that the checks leave
// behind. The data module writes them; the window's commands read them.
struct MainFormFields
{
    // Settings, read once per run.
    QString WhichSystem;
    bool AllowBayPrint = false;
    bool PrintTotalsDefault = false;
    bool Use_Dept_Size = false;
    QString Printer_COM;

    // The current item: the values of the last check that found something.
    QString sDescription;
    Currency cSell;
    qint64 iItemCode = 0;
    QString sSize;
};
