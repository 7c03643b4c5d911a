/*
 * Compares the lines the stations counted with what the database holds in Stock_take and sorts the
 * differences into a verdict. readStockTake() fetches the table as one entry per location and
 * item; checkStockTake() indexes those entries, groups the lines by bay and station, and lets a
 * BayJudge decide bay by bay. The judge marks the entries it meets in a shared set, so that the
 * leftovers can be counted as unexpected rows. All bays must therefore be judged before that last
 * pass.
 */
#include "StockTakeCheck.h"

#include "data/DataModule.h"

#include <QHash>

#include <map>
#include <set>

namespace {

using BayItem = std::pair<qint32, qint64>;
// A bay's lines, station by station.
using BayLines = std::map<int, std::vector<CountedLine>>;

// Holds only references: the verdict, the entries and the set belong to checkStockTake() and must
// outlive it. Counters and findings add up over the calls of judge().
class BayJudge
{
public:
    BayJudge(StockTakeVerdict& verdict, const std::map<BayItem, StockTakeEntry>& stockTake,
             std::set<BayItem>& explained)
        : m_verdict(verdict), m_stockTake(stockTake), m_explained(explained)
    {
    }

    void judge(qint32 bay, const BayLines& stations)
    {
        // Only stations with a line found get a key. Bay and item alone decide the match, since a
        // wrong quantity still shows that the station uploaded.
        std::map<int, int> uploadedLines;
        for (const auto& [station, lines] : stations) {
            for (const CountedLine& line : lines) {
                if (m_stockTake.count({bay, line.item}))
                    ++uploadedLines[station];
            }
        }
        if (uploadedLines.empty()) {
            // With nothing found, nothing tells whose count was to be saved, so the smaller one is
            // the least that is missing: counts of 2 and 1 lines give 1 lost. The remaining lines
            // enter no counter.
            const auto fewest = std::min_element(
                stations.cbegin(), stations.cend(), [](const auto& first, const auto& second) {
                    return first.second.size() < second.second.size();
                });
            m_verdict.lost += int(fewest->second.size());
            finding(QStringLiteral("bay %1: no line in Stock_take (station %2 counted %3)")
                        .arg(bay)
                        .arg(fewest->first + 1)
                        .arg(fewest->second.size()));
            return;
        }
        // The station with the most lines found is taken as the first to upload; a tie goes to the
        // lower number. With 2 lines found for one station and 1 for another, the latter's line
        // counts as doubled.
        const int first = std::max_element(uploadedLines.cbegin(), uploadedLines.cend(),
                                           [](const auto& one, const auto& other) {
                                               return one.second < other.second;
                                           })
                              ->first;
        for (const auto& [station, lines] : stations) {
            for (const CountedLine& line : lines) {
                if (station == first)
                    judgeLine(line);
                else
                    judgeLineOfSecondCount(line, first);
            }
        }
    }

private:
    void judgeLine(const CountedLine& line)
    {
        const auto found = m_stockTake.find({line.bay, line.item});
        if (found == m_stockTake.cend()) {
            ++m_verdict.lost;
            finding(QStringLiteral("bay %1, item %2 (station %3, quantity %4): not in Stock_take")
                        .arg(line.bay)
                        .arg(line.item)
                        .arg(line.station + 1)
                        .arg(line.quantity));
            return;
        }
        // Marked before the quantity is judged, so that a faulty entry is not reported again as
        // unexpected.
        m_explained.insert(found->first);
        const StockTakeEntry& entry = found->second;
        if (entry.rows == 1 && entry.quantity == line.quantity) {
            ++m_verdict.once;
            return;
        }
        // For 5 scanned, one row of 10 is a multiple and counts as doubled, one row of 6 as a
        // wrong quantity. Two rows count as doubled whatever their sum.
        const bool multiple = entry.quantity % line.quantity == 0 && entry.quantity > line.quantity;
        ++(entry.rows > 1 || multiple ? m_verdict.doubled : m_verdict.wrongQuantity);
        finding(QStringLiteral("bay %1, item %2 (station %3): %4 rows of %5 in Stock_take, %6 "
                               "scanned")
                    .arg(line.bay)
                    .arg(line.item)
                    .arg(line.station + 1)
                    .arg(entry.rows)
                    .arg(entry.quantity)
                    .arg(line.quantity));
    }

    void judgeLineOfSecondCount(const CountedLine& line, int firstStation)
    {
        const auto found = m_stockTake.find({line.bay, line.item});
        if (found == m_stockTake.cend()) {
            // Being left out is the right outcome for a second count, so it adds no finding.
            ++m_verdict.rejected;
            return;
        }
        m_explained.insert(found->first);
        ++m_verdict.doubled;
        finding(QStringLiteral("bay %1, item %2: station %3's line in Stock_take beside station "
                               "%4's count of the bay")
                    .arg(line.bay)
                    .arg(line.item)
                    .arg(line.station + 1)
                    .arg(firstStation + 1));
    }

    void finding(const QString& text) { m_verdict.findings << text; }

    StockTakeVerdict& m_verdict;
    const std::map<BayItem, StockTakeEntry>& m_stockTake;
    std::set<BayItem>& m_explained;
};

} // namespace

// Repeated rows of a bay and item come back as one entry, with their number in rows and their sum
// in quantity. The location is read as text and trimmed; text that is no number becomes bay 0.
QList<StockTakeEntry> readStockTake(TDM1& dm)
{
    QList<StockTakeEntry> entries;
    IBQuery& query = dm.IBQuery1;
    for (query.open(QStringLiteral("select location, item_number, count(*) as found, sum(qty) as "
                                   "quantity from stock_take group by location, item_number"));
         !query.eof(); query.next())
        entries << StockTakeEntry{query.fieldAsString(QStringLiteral("location")).trimmed().toInt(),
                                  query.fieldAsInteger(QStringLiteral("item_number")),
                                  int(query.fieldAsInteger(QStringLiteral("found"))),
                                  query.fieldAsInteger(QStringLiteral("quantity"))};
    query.close();
    return entries;
}

StockTakeVerdict checkStockTake(const std::vector<CountedLine>& lines,
                                const QList<StockTakeEntry>& stockTake)
{
    std::map<BayItem, StockTakeEntry> entries;
    for (const StockTakeEntry& entry : stockTake)
        entries[{entry.bay, entry.item}] = entry;
    std::map<qint32, BayLines> bays;
    for (const CountedLine& line : lines)
        bays[line.bay][line.station].push_back(line);

    StockTakeVerdict verdict;
    verdict.lines = int(lines.size());
    std::set<BayItem> explained;
    BayJudge judge(verdict, entries, explained);
    for (const auto& [bay, stations] : bays)
        judge.judge(bay, stations);
    // Catches bays nobody counted as well as foreign items in counted bays. It adds entry.rows, so
    // one entry of two rows counts 2.
    for (const auto& [key, entry] : entries) {
        if (explained.count(key))
            continue;
        verdict.unexpectedRows += entry.rows;
        verdict.findings << QStringLiteral("bay %1, item %2: %3 rows that no line explains")
                                .arg(key.first)
                                .arg(key.second)
                                .arg(entry.rows);
    }
    return verdict;
}
