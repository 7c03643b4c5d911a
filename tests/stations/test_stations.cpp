#include "FirebirdTestServer.h"
#include "PosTestInstallation.h"
#include "StationProcess.h"
#include "ValidationFixture.h"

#include "MainFormFields.h"
#include "data/DataModule.h"

#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

const QByteArray serverPassword = "Stations-Test-5";

// The POS product's tills keep a table of their own.
const QString tillTableSql =
    QStringLiteral("create table till_sale (item_number bigint, qty integer);\ncommit;\n"
                   "grant all on till_sale to public;\n");

QString scanCommand(const QString& bay, const QString& barcode, const QString& quantity)
{
    return QStringLiteral("scan ") + scanLine(bay, barcode, quantity);
}

} // namespace

// Several stations, each a process of its own, counting one store through one Firebird server on
// loopback while a till keeps selling.
class StationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.emplace(m_installation.prefix() + "/server", serverPassword);
        m_server->start();
        m_databaseName =
            m_installation.createServerDatabase(*m_server, validationFixtureSql + tillTableSql);
        m_observer = std::make_unique<TDM1>(m_observerFields, m_observerFields);
        QVERIFY(!m_observer->connectionFailed());
    }
    void cleanupTestCase()
    {
        m_observer.reset();
        m_server.reset();
    }

    void aStationSeesTheBaysAnotherUploaded();
    void rowsOfABayUploadedSinceTheirPassGoBack();
    void fourStationsUploadDisjointBaysAtOnce();
    void fourStationsUploadTheSameBaysAtOnce();
    void aStationKilledMidUploadHoldsNoOneBack();
    void aTillSellsThroughAPassAndAnUpload();
    void noReadWriteTransactionBetweenCommands();

private:
    std::unique_ptr<StationProcess> station(const char* program = STATION_PROGRAM)
    {
        return std::make_unique<StationProcess>(QString::fromLatin1(program), m_databaseName);
    }
    // "item|size|qty" of the bay's stock-take rows, as committed now.
    QStringList stockTakeRows(const QString& bay)
    {
        IBQuery& query = m_observer->IBQuery1;
        QStringList rows;
        for (query.open(QStringLiteral("select item_number || '|' || sise || '|' || qty as line "
                                       "from stock_take where location = ? order by 1"),
                        {bay});
             !query.eof(); query.next())
            rows << query.fieldAsString(QStringLiteral("line"));
        query.close();
        return rows;
    }
    qint64 readWriteTransactionsOf(const QString& attachment)
    {
        // The monitoring tables keep one picture per transaction: a new one for a new picture.
        m_observer->IBTransaction1.commit();
        IBQuery& query = m_observer->IBQuery1;
        query.open(QStringLiteral("select count(*) as found from mon$transactions where "
                                  "mon$attachment_id = ? and mon$read_only = 0"),
                   {attachment.toLongLong()});
        return query.fieldAsInteger(QStringLiteral("found"));
    }

    PosTestInstallation m_installation;
    std::optional<FirebirdTestServer> m_server;
    QString m_databaseName;
    MainFormFields m_observerFields;
    std::unique_ptr<TDM1> m_observer;
};

void StationsTest::aStationSeesTheBaysAnotherUploaded()
{
    const auto a = station();
    const auto b = station();
    // B starts its count before A uploads.
    QCOMPARE(b->send(scanCommand("101", "12345678", "00001")), "ok");
    QCOMPARE(b->send("validate"), "ok");

    QCOMPARE(a->send(scanCommand("310", "12345678", "00002")), "ok");
    QCOMPARE(a->send("validate"), "ok");
    QCOMPARE(a->send("upload"), "ok");

    QCOMPARE(b->send(scanCommand("310", "12345678", "00004")), "ok");
    QCOMPARE(b->send("validate"), "ok");
    QCOMPARE(b->send("state"), "total=1 ready=101  |100000005|001|1|0.12|Socks;|Total||1|| "
                               "errors=310  |12345678      |4|Bay Already Scanned");
    QCOMPARE(b->send("upload"), "ok");
    QCOMPARE(stockTakeRows("310"), QStringList{"100000005|001|2"});
}

void StationsTest::rowsOfABayUploadedSinceTheirPassGoBack()
{
    const auto a = station();
    const auto b = station();
    QCOMPARE(b->send(scanCommand("320", "123456789974", "00003")), "ok");
    QCOMPARE(b->send(scanCommand("321", "12345678", "00004")), "ok");
    QCOMPARE(b->send("validate"), "ok");

    // A commits bay 320 after B's pass and before B's upload.
    QCOMPARE(a->send(scanCommand("320", "12345678", "00001")), "ok");
    QCOMPARE(a->send("validate"), "ok");
    QCOMPARE(a->send("upload"), "ok");

    QCOMPARE(b->send("upload"), "ok");
    QCOMPARE(b->send("state"), "total=0 ready= errors=320  |123456789974  |3|Bay Already Scanned");
    QCOMPARE(stockTakeRows("320"), QStringList{"100000005|001|1"});
    QCOMPARE(stockTakeRows("321"), QStringList{"100000005|001|4"});

    // Rechecked, the row goes into the counted bay on purpose.
    QCOMPARE(b->send("recheck"), "ok");
    QCOMPARE(b->send("upload"), "ok");
    QCOMPARE(stockTakeRows("320"), (QStringList{"100000005|001|1", "123456789|M|3"}));
}

