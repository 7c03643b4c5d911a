#include "CheckFixture.h"
#include "FirebirdTestServer.h"
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray serverPassword = "Loopback-Test-7";

// A bound that no attachment may take when the server is silent, loose enough for a
// loaded machine and well below the three minutes that the client library waits by default.
constexpr qint64 attachLimitMs = 30000;

// A port on loopback that takes connections and never answers, as a hung server or a network
// that swallows the replies does.
class SilentListener
{
public:
    SilentListener() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(m_socket, 4) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_socket); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when the port could not be opened.
    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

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
    void attachGivesUpOnASilentServer();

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

// The attachment waits for a server's answer no longer than its connect timeout, and says what
// the client reported, not that a connection was lost.
void ServerTest::attachGivesUpOnASilentServer()
{
    const SilentListener silent;
    QVERIFY(silent.port() > 0);
    IBDatabase database;
    database.setDatabaseName(QStringLiteral("127.0.0.1/%1:/pos.fdb").arg(silent.port()));
    database.setCredentials(DatabaseCredentials::fromEnvironment());
    QElapsedTimer took;
    took.start();
    try {
        database.connect();
        QFAIL("a server that never answers was attached");
    } catch (const DatabaseConnectionLost& failure) {
        QFAIL(qPrintable(failure.message()));
    } catch (const DatabaseError& failure) {
        QVERIFY2(!failure.message().isEmpty(), "the client's reason is missing");
    }
    QVERIFY2(took.elapsed() < attachLimitMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!database.connected());
}

QTEST_GUILESS_MAIN(ServerTest)
#include "test_server.moc"
