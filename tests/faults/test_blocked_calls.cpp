#include "FirebirdTestServer.h"
#include "LoopbackProxy.h"
#include "MainFormFields.h"
#include "PosTestInstallation.h"

#include "data/DataModule.h"
#include "platform/Errors.h"

#include <QDeadlineTimer>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

const QByteArray serverPassword = "Blocked-Call-Secret-3";

// Short, so that the tests give their calls up soon; the abort time after it is the program's.
constexpr std::chrono::seconds noAnswerBound{1};
// Long enough for anything the tests wait for on a loaded machine.
constexpr int generousMs = 120000;

// Rows bigger than the client library's buffer for a message: a statement blocked in sending one
// still has to read the rest of its parameters when it goes on.
const QString savedRowSql = QStringLiteral(R"SQL(
create table saved_row (id integer not null, note varchar(30000));
commit;
)SQL");
const QString saveRow = QStringLiteral("insert into saved_row (id, note) values (?, ?)");
constexpr int rowCount = 12;

QString noteOf(int id)
{
    return QString(30000, QChar(u'a' + id % 26));
}

// Saves rows 1 to rowCount in the upload's transaction and commits them.
void saveRows(TDM1& dm)
{
    dm.UploadTransaction.startTransaction();
    for (int id = 1; id <= rowCount; ++id)
        dm.IBSQL1.execute(saveRow, {qint64(id), noteOf(id)});
    dm.UploadTransaction.commit();
}

// Each saved row's id and how often it was saved, with its note checked.
QStringList savedRows(TDM1& dm)
{
    IBQuery& query = dm.IBQuery1;
    query.open(QStringLiteral("select id, count(*) as times, min(note) as note from saved_row "
                              "group by id order by id"));
    QStringList rows;
    for (; !query.eof(); query.next()) {
        const qint64 id = query.fieldAsInteger(QStringLiteral("id"));
        rows << QStringLiteral("%1 x%2%3")
                    .arg(id)
                    .arg(query.fieldAsInteger(QStringLiteral("times")))
                    .arg(query.fieldAsString(QStringLiteral("note")) == noteOf(int(id))
                             ? QString()
                             : QStringLiteral(" (note changed)"));
    }
    query.close();
    return rows;
}

QStringList eachRowOnce()
{
    QStringList rows;
    for (int id = 1; id <= rowCount; ++id)
        rows << QStringLiteral("%1 x1").arg(id);
    return rows;
}

} // namespace

// Calls to a server behind a proxy that stops passing anything on: the client blocks, in
// sending or waiting for an answer, and the call is given up after its bound (abandoned when
// the abort cannot end it either). Run in the sanitizer build, these show that a call given up
// touches nothing that its caller freed after the failure, however late it goes on.
class BlockedCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.emplace(m_installation.prefix() + QStringLiteral("/server"), serverPassword);
        m_server->start();
        m_installation.createDatabase(savedRowSql,
                                      m_server->databaseName(m_installation.databasePath()));
        m_proxy.emplace(m_server->port());
        QVERIFY(m_proxy->port() > 0);
        m_installation.writeDatabaseSettings(throughProxy());
    }
    void cleanup()
    {
        m_proxy->dropConnections();
        m_proxy->forward();
        QVERIFY(detachedCallThreadsEnded(std::chrono::milliseconds(generousMs)));
    }
    void cleanupTestCase()
    {
        m_proxy.reset();
        m_server.reset();
    }

    void statementsSentToAHeldServerAreGivenUp_data();
    void statementsSentToAHeldServerAreGivenUp();
    void aFetchFromAHeldServerIsGivenUp();
    void anAttachToAHeldServerIsGivenUpAtTheBound();

private:
    QString throughProxy() const
    {
        return QStringLiteral("127.0.0.1/%1:%2")
            .arg(m_proxy->port())
            .arg(m_installation.databasePath());
    }
    // A data module through the proxy, giving calls up after the short bound.
    std::unique_ptr<TDM1> dataModule()
    {
        auto dm = std::make_unique<TDM1>(m_fields, m_fields);
        dm->IBDatabase1.setNoAnswerBound(noAnswerBound);
        return dm;
    }
    // Once the blocked connection is gone, the next command attaches again and saves the rows
    // afresh, each row once.
    void nextCommandSavesEachRowOnce(TDM1& dm)
    {
        m_proxy->dropConnections();
        m_proxy->forward();
        dm.reconnectIfLost();
        QVERIFY(dm.IBDatabase1.connected());
        dm.UploadTransaction.startTransaction();
        dm.IBSQL1.execute(QStringLiteral("delete from saved_row"));
        dm.UploadTransaction.commit();
        saveRows(dm);
        QCOMPARE(savedRows(dm), eachRowOnce());
    }
    int attachmentsOnTheServer();

    PosTestInstallation m_installation;
    std::optional<FirebirdTestServer> m_server;
    std::optional<LoopbackProxy> m_proxy;
    MainFormFields m_fields;
};