void StationsTest::fourStationsUploadDisjointBaysAtOnce()
{
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int index = 0; index < 4; ++index) {
        stations.push_back(station());
        for (int line = 0; line < 40; ++line) {
            const QString bay = QString::number(400 + index * 10 + line % 5);
            const QString barcode = line % 2 ? "12345678" : "123456789974";
            QCOMPARE(stations.back()->send(scanCommand(bay, barcode, "00001")), "ok");
        }
        QCOMPARE(stations.back()->send("validate"), "ok");
    }
    for (const auto& each : stations)
        each->post("upload");
    for (const auto& each : stations)
        QCOMPARE(each->answer(), "ok");

    // Each bay got eight lines, four of each item: every row once, merged.
    for (int index = 0; index < 4; ++index) {
        for (int bay = 0; bay < 5; ++bay)
            QCOMPARE(stockTakeRows(QString::number(400 + index * 10 + bay)),
                     (QStringList{"100000005|001|4", "123456789|M|4"}));
    }
}

// Each round, four stations hold ready rows of the same two new bays and press Upload together:
// one saves both bays; the others find them counted and take their rows back.
void StationsTest::fourStationsUploadTheSameBaysAtOnce()
{
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int index = 0; index < 4; ++index)
        stations.push_back(station());
    for (int round = 0; round < 20; ++round) {
        const QStringList bays{QString::number(700 + 2 * round), QString::number(701 + 2 * round)};
        for (int index = 0; index < 4; ++index) {
            const QString quantity = QStringLiteral("0000%1").arg(index + 1);
            for (const QString& bay : bays)
                QCOMPARE(stations[index]->send(scanCommand(bay, "12345678", quantity)), "ok");
            QCOMPARE(stations[index]->send("validate"), "ok");
        }
        for (const auto& each : stations)
            each->post("upload");
        for (const auto& each : stations)
            QCOMPARE(each->answer(), "ok");

        const QStringList saved = stockTakeRows(bays[0]);
        QCOMPARE(saved.size(), 1);
        const QString winnersQuantity = saved.first().section(u'|', 2);
        QCOMPARE(stockTakeRows(bays[1]), saved);
        for (int index = 0; index < 4; ++index) {
            const QString state = stations[index]->send("state");
            if (winnersQuantity == QString::number(index + 1)) {
                QCOMPARE(state, "total=0 ready= errors=");
                continue;
            }
            QStringList takenBack;
            for (const QString& bay : bays)
                takenBack << QStringLiteral("%1  |12345678      |%2|Bay Already Scanned")
                                 .arg(bay)
                                 .arg(index + 1);
            QCOMPARE(state, "total=0 ready= errors=" + takenBack.join(u';'));
            QCOMPARE(stations[index]->send("clear-errors"), "ok");
        }
    }
}

// A station that dies in the middle of an upload closes its connection with it, and the server
// lets go of the tables its upload held.
void StationsTest::aStationKilledMidUploadHoldsNoOneBack()
{
    const auto dying = station();
    QCOMPARE(dying->send("begin-upload"), "ok");
    const auto other = station();
    QCOMPARE(other->send(scanCommand("901", "12345678", "00003")), "ok");
    QCOMPARE(other->send("validate"), "ok");
    other->post("upload");
    dying->kill();
    QCOMPARE(other->answer(), "ok");
    QCOMPARE(stockTakeRows("901"), QStringList{"100000005|001|3"});
}

void StationsTest::aTillSellsThroughAPassAndAnUpload()
{
    const auto till = station(TILL_PROGRAM);
    const auto counter = station();
    // The till's sale stays open, its item rows changed and not committed, through the pass and
    // the upload: neither side waits for the other.
    QCOMPARE(till->send("sell"), "ok");
    QCOMPARE(counter->send(scanCommand("501", "12345678", "00002")), "ok");
    QCOMPARE(counter->send("validate"), "ok");
    QCOMPARE(counter->send("state"),
             "total=2 ready=501  |100000005|001|2|0.12|Socks;|Total||2|| errors=");
    QCOMPARE(counter->send("upload"), "ok");
    QCOMPARE(till->send("commit"), "ok");
    QCOMPARE(stockTakeRows("501"), QStringList{"100000005|001|2"});

    // A sale that starts during the count: the next pass sees its committed price.
    QCOMPARE(till->send("sell"), "ok");
    QCOMPARE(till->send("commit"), "ok");
    QCOMPARE(counter->send(scanCommand("502", "12345678", "00001")), "ok");
    QCOMPARE(counter->send("validate"), "ok");
    QCOMPARE(counter->send("state"),
             "total=1 ready=502  |100000005|001|1|2.12|Socks;|Total||1|| errors=");
}

void StationsTest::noReadWriteTransactionBetweenCommands()
{
    const auto counter = station();
    const QString attachment = counter->send("attachment");
    QVERIFY(attachment.toLongLong() > 0);
    QCOMPARE(readWriteTransactionsOf(attachment), 0);
    QCOMPARE(counter->send(scanCommand("601", "12345678", "00001")), "ok");
    QCOMPARE(counter->send(scanCommand("601", "NOSUCH", "00001")), "ok");
    for (const char* command : {"validate", "recheck", "upload"}) {
        QCOMPARE(counter->send(command), "ok");
        QVERIFY2(readWriteTransactionsOf(attachment) == 0, command);
    }
}

QTEST_GUILESS_MAIN(StationsTest)
#include "test_stations.moc"
