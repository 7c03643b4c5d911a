/*
 * Draws random batches of scan lines for the stations and records what it handed out. A batch gets
 * bays of its own and, by chance or through shareNextBatches, a pair of bays that a second station
 * may count too. One mutex guards the bay counters, the shared groups and the record; the public
 * members that use these take it, and the private helpers run with it already held. As the
 * stations share the groups, a batch depends on the order of their calls as well as on its random
 * numbers.
 */
#include "SoakPlan.h"

#include "ValidationFixture.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 firstItem = 123400000; // department 1234
constexpr qint32 lastShortLayoutBay = 999;
constexpr int baysPerSharedGroup = 2;

// Stations count from 0. Station 0 starts at 123410000 and station 8, the last of nine, ends at
// 123490039; a tenth would start at 123500000 and leave department 1234.
qint64 itemOf(int station, int index)
{
    return firstItem + (station + 1) * 10000 + index;
}

int between(std::mt19937_64& random, int least, int most)
{
    return std::uniform_int_distribution<int>(least, most)(random);
}

bool chance(std::mt19937_64& random, double probability)
{
    return std::bernoulli_distribution(probability)(random);
}

} // namespace

QString CountedLine::barcode() const
{
    return QString::number(item) + QStringLiteral("974");
}

QString CountedLine::scannerText(bool spoiled) const
{
    // A quantity of 37 becomes 00037, or 0037x when spoiled, so the field is five characters wide
    // either way.
    const QString quantityField = spoiled ? QString::number(quantity).rightJustified(4, u'0') + u'x'
                                          : QString::number(quantity).rightJustified(5, u'0');
    return scanLine(QString::number(bay), barcode(), quantityField);
}

QString intakeName(Intake intake)
{
    switch (intake) {
    case Intake::Buffer:
        return QStringLiteral("buffer");
    case Intake::LongImport:
        return QStringLiteral("long-layout import");
    case Intake::ShortImport:
        return QStringLiteral("short-layout import");
    case Intake::Serial:
        return QStringLiteral("serial port");
    }
    return {};
}

// Accepts the barcode with its size code or the bare item number. The pointer leads into lines, so
// it lasts no longer than the batch and its unchanged list; null means that the batch has no such
// line.
const CountedLine* Batch::find(qint32 bay, const QString& barcodeOrItem) const
{
    for (const CountedLine& line : lines) {
        if (line.bay == bay &&
            (line.barcode() == barcodeOrItem || QString::number(line.item) == barcodeOrItem))
            return &line;
    }
    return nullptr;
}

QStringList Batch::bays() const
{
    QStringList names;
    for (const CountedLine& line : lines) {
        if (!names.contains(QString::number(line.bay)))
            names << QString::number(line.bay);
    }
    return names;
}

QString SoakPlan::fixtureSql(int stations)
{
    QString sql = QStringLiteral("insert into dept (department, size01) values (1234, 'M');\n"
                                 "insert into dept_Size (dept, size_numeric, size_Desc) values "
                                 "(1234, '974', 'Medium');\n");
    for (int station = 0; station < stations; ++station) {
        for (int index = 0; index < itemsPerStation; ++index)
            sql += QStringLiteral("insert into item (item_number, intbarcode, Item_Description, "
                                  "Current_Sell_Price, Department) values (%1, '%1', 'Soak item "
                                  "%2 of station %3', 9.5, 1234);\n")
                       .arg(itemOf(station, index))
                       .arg(index + 1)
                       .arg(station + 1);
    }
    return sql;
}

