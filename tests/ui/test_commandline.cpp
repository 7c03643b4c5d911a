/*
 * Starts the built program as a child process and compares what it answers with what is expected.
 * Command lines that are answered at once run with no display and are judged by exit code and the
 * two output streams. The starts that get as far as a message are judged by the support log, which
 * the program writes below its prefix, because the message itself waits for an operator. Those
 * tests poll the log, end the program and then read the log again for the details.
 */
#include "SupportLogEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program's environment with no display at all: any start that made a window would fail.
QProcessEnvironment withoutADisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Replaces whatever platform the test run itself uses. With offscreen inherited, a window
    // could be made without a display and the test would not notice.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Whether the started program told the operator something (its support log has a message); it is
// ended either way.
bool endsOnceAMessageIsLogged(QProcess& program, const QString& log)
{
    // Reads the log anew at each poll, because the running program is still writing it.
    const auto messageLogged = [&log] {
        return !supportLogEvents(log).filter(QStringLiteral("Message: ")).isEmpty();
    };
    // A program that did not start is not waited for another 30 seconds, since the second wait
    // runs just after a successful start.
    const bool logged = program.waitForStarted(10000) && QTest::qWaitFor(messageLogged, 30000);
    // The open message would keep the program running, so it is ended by force. Waiting for its
    // end afterwards means that callers read a log nobody is writing to any more, and that the
    // QProcess is not destroyed while its program runs.
    program.kill();
    program.waitForFinished(10000);
    return logged;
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
    void refusedCredentialsFileEndsTheDesktopStart();
};

// Exit code 0 goes with an answer on standard output, 2 with a refusal on standard error; the
// other stream stays empty. The expected output is the whole text, except for the two help rows,
// which give the first line alone.
void CommandLineTest::answersWithoutTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    // Begins with a line break because it follows the reason: "Unknown option 'bogus'." and this
    // text make two lines, the second naming the program as it was started.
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
    // Qt takes -platform and its value off the arguments when the application object is made. The
    // row passes only if the program judges the arguments as they were given.
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << ""
                                     << "Unknown option 'platform'." + tryHelp;
    QTest::newRow("an argument") << QStringList{"scan.txt"} << 2 << ""
                                 << "Unexpected argument 'scan.txt'." + tryHelp;
    // With nothing after it the option lacks its value, while "--prefix=" in the next row has one
    // that is empty. The two get different messages, and neither falls back to POS_PREFIX.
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
    // Also false when the program could not be started. Output read after this point is complete,
    // as QProcess keeps it until it is asked for.
    QVERIFY(program.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Compared before the exit code, so that a failure shows what the program said and not merely
    // a number.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), standardError);
    // The exit code has a meaning only after a normal end, so this check comes before it.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // Picks out the help rows by their expected text. Their output is checked in parts, so the
    // wording of the descriptions may change without touching this test.
    if (standardOutput.startsWith(QStringLiteral("Usage:"))) {
        QVERIFY2(output.startsWith(standardOutput), qPrintable(output));
        for (const char* option : {"-h, --help", "-v, --version", "--prefix <DIR>"})
            QVERIFY2(output.contains(QLatin1String(option)), qPrintable(output));
        // Each variable the program reads on a line of its own, with what it means beside it.
        const QStringList lines = output.split(u'\n');
        for (const char* variable : {"POS_PREFIX", "ISC_USER", "ISC_PASSWORD", "FIREBIRD_LOCK",
                                     "STOCKTAKE_NO_ANSWER_SECONDS", "QT_QPA_PLATFORM"}) {
            // Two spaces, the name, at least one space and then some text. "  ISC_USER  name"
            // would match; a line with the name alone would not, nor would a mention inside
            // another line.
            const QStringList described = lines.filter(
                QRegularExpression(QStringLiteral("^  %1 +\\S").arg(QLatin1String(variable))));
            QVERIFY2(described.size() == 1,
                     qPrintable(QStringLiteral("%1\n%2").arg(QLatin1String(variable), output)));
        }
        QVERIFY2(output.contains(QStringLiteral("man stocktake")), qPrintable(output));
    } else {
        // The version rows must match to the last line break, and the refused command lines must
        // leave standard output empty.
        QCOMPARE(output, standardOutput);
    }
}

