#include "FirebirdTestServer.h"
#include "IntakeTestHelpers.h"
#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "ValidationFixture.h"

#include "platform/SupportLog.h"
#include "scan/ResultGrids.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ResultGrids;

namespace {

const QByteArray serverPassword = "Tiramisu-Under-Glass-31";
const QByteArray wrongPassword = "Marmalade-On-Toast-59";

// Everything this process writes to its standard output and error while it exists, raw, from
// whatever library writes it; and every message given to Qt's message handler.
class CapturedOutput
{
public:
    CapturedOutput()
    {
        s_qtMessages = &m_qtMessages;
        m_formerHandler =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                *s_qtMessages += text + u'\n';
            });
        m_file.open();
        ::fflush(stdout);
        ::fflush(stderr);
        m_formerOut = ::dup(STDOUT_FILENO);
        m_formerErr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedOutput() { finish(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture and gives all that was written.
    QByteArray finish()
    {
        if (m_formerOut >= 0) {
            ::fflush(stdout);
            ::fflush(stderr);
            ::dup2(m_formerOut, STDOUT_FILENO);
            ::dup2(m_formerErr, STDERR_FILENO);
            ::close(std::exchange(m_formerOut, -1));
            ::close(std::exchange(m_formerErr, -1));
            qInstallMessageHandler(m_formerHandler);
            s_qtMessages = nullptr;
        }
        QFile written(m_file.fileName());
        written.open(QIODevice::ReadOnly);
        return written.readAll() + m_qtMessages.toUtf8();
    }

private:
    static inline QString* s_qtMessages = nullptr;
    QTemporaryFile m_file;
    QString m_qtMessages;
    QtMessageHandler m_formerHandler = nullptr;
    int m_formerOut = -1;
    int m_formerErr = -1;
};

// A TCP port on the loopback address that nothing listens on now.
int freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The permission bits of a file, in octal as ls and chmod show them.
QString modeOf(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("<missing>");
    return QString::number(status.st_mode & 07777, 8);
}

} // namespace

// The database password goes nowhere the operator or another user could read it, and the
// files the program makes get the user's usual permissions.
class CredentialsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.emplace(m_installation.prefix() + QStringLiteral("/server"), serverPassword);
        m_server->start();
        m_installation.createDatabase(validationFixtureSql,
                                      m_server->databaseName(m_installation.databasePath()));
    }
    void cleanup()
    {
        m_fixture.reset();
        qputenv("ISC_PASSWORD", serverPassword);
    }
    void cleanupTestCase() { m_server.reset(); }

    void passwordIsNeverShownNorWritten();
    void programProcessShowsNoPassword();
    void createdFilesFollowTheUmask_data();
    void createdFilesFollowTheUmask();

private:
    QString dumpLog() const
    {
        return m_installation.prefix() + QStringLiteral("/drive_c/Temp/ScannerDump.log");
    }
    QString clearedErrorsLog() const
    {
        return m_installation.prefix() + QStringLiteral("/drive_c/ClearedErrors.log");
    }
    QString programSupportLog() const
    {
        return m_installation.prefix() + QStringLiteral("/stocktake/stocktake.log");
    }
    QString printerFile() const { return m_installation.prefix() + QStringLiteral("/lp0.txt"); }
    // Runs the program's executable with this password until `ready` holds, checks its command
    // line, then ends it. Gives what it wrote, or a text in <> saying what went wrong.
    QByteArray runProgramUntil(const QByteArray& password,
                               const std::function<bool(qint64 processId)>& ready);

    PosTestInstallation m_installation;
    std::optional<FirebirdTestServer> m_server;
    std::optional<MainWindowFixture> m_fixture;
};

