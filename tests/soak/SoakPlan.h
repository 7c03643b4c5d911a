#pragma once

#include "UploadRendezvous.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

// One generated scan line. Its bay and item identify it: a station scans each of its items at
// most once in a bay, and no two stations share items, so a Stock_take row of that bay and item
// can only be this line's.
struct CountedLine
{
    int station = 0;
    qint32 bay = 0;
    qint64 item = 0;
    int quantity = 0;

    // The item number and the size code 974 (M).
    QString barcode() const;
    // As the scanner sends it: bay in 5 characters, barcode in 14, quantity in 5; a spoiled line
    // has a quantity that is not a number, which the operator corrects in the error grid.
    QString scannerText(bool spoiled = false) const;

    bool operator==(const CountedLine&) const = default;
};

// How a batch reaches the station.
enum class Intake
{
    Buffer,      // the scanner's text arrives as the serial handler hands it on
    LongImport,  // Import File, a long-layout file
    ShortImport, // Import File, a short-layout file (three-digit bays)
    Serial,      // the scanner's port: a pseudo-terminal
};
QString intakeName(Intake intake);

// What one station counts in one go: scanned, validated, corrected, uploaded.
struct Batch
{
    int station = 0;
    int number = 0;
    Intake intake = Intake::Buffer;
    QList<CountedLine> lines;
    // Lines first scanned with a spoiled quantity.
    QList<int> spoiled;
    // Where the station waits for another one before its upload, when both count the same bays.
    std::shared_ptr<UploadRendezvous> rendezvous;

    const CountedLine* find(qint32 bay, const QString& barcodeOrItem) const;
    QStringList bays() const;
};

// The lines a soak hands out, made from its seed, and the record of all of them. Bays of a
// station's own, and bays shared: each shared group of bays is counted by two stations, so that
// one of them finds it already counted. Thread-safe.
class SoakPlan
{
public:
    static constexpr int itemsPerStation = 40;
    static constexpr int maximumStations = 9;

    explicit SoakPlan(int stations) : m_stations(stations) {}

    // The POS rows the lines need: every station's items, in department 1234 with size M.
    static QString fixtureSql(int stations);

    // The station's next batch, drawn with its own random numbers.
    Batch nextBatch(int station, int number, std::mt19937_64& random);
    // A shared group for these two stations only: the next batch of each counts it, and they
    // meet before they upload it.
    void shareNextBatches(int first, int second);

    // Every line handed out so far.
    std::vector<CountedLine> lines() const;

private:
    struct SharedGroup
    {
        QList<qint32> bays;
        QList<int> countedBy;
        // Empty: any two stations.
        QList<int> meantFor;
        std::shared_ptr<UploadRendezvous> rendezvous;
    };

    std::optional<int> takeSharedGroup(int station, std::mt19937_64& random);
    SharedGroup& newSharedGroup();
    qint32 newOwnBay(Intake intake);
    void addBayLines(Batch& batch, qint32 bay, int lineCount, std::mt19937_64& random);

    const int m_stations;
    mutable std::mutex m_mutex;
    std::vector<SharedGroup> m_groups;
    std::vector<CountedLine> m_lines;
    qint32 m_nextOwnBay = 10000;
    qint32 m_nextShortLayoutBay = 100;
    qint32 m_nextSharedBay = 60000;
};
