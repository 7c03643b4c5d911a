#pragma once

#include "PosTestInstallation.h"

#include "data/DataModule.h"
#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QDir>
#include <QStringList>

#include <memory>

// The main window and the data module on a test POS installation, as start-up
// makes them; messages that would go to a box are collected instead.
struct MainWindowFixture
{
    explicit MainWindowFixture(PosTestInstallation& installation)
    {
        QDir().mkpath(installation.prefix() + QStringLiteral("/drive_c/Temp"));
        window = std::make_unique<TfrmMain>();
        window->setMessagePresenter([this](const OperatorMessage& message) {
            messages << message.text;
            informativeTexts << message.informativeText;
        });
        dm = createDataModule(*window, [this](const OperatorMessage& message) {
            messages << message.text;
            informativeTexts << message.informativeText;
        });
        window->setDataModule(dm.get());
        window->FormShow();
    }
    ~MainWindowFixture()
    {
        window->setDataModule(nullptr);
        dm.reset();
    }

    QString dumpLogPath(const PosTestInstallation& installation) const
    {
        return installation.prefix() + QStringLiteral("/drive_c/Temp/ScannerDump.log");
    }

    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TDM1> dm;
    // The main text of every message shown, and beside it its informative text.
    QStringList messages;
    QStringList informativeTexts;
};