// A failed and a successful connection, then every command that writes somewhere, a refused
// upload and a lost connection: neither password appears in the messages, the window title,
// the logs, the printed reports or anything written to standard output or error.
void CredentialsTest::passwordIsNeverShownNorWritten()
{
    QStringList messages;
    QString windowTitles;
    CapturedOutput output;
    const QString supportLogFile = m_installation.prefix() + QStringLiteral("/support.log");
    std::optional<SupportLog> supportLog(std::in_place, supportLogFile);
    {
        qputenv("ISC_PASSWORD", wrongPassword);
        m_installation.writeDatabaseSettings(m_server->databaseName(m_installation.databasePath()));
        MainWindowFixture failed(m_installation);
        messages += failed.messages;
        windowTitles += failed.window->windowTitle();
        QCoreApplication::processEvents(); // drops the quit request of the failed start
    }
    qputenv("ISC_PASSWORD", serverPassword);
    m_fixture.emplace(m_installation);
    TfrmMain& window = *m_fixture->window;
    window.show();
    window.Printer_COM = printerFile();
    window.TextBox1->setText(QStringLiteral("Ann"));
    window.Memo1->setPlainText(scanLine("4001", "12345678", "00002") + u'\n' +
                               scanLine("4002", "999999999001", "00001"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QTest::mouseClick(window.Button6, Qt::LeftButton);
    window.SGAllGood->setCell(ReadyColumn::Quantity, 1, QStringLiteral("two"));
    QTest::mouseClick(window.Button1, Qt::LeftButton); // refused by the database
    window.SGAllGood->setCell(ReadyColumn::Quantity, 1, QStringLiteral("2"));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    m_server->kill();
    window.Memo1->setPlainText(scanLine("4003", "12345678", "00002"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QTest::mouseClick(window.Button1, Qt::LeftButton); // the connection is gone
    windowTitles += window.windowTitle();
    messages += m_fixture->messages;
    m_fixture.reset();
    m_server->start();
    supportLog.reset();
    const QByteArray written = output.finish();

    // Each source holds what it should, so that finding no password in it means something.
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.first(), QStringLiteral("Unable to connect to database"));
    QVERIFY(readFileBytes(dumpLog()).contains("4001"));
    QVERIFY(readFileBytes(clearedErrorsLog()).contains("Item Number Is Not Valid"));
    QVERIFY(readFileBytes(printerFile()).contains("Scanned by :Ann"));
    QVERIFY(readFileBytes(supportLogFile).contains(" not opened as user "));
    QVERIFY(readFileBytes(supportLogFile).contains("Upload: failed"));
    const QList<std::pair<QString, QByteArray>> outputs{
        {"messages", messages.join(u'\n').toUtf8()},
        {"window titles", windowTitles.toUtf8()},
        {"scanner dump log", readFileBytes(dumpLog())},
        {"cleared-errors log", readFileBytes(clearedErrorsLog())},
        {"printed report", readFileBytes(printerFile())},
        {"support log", readFileBytes(supportLogFile)},
        {"standard output and error", written},
    };
    for (const auto& [name, text] : outputs) {
        for (const QByteArray& password : {serverPassword, wrongPassword})
            QVERIFY2(!text.contains(password), qPrintable(name + ": " + text));
    }
}

QByteArray CredentialsTest::runProgramUntil(const QByteArray& password,
                                            const std::function<bool(qint64)>& ready)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), QString::fromLatin1(password));
    // stdbuf preloads its library ahead of a sanitizer build's runtime, which would refuse it.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
    program.setProcessEnvironment(environment);
    // Unbuffered, so that nothing it wrote is lost when it is ended.
    program.start(QStringLiteral("stdbuf"), {QStringLiteral("-o0"), QStringLiteral("-e0"),
                                             QStringLiteral(STOCKTAKE_PROGRAM)});
    if (!program.waitForStarted(10000))
        return "<the program did not start>";
    const qint64 processId = program.processId();
    const bool reached = QTest::qWaitFor([&] { return ready(processId); }, 30000);
    const QByteArray commandLine = readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(processId));
    // SIGKILL: the Firebird client library catches SIGTERM and the program carries on.
    program.kill();
    program.waitForFinished(10000);
    if (!reached)
        return "<the program did not get there> " + program.readAllStandardError();
    if (!commandLine.contains("stocktake") || commandLine.contains(password))
        return "<command line> " + commandLine;
    return program.readAllStandardOutput() + program.readAllStandardError();
}