Batch SoakPlan::nextBatch(int station, int number, std::mt19937_64& random)
{
    const std::lock_guard lock(m_mutex);
    Batch batch;
    batch.station = station;
    batch.number = number;
    batch.intake = Intake(between(random, 0, 3));
    if (batch.intake == Intake::ShortImport && m_nextShortLayoutBay > lastShortLayoutBay)
        batch.intake = Intake::Buffer;
    const int ownBays =
        batch.intake == Intake::ShortImport ? between(random, 1, 2) : between(random, 1, 3);
    for (int bay = 0; bay < ownBays; ++bay)
        addBayLines(batch, newOwnBay(batch.intake), between(random, 1, 4), random);
    // A short-layout file holds three-digit bays only; the shared ones have five.
    if (batch.intake != Intake::ShortImport) {
        // A short-layout batch takes no shared group, so one meant for its station stays open for
        // a later batch by another intake. The rendezvous stays null for groups formed by chance.
        if (const std::optional<int> group = takeSharedGroup(station, random)) {
            for (const qint32 bay : m_groups[size_t(*group)].bays)
                addBayLines(batch, bay, between(random, 1, 3), random);
            batch.rendezvous = m_groups[size_t(*group)].rendezvous;
        }
    }
    // Spoiled quantities come from the scanner; the import files are exports that checked them.
    if (batch.intake == Intake::Buffer || batch.intake == Intake::Serial) {
        for (int index = 0; index < batch.lines.size(); ++index) {
            if (chance(random, 0.15))
                batch.spoiled << index;
        }
    }
    m_lines.insert(m_lines.end(), batch.lines.cbegin(), batch.lines.cend());
    return batch;
}

// The two stations must differ: a station takes a group once, and meantFor keeps others from
// filling the second place.
void SoakPlan::shareNextBatches(int first, int second)
{
    const std::lock_guard lock(m_mutex);
    SharedGroup& group = newSharedGroup();
    group.meantFor = {first, second};
    group.rendezvous = std::make_shared<UploadRendezvous>();
}

std::vector<CountedLine> SoakPlan::lines() const
{
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

// A group meant for this station first; then, now and then, one that another station counts.
std::optional<int> SoakPlan::takeSharedGroup(int station, std::mt19937_64& random)
{
    // When station 2 takes a group meant for 2 and 5, it closes to 2 but stays open to 5; once
    // both have it, it is closed.
    const auto open = [station](const SharedGroup& group) {
        return group.countedBy.size() < 2 && !group.countedBy.contains(station);
    };
    std::optional<int> taken;
    for (int index = 0; index < int(m_groups.size()) && !taken; ++index) {
        const SharedGroup& group = m_groups[size_t(index)];
        if (open(group) && group.meantFor.contains(station))
            taken = index;
    }
    // A lone station could never find a second one for the group. Groups with a meantFor are
    // passed over, so an outsider cannot use up a place in them.
    if (!taken && m_stations > 1 && chance(random, 0.6)) {
        for (int index = 0; index < int(m_groups.size()) && !taken; ++index) {
            if (open(m_groups[size_t(index)]) && m_groups[size_t(index)].meantFor.isEmpty())
                taken = index;
        }
        if (!taken) {
            newSharedGroup();
            taken = int(m_groups.size()) - 1;
        }
    }
    if (taken)
        m_groups[size_t(*taken)].countedBy << station;
    return taken;
}

// The first group gets bays 60000 and 60001, the next 60002 and 60003. The reference holds only
// until another group is added, as the vector may move its elements.
SoakPlan::SharedGroup& SoakPlan::newSharedGroup()
{
    SharedGroup& group = m_groups.emplace_back();
    for (int bay = 0; bay < baysPerSharedGroup; ++bay)
        group.bays << m_nextSharedBay++;
    return group;
}

qint32 SoakPlan::newOwnBay(Intake intake)
{
    return intake == Intake::ShortImport ? m_nextShortLayoutBay++ : m_nextOwnBay++;
}

// Taking the first lineCount of the shuffled indexes keeps the items within a bay distinct, which
// separate draws would not. lineCount must not exceed itemsPerStation; an item may recur in
// another bay.
void SoakPlan::addBayLines(Batch& batch, qint32 bay, int lineCount, std::mt19937_64& random)
{
    std::vector<int> items(itemsPerStation);
    std::iota(items.begin(), items.end(), 0);
    std::shuffle(items.begin(), items.end(), random);
    for (int line = 0; line < lineCount; ++line)
        batch.lines << CountedLine{batch.station, bay, itemOf(batch.station, items[size_t(line)]),
                                   between(random, 1, 999)};
}
