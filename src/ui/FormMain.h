#pragma once

#include "data/MainFormFields.h"

#include <QMainWindow>

// The main window. It carries the POS settings and the current item for the
// rest of the program (MainFormFields); its commands grow on it.
class TfrmMain : public QMainWindow, public MainFormFields
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
};
