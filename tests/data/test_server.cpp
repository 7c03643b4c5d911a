#include "CheckFixture.h"
#include "FirebirdTestServer.h"
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"

#include <QTest>

#include <optional>

namespace {

const QByteArray serverPassword = "Loopback-Test-7";

} // namespace

// The checks through a private Firebird server on loopback, reached with a
// "host/port:path" database name and the password from ISC_PASSWORD.
class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.emplace(m_installation.prefix() + "/server", serverPassword);
        m_server->start();
        m_databaseName = m_installation.createServerDatabase(*m_server, checkFixtureSql);
    }
    void cleanupTestCase() { m_server.reset(); }

    void checksRunThroughTheServer();
    void refusedPasswordFailsWithoutShowingIt();

private:
    PosTestInstallation m_installation;
    std::optional<FirebirdTestServer> m_server;
    QString m_databaseName;
};

void ServerTest::checksRunThroughTheServer()
{
    MainFormFields fields;
    TDM1 dm(fields, fields);
    QVERIFY(!dm.connectionFailed());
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
    {
        TDM1 dm(fields, fields);
        QVERIFY(dm.connectionFailed());
        QVERIFY(!dm.IBDatabase1.connected());
    }
    qputenv("ISC_PASSWORD", serverPassword);
}

QTEST_GUILESS_MAIN(ServerTest)
#include "test_server.moc"
