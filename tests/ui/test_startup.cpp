#include "PosTestInstallation.h"
#include "ValidationFixture.h"

#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

// A whole run of the program: start-up in order, the message loop, the end.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void failedConnectionEndsTheRunBeforeAnyCommand();
    void runEndsWhenTheWindowCloses();
};

void StartupTest::failedConnectionEndsTheRunBeforeAnyCommand()
{
    PosTestInstallation installation; // no settings file, no database
    QStringList messages;
    bool windowWasShown = false;
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            windowWasShown |= qobject_cast<TfrmMain*>(widget) && widget->isVisible();
    });

    QCOMPARE(runProgram([&](const QString& message) { messages << message; }), 0);

    QCOMPARE(messages, QStringList{"Unable to connect to database"});
    QVERIFY(windowWasShown);
    // The window's first display still ran: it read the printer port and
    // created the vendor's registry key.
    QFile registry(installation.prefix() + "/user.reg");
    QVERIFY(registry.open(QIODevice::ReadOnly));
    QVERIFY(registry.readAll().contains("Software\\Osterlane\\Point of Sale"));
}

void StartupTest::runEndsWhenTheWindowCloses()
{
    PosTestInstallation installation;
    installation.createDatabase(validationFixtureSql);
    installation.writeDefaultSettings("Allow_Stock_Take_Bay_Print=1\r\n");
    QStringList messages;
    bool printBayShown = false;
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TfrmMain*>(widget)) {
                printBayShown = window->Button8->isVisible();
                window->close();
            }
        }
    });

    QCOMPARE(runProgram([&](const QString& message) { messages << message; }), 0);
    QCOMPARE(messages, QStringList());
    QVERIFY(printBayShown);
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