// The real program, started with the password in its environment as the Firebird client
// expects: its command line and its output hold no password, whether it failed to connect (and
// waits on its "Unable to connect to database" box) or connected and opened its window.
void CredentialsTest::programProcessShowsNoPassword()
{
    // A wrong password, through a relay for one connection: when the relay ends, the program
    // has given up connecting.
    const int relayPort = freeLoopbackPort();
    QProcess relay;
    relay.start(QStringLiteral("socat"),
                {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(relayPort),
                 QStringLiteral("TCP:127.0.0.1:%1").arg(m_server->port())});
    QVERIFY(relay.waitForStarted(10000));
    m_installation.writeDatabaseSettings(
        QStringLiteral("127.0.0.1/%1:%2").arg(relayPort).arg(m_installation.databasePath()));
    const QByteArray failedRun = runProgramUntil(wrongPassword, [&](qint64) {
        // The failure is in the support log before the program shows it.
        return relay.state() == QProcess::NotRunning &&
               readFileBytes(programSupportLog()).contains(" not opened as user ");
    });
    QVERIFY2(!failedRun.startsWith('<'), failedRun.constData());
    QVERIFY2(!failedRun.contains(wrongPassword), failedRun.constData());

    PseudoTerminalPair scanner({.folder = m_installation.prefix(), .name = "scanner"});
    QVERIFY(scanner.start());
    writeSerialPortRegistry(m_installation.prefix(),
                            {registryValueLine(scanner.programEnd(), "COM19")});
    m_installation.writeDatabaseSettings(m_server->databaseName(m_installation.databasePath()));
    const QString scannerDevice = scanner.programDevice();
    // The window opens the scanner's port when it is first shown, after the connection.
    const QByteArray connectedRun = runProgramUntil(serverPassword, [&](qint64 processId) {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(processId));
        for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() == scannerDevice)
                return true;
        }
        return false;
    });
    QVERIFY2(!connectedRun.startsWith('<'), connectedRun.constData());
    QVERIFY2(!connectedRun.contains(serverPassword), connectedRun.constData());
    // The program's own support log tells both starts, and neither password.
    const QByteArray supportLog = readFileBytes(programSupportLog());
    QVERIFY2(supportLog.contains(" not opened as user ") &&
                 supportLog.contains("pos.fdb opened as user "),
             supportLog.constData());
    QVERIFY2(!supportLog.contains(serverPassword) && !supportLog.contains(wrongPassword),
             supportLog.constData());
    QFile::remove(m_installation.prefix() + QStringLiteral("/system.reg"));
}

void CredentialsTest::createdFilesFollowTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<QString>("mode");
    QTest::newRow("umask 022") << 022 << "644";
    QTest::newRow("umask 002") << 002 << "664";
}

// The logs, the printer file and the registry file the program makes are readable and writable
// as the user's umask says, like any file the user makes; never more.
void CredentialsTest::createdFilesFollowTheUmask()
{
    QFETCH(int, umask);
    QFETCH(QString, mode);
    const QString registry = m_installation.prefix() + QStringLiteral("/user.reg");
    for (const QString& path : {dumpLog(), clearedErrorsLog(), printerFile(), registry})
        QFile::remove(path);
    m_installation.writeDatabaseSettings(m_server->databaseName(m_installation.databasePath()));
    const mode_t formerUmask = ::umask(mode_t(umask));
    m_fixture.emplace(m_installation); // its first display writes the registry file
    TfrmMain& window = *m_fixture->window;
    window.Printer_COM = printerFile();
    window.Memo1->setPlainText(scanLine(QString::number(4100 + umask), "12345678", "00002"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QTest::mouseClick(window.Button6, Qt::LeftButton);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    ::umask(formerUmask);

    QCOMPARE(m_fixture->messages, QStringList());
    for (const QString& path : {dumpLog(), clearedErrorsLog(), printerFile(), registry})
        QVERIFY2(modeOf(path) == mode, qPrintable(path + QStringLiteral(": ") + modeOf(path)));
}

QTEST_MAIN(CredentialsTest)
#include "test_credentials.moc"
