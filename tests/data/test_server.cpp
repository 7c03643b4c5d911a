#include "CheckFixture.h"
#include "PosTestInstallation.h"

#include "data/DataModule.h"

#include <QProcess>
#include <QTest>

namespace {

const QByteArray serverPassword = "Loopback-Test-7";

QByteArray runServerScript(const QString& command, const QString& root)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::SeparateChannels);
    script.start(QStringLiteral(STOCKTAKE_SOURCE_DIR "/scripts/firebird-test-server"),
                 {command, root});
    if (!script.waitForFinished(60000) || script.exitCode() != 0)
        throw std::runtime_error("firebird-test-server " + command.toStdString() +
                                 " failed: " + script.readAllStandardError().toStdString());
    return script.readAllStandardOutput().trimmed();
}

} // namespace

// The checks through a private Firebird server on loopback, reached with a
// "host/port:path" database name and the password from ISC_PASSWORD.
class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ISC_USER", "SYSDBA");
        qputenv("ISC_PASSWORD", serverPassword);
        m_serverRoot = m_installation.prefix() + "/server";
        m_port = QString::fromLatin1(runServerScript(QStringLiteral("start"), m_serverRoot));
        QVERIFY2(!m_port.isEmpty(), "the test server reported no port");
        m_databaseName =
            QStringLiteral("127.0.0.1/%1:%2").arg(m_port, m_installation.databasePath());
        m_installation.createDatabase(checkFixtureSql, m_databaseName);
        m_installation.writeSettingsFile(
            "Osterlane", "[Database]\r\nDatabase_Name=" + m_databaseName.toUtf8() + "\r\n");
    }
    void cleanupTestCase()
    {
        if (!m_serverRoot.isEmpty())
            runServerScript(QStringLiteral("stop"), m_serverRoot);
        qunsetenv("ISC_PASSWORD");
        qunsetenv("ISC_USER");
    }

    void checksRunThroughTheServer();
    void refusedPasswordFailsWithoutShowingIt();

private:
    PosTestInstallation m_installation;
    QString m_serverRoot;
    QString m_port;
    QString m_databaseName;
};

void ServerTest::checksRunThroughTheServer()
{
    MainFormFields fields;
    TDM1 dm(fields, [](const QString& message) { QFAIL(qPrintable(message)); });
    QCOMPARE(dm.IBDatabase1.databaseName(), m_databaseName);
    QVERIFY(dm.ValidateItem(QStringLiteral("1234567890123")));
    QCOMPARE(fields.iItemCode, qint64(123456789));
    QVERIFY(!dm.CheckLocation(QStringLiteral("AB")));
}

void ServerTest::refusedPasswordFailsWithoutShowingIt()
{
    const QByteArray wrongPassword = "Wrong-Secret-9";
    qputenv("ISC_PASSWORD", wrongPassword);
    MainFormFields fields;
    QStringList messages;
    {
        TDM1 dm(fields, [&](const QString& message) { messages << message; });
        QVERIFY(!dm.IBDatabase1.connected());
    }
    qputenv("ISC_PASSWORD", serverPassword);
    QCOMPARE(messages, QStringList{"Unable to connect to database"});
    QCoreApplication::processEvents(); // drop the quit request it posted
}

QTEST_GUILESS_MAIN(ServerTest)
#include "test_server.moc"