// --prefix stands for POS_PREFIX and wins over it; a relative folder is taken from where the
// program starts. The prefix holds nothing, so the program says so (its message waits for the
// operator, the log has it) and looks nowhere else.
void CommandLineTest::prefixNamesTheInstallation()
{
    QTemporaryDir folder;
    // Not created here: the program has to make the folders for its log itself.
    const QString prefix = folder.filePath(QStringLiteral("store"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QString log = prefix + QStringLiteral("/stocktake/stocktake.log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("POS_PREFIX"), elsewhere);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    // The relative "store" and the working directory set above together give the path held in
    // prefix, which is the form the log is expected to show.
    program.start(QStringLiteral(STOCKTAKE_PROGRAM), {QStringLiteral("--prefix"), "store"});
    QVERIFY2(endsOnceAMessageIsLogged(program, log), program.readAllStandardError().constData());

    const QStringList events = supportLogEvents(log);
    QVERIFY2(!events.filter(QStringLiteral("POS prefix %1").arg(prefix)).isEmpty(),
             qPrintable(events.join(u'\n')));
    // The wait above ended with such a line in the log, so the filtered list is not empty and
    // constFirst() has an element to return.
    const QString message = events.filter(QStringLiteral("Message: ")).constFirst();
    QVERIFY2(message.startsWith(
                 QStringLiteral("Message: No POS installation was found, so the program ends.")),
             qPrintable(message));
    // The message names the place that was searched, which has to lie below the prefix from the
    // command line.
    QVERIFY2(message.contains(prefix + QStringLiteral("/drive_c/program files/Osterlane/")),
             qPrintable(message));
    // The log creates its folders below the prefix in use, so this folder would exist if
    // POS_PREFIX had been followed.
    QVERIFY(!QFileInfo::exists(elsewhere));
}

// The desktop start, wrapper and program as installed, with a credentials file that others may
// read: the program shows why (the log has the message) and opens nothing, neither the prefix
// that remains in the environment nor the one asked for.
void CommandLineTest::refusedCredentialsFileEndsTheDesktopStart()
{
    QTemporaryDir root;
    // Wrapper and program go into a usr tree of their own below the temporary folder, so that the
    // test does not depend on an installed copy.
    const QString wrapper =
        root.filePath(QStringLiteral("usr/libexec/stocktake/stocktake-desktop"));
    // QFile::copy and QFile::link do not create folders, so both parents have to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(wrapper).path()));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/bin"))));
    QVERIFY(QFile::copy(QStringLiteral(STOCKTAKE_DESKTOP_WRAPPER), wrapper));
    // A symbolic link on Unix: the first argument is the existing program, the second the name to
    // be made.
    QVERIFY(QFile::link(QStringLiteral(STOCKTAKE_PROGRAM),
                        root.filePath(QStringLiteral("usr/bin/stocktake"))));
    const QString credentials = root.filePath(QStringLiteral("home/.config/stocktake/environment"));
    QVERIFY(QDir().mkpath(QFileInfo(credentials).path()));
    // Both lines serve as markers. The password must not turn up in the message, and the prefix
    // differs from the two others, so following it would put the log somewhere else and the wait
    // would fail.
    writeFileBytes(credentials, "ISC_PASSWORD=secret-password\nPOS_PREFIX=/srv/pos\n");
    // Mode 644, set outright so that the umask of the test run has no say in it. The read right
    // for group and others is what makes the program refuse the file.
    QVERIFY(QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadGroup | QFile::ReadOther));
    const QString remainingPrefix = root.filePath(QStringLiteral("remaining"));
    const QString log = remainingPrefix + QStringLiteral("/stocktake/stocktake.log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    // By the XDG rules this variable goes before ~/.config. Left in place, it could lead the
    // program to the settings of the person running the tests and not to the file written above.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("POS_PREFIX"), remainingPrefix);
    QProcess program;
    program.setProcessEnvironment(environment);
    // Run through the shell, so the copied wrapper needs no execute permission of its own.
    program.start(QStringLiteral("/bin/sh"),
                  {wrapper, QStringLiteral("--prefix"), root.filePath(QStringLiteral("asked"))});
    // The log is awaited below the prefix from the environment, although --prefix names another
    // folder.
    QVERIFY2(endsOnceAMessageIsLogged(program, log), program.readAllStandardError().constData());

    const QStringList events = supportLogEvents(log);
    const QString message = events.filter(QStringLiteral("Message: ")).constFirst();
    // The operator has to learn three things: that the program ends, which file was the cause, and
    // the command that puts it right.
    for (const QString& part :
         {QStringLiteral("Message: The credentials file was refused, so the program ends."),
          credentials + QStringLiteral(" not read"),
          QStringLiteral("chmod 600 '%1'").arg(credentials)})
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("secret-password")), qPrintable(message));
    // The event that prefixNamesTheInstallation() looks for when a prefix is taken up. Its absence
    // shows that the program ended before that step.
    QVERIFY2(events.filter(QStringLiteral("POS prefix")).isEmpty(), qPrintable(events.join(u'\n')));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("asked"))));
}

// Runs with a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
