#include "SupportLogEvents.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program's environment with no display at all: any start that made a window would fail.
QProcessEnvironment withoutADisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

} // namespace

// The program's command line, read before anything needs a display.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutTheWindow_data();
    void answersWithoutTheWindow();
    void prefixNamesTheInstallation();
};

void CommandLineTest::answersWithoutTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    const QString tryHelp = QStringLiteral("\nTry '%1 --help'.\n").arg(STOCKTAKE_PROGRAM);
    const QString help = QStringLiteral("Usage: %1 [options]\n").arg(STOCKTAKE_PROGRAM);
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("stocktake %1\n").arg(STOCKTAKE_VERSION) << "";
    QTest::newRow("short version")
        << QStringList{"-v"} << 0 << QStringLiteral("stocktake %1\n").arg(STOCKTAKE_VERSION) << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("short help") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "Unknown option 'bogus'." + tryHelp;
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << ""
                                     << "Unknown option 'platform'." + tryHelp;
    QTest::newRow("an argument") << QStringList{"scan.txt"} << 2 << ""
                                 << "Unexpected argument 'scan.txt'." + tryHelp;
    QTest::newRow("prefix without a folder") << QStringList{"--prefix"} << 2 << ""
                                             << "Missing value after '--prefix'." + tryHelp;
    QTest::newRow("prefix with an empty folder") << QStringList{"--prefix="} << 2 << ""
                                                 << "--prefix needs a folder." + tryHelp;
}

void CommandLineTest::answersWithoutTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    QProcess program;
    program.setProcessEnvironment(withoutADisplay());
    program.start(QStringLiteral(STOCKTAKE_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), standardError);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    if (standardOutput.startsWith(QStringLiteral("Usage:"))) {
        QVERIFY2(output.startsWith(standardOutput), qPrintable(output));
        for (const char* option : {"-h, --help", "-v, --version", "--prefix <DIR>"})
            QVERIFY2(output.contains(QLatin1String(option)), qPrintable(output));
    } else {
        QCOMPARE(output, standardOutput);
    }
}

// --prefix stands for POS_PREFIX and wins over it; a relative folder is taken from where the
// program starts. The prefix holds nothing, so the program says so (its message waits for the
// operator, the log has it) and looks nowhere else.
void CommandLineTest::prefixNamesTheInstallation()
{
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral("store"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QString log = prefix + QStringLiteral("/stocktake/stocktake.log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("POS_PREFIX"), elsewhere);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(STOCKTAKE_PROGRAM), {QStringLiteral("--prefix"), "store"});
    QVERIFY(program.waitForStarted(10000));
    const auto messageLogged = [&] {
        return !supportLogEvents(log).filter(QStringLiteral("Message: ")).isEmpty();
    };
    const bool logged = QTest::qWaitFor(messageLogged, 30000);
    program.kill();
    program.waitForFinished(10000);
    QVERIFY2(logged, program.readAllStandardError().constData());

    const QStringList events = supportLogEvents(log);
    QVERIFY2(!events.filter(QStringLiteral("POS prefix %1").arg(prefix)).isEmpty(),
             qPrintable(events.join(u'\n')));
    const QString message = events.filter(QStringLiteral("Message: ")).constFirst();
    QVERIFY2(message.startsWith(
                 QStringLiteral("Message: No POS installation was found, so the program ends.")),
             qPrintable(message));
    QVERIFY2(message.contains(prefix + QStringLiteral("/drive_c/program files/Osterlane/")),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(elsewhere));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