void BlockedCallsTest::statementsSentToAHeldServerAreGivenUp_data()
{
    QTest::addColumn<bool>("blockedInSending");
    QTest::newRow("waiting for the answer") << false;
    QTest::newRow("blocked in sending, abandoned") << true;
}

// Rows sent to a server that reads nothing more: the statement is given up, its parameters with
// it. A statement blocked in sending may hold the abort up too and be abandoned, still reading its
// parameters once the proxy passes them on again: by then its command has ended and freed its
// own, so what it reads must be the call's.
void BlockedCallsTest::statementsSentToAHeldServerAreGivenUp()
{
    QFETCH(bool, blockedInSending);
    std::unique_ptr<TDM1> dm = dataModule();
    QVERIFY2(!dm->connectionFailed(), qPrintable(dm->connectionFailure().forSupport()));
    dm->UploadTransaction.startTransaction();
    dm->IBSQL1.execute(saveRow, {qint64(1), noteOf(1)});
    if (blockedInSending)
        m_proxy->keepClientSendBuffersSmall();
    m_proxy->hold();
    // A short row fits in the buffers between, and its statement waits for the answer.
    QVERIFY_THROWS_EXCEPTION(
        DatabaseNotAnswering,
        dm->IBSQL1.execute(saveRow,
                           {qint64(2), blockedInSending ? noteOf(2) : QStringLiteral("short")}));
    // An abandoned attachment no longer counts as connected.
    QCOMPARE(dm->IBDatabase1.connected(), !blockedInSending);
    // The abandoned call goes on with what it holds.
    m_proxy->forward();
    QVERIFY(detachedCallThreadsEnded(std::chrono::milliseconds(generousMs)));
    nextCommandSavesEachRowOnce(*dm);
}

// A fetch that waits for rows from a server that sends nothing more is given up. The abort may let
// it return a row that had arrived; the fetch after it then meets the closed connection. Either
// way the cursor that it would have filled is closed and gone with the command. The rows (each one
// once per saved row) are more than the open fetches with it.
void BlockedCallsTest::aFetchFromAHeldServerIsGivenUp()
{
    std::unique_ptr<TDM1> dm = dataModule();
    QVERIFY2(!dm->connectionFailed(), qPrintable(dm->connectionFailure().forSupport()));
    saveRows(*dm);
    dm->IBQuery1.open(QStringLiteral("select a.id, a.note from saved_row a cross join saved_row b "
                                     "order by a.id, b.id"));
    m_proxy->hold();
    QVERIFY_THROWS_EXCEPTION(DatabaseConnectionLost, [&] {
        while (!dm->IBQuery1.eof())
            dm->IBQuery1.next();
    }());
    dm->IBQuery1.close();
    nextCommandSavesEachRowOnce(*dm);
}

// An attach that gets no answer (the proxy accepts and passes nothing on) is given up at the
// bound with the failure of a refused attach; once the server answers, the late attachment is let
// go of, so the server holds no attachment of it.
void BlockedCallsTest::anAttachToAHeldServerIsGivenUpAtTheBound()
{
    const int before = attachmentsOnTheServer();
    m_proxy->hold();
    IBDatabase database;
    database.setDatabaseName(throughProxy());
    database.setCredentials(DatabaseCredentials::fromEnvironment());
    database.setNoAnswerBound(noAnswerBound);
    try {
        database.connect();
        QFAIL("a server that does not answer was attached");
    } catch (const DatabaseConnectionLost& failure) {
        QFAIL(qPrintable(failure.message()));
    } catch (const DatabaseError& failure) {
        QCOMPARE(failure.message(), QStringLiteral("The database did not answer for 1 seconds"));
    }
    QVERIFY(!database.connected());
    m_proxy->forward();
    QVERIFY(detachedCallThreadsEnded(std::chrono::milliseconds(generousMs)));
    QCOMPARE(attachmentsOnTheServer(), before);
}

// The users' attachments to the test's database, counted through a connection of its own, not
// through the proxy.
int BlockedCallsTest::attachmentsOnTheServer()
{
    IBDatabase direct;
    direct.setDatabaseName(m_server->databaseName(m_installation.databasePath()));
    direct.setCredentials(DatabaseCredentials::fromEnvironment());
    direct.connect();
    IBTransaction transaction(direct, IBTransaction::Kind::ReadCommittedReadOnly);
    IBQuery query(QStringLiteral("attachments"), direct, transaction);
    query.open(QStringLiteral("select count(*) as attached from mon$attachments where "
                              "mon$attachment_id <> current_connection and mon$user <> 'Garbage "
                              "Collector' and mon$user <> 'Cache Writer'"));
    const int attached = int(query.fieldAsInteger(QStringLiteral("attached")));
    query.close();
    transaction.commit();
    return attached;
}

QTEST_GUILESS_MAIN(BlockedCallsTest)
#include "test_blocked_calls.moc"
