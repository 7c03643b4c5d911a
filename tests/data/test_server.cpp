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

// A bound that no attachment may take when the server is away or silent, loose enough for a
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

    // A test that stopped the server leaves it running again for the next one.
    void cleanup()
    {
        if (!m_server->isRunning())
            m_server->start();
    }

    void checksRunThroughTheServer();
    void refusedLoginSaysWhereTheCredentialsComeFrom_data();
    void refusedLoginSaysWhereTheCredentialsComeFrom();
    void attachGivesUpOnASilentServer();
    void lostConnectionIsAttachedAgainAfresh();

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

void ServerTest::refusedLoginSaysWhereTheCredentialsComeFrom_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("databaseFile");
    QTest::addColumn<bool>("loginRefused");
    QTest::newRow("wrong password")
        << QByteArray("sysdba") << QByteArray("Wrong-Secret-9") << QString() << true;
    QTest::newRow("unknown user") << QByteArray("nobody_here") << serverPassword << QString()
                                  << true;
    QTest::newRow("no such database")
        << QByteArray("sysdba") << serverPassword << QStringLiteral("/nowhere/gone.fdb") << false;
}

// A login the server refuses keeps the server's text first and says below it that the user name
// or the password was not accepted and where they come from, never the password; a failure of
// another kind does not blame the credentials.
void ServerTest::refusedLoginSaysWhereTheCredentialsComeFrom()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QString, databaseFile);
    QFETCH(bool, loginRefused);
    qputenv("ISC_USER", user);
    qputenv("ISC_PASSWORD", password);
    if (!databaseFile.isEmpty())
        m_installation.writeDatabaseSettings(m_server->databaseName(databaseFile));
    MainFormFields fields;
    std::optional<TDM1> dm(std::in_place, fields, fields);
    const QString explained = dm->connectionFailure().informativeText;
    const bool failed = dm->connectionFailed() && !dm->IBDatabase1.connected();
    dm.reset();
    qunsetenv("ISC_USER");
    qputenv("ISC_PASSWORD", serverPassword);
    m_installation.writeDatabaseSettings(m_databaseName);

    QVERIFY(failed);
    const qsizetype serverText =
        explained.indexOf(QStringLiteral("Your user name and password are not defined"));
    const qsizetype advice =
        explained.indexOf(QStringLiteral("The user name or the password was not accepted"));
    QCOMPARE(serverText >= 0, loginRefused);
    QCOMPARE(advice >= 0, loginRefused);
    if (loginRefused) {
        QVERIFY2(serverText < advice, qPrintable(explained));
        for (const QString& source : {QStringLiteral("ISC_USER"), QStringLiteral("ISC_PASSWORD"),
                                      QStringLiteral("~/.config/stocktake/environment"),
                                      QStringLiteral("/etc/stocktake/environment")})
            QVERIFY2(explained.section(QStringLiteral("\n\nCheck:"), 0, 0).contains(source),
                     qPrintable(explained));
    }
    QVERIFY2(!explained.contains(QString::fromLatin1(password)), qPrintable(explained));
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

// The server goes away under a data module whose checks and upload are half way: while it is
// away, the data module says it cannot reach it; once it is back, it attaches again and starts
// afresh, with new transactions and statements, and the upload's unfinished row gone.
void ServerTest::lostConnectionIsAttachedAgainAfresh()
{
    MainFormFields fields;
    TDM1 dm(fields, fields);
    QVERIFY(dm.ValidateItem(QStringLiteral("1234567890123")));
    QVERIFY(!dm.CheckLocation(QStringLiteral("AB")));
    const QString stageRow = QStringLiteral("insert into stock_count (Location, Item_Number, Sise, "
                                            "Qty, Department) values ('901', 123456789, 'M', 1, "
                                            "1234)");
    dm.UploadTransaction.startTransaction();
    dm.IBSQL1.execute(stageRow);
    // A connection that still reaches the server is kept as it is.
    const Firebird::IAttachment* attachment = dm.IBDatabase1.attachment();
    dm.reconnectIfLost();
    QCOMPARE(dm.IBDatabase1.attachment(), attachment);
    QVERIFY(dm.IBTransaction1.inTransaction() && dm.UploadTransaction.inTransaction());

    m_server->kill();
    for (int command = 1; command <= 2; ++command) {
        QElapsedTimer took;
        took.start();
        try {
            dm.reconnectIfLost();
            QFAIL("a stopped server was reached");
        } catch (const DatabaseUnreachable& failure) {
            QVERIFY2(
                failure.message().startsWith(QStringLiteral("The database cannot be reached (")) &&
                    failure.message().endsWith(QStringLiteral(
                        "). Nothing was changed. Try again once the database is back.")),
                qPrintable(failure.message()));
        }
        QVERIFY2(took.elapsed() < attachLimitMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!dm.IBDatabase1.connected());
    }

    m_server->start();
    dm.reconnectIfLost();
    QVERIFY(dm.IBDatabase1.connected());
    QVERIFY(!dm.IBTransaction1.inTransaction() && !dm.UploadTransaction.inTransaction());
    QVERIFY(dm.ValidateItem(QStringLiteral("1234567890123")));
    QCOMPARE(fields.iItemCode, qint64(123456789));
    QVERIFY(!dm.CheckLocation(QStringLiteral("AB")));
    dm.IBQuery1.open(QStringLiteral("select count(*) as staged from stock_count"));
    QCOMPARE(dm.IBQuery1.fieldAsInteger(QStringLiteral("staged")), qint64(0));
    dm.IBQuery1.close();
    dm.UploadTransaction.startTransaction();
    dm.IBSQL1.execute(stageRow);
    dm.UploadTransaction.rollback();
}

QTEST_GUILESS_MAIN(ServerTest)
#include "test_server.moc"
