/*
 * Judges scan lines and error rows and puts each result into the ready or the error grid.
 * examineLine and recheckRow both run the item check first, then work out department and size with
 * the shared m_currentItem, and end in addReadyRowOfCurrentItem when the checks pass. A lost
 * database connection passes through to the caller, while other standard exceptions become the
 * reason text of an error row.
 */
#include "ScanExaminer.h"

#include "ResultGrids.h"
#include "ScanLine.h"
#include "data/DataModule.h"
#include "platform/Currency.h"
#include "platform/Errors.h"
#include "platform/Integers.h"
#include "platform/TextRules.h"

#include <exception>

using namespace ResultGrids;

namespace {

// The size code ends at character 12, so a shorter trimmed barcode does not carry a whole one and
// gets the default below.
constexpr int sizedBarcodeLength = 12;
const QString sizeOfUnsizedBarcode = QStringLiteral("001");

} // namespace

qint32 addQuantity(qint32 total, qint32 quantity)
{
    // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 plus 1 gives
    // -2147483648.
    return qint32(quint32(total) + quint32(quantity));
}

qint32 subtractQuantity(qint32 total, qint32 quantity)
{
    return qint32(quint32(total) - quint32(quantity));
}

qint32 ScanExaminer::examineLine(const QString& line)
{
    const ScanLine cut = ScanLine::cut(line);
    try {
        const qint32 quantity = cut.quantity();
        const QString quantityText = QString::number(quantity);
        const QString code = trimBlanks(cut.barcode);
        if (!m_dm.ValidateItem(code)) {
            AddErrorRow(m_errors, cut.location, cut.barcode, quantityText,
                        QStringLiteral("Item Number Is Not Valid"));
            return 0;
        }
        m_currentItem.sSize = code.size() >= sizedBarcodeLength ? ScanLine::sizeCodeOf(cut.barcode)
                                                                : sizeOfUnsizedBarcode;
        const qint32 department = departmentOfCurrentItem();
        if (!m_settings.Use_Dept_Size)
            m_currentItem.sSize = m_dm.ConverSize(department, m_currentItem.sSize);
        if (!m_dm.ValidateSize(department, m_currentItem.sSize)) {
            AddErrorRow(m_errors, cut.location, cut.barcode, quantityText,
                        QStringLiteral("The Size Is Not Valid For This Department"));
            return 0;
        }
        if (!m_dm.CheckLocation(cut.location)) {
            AddErrorRow(m_errors, cut.location, cut.barcode, quantityText, bayAlreadyScanned);
            return 0;
        }
        addReadyRowOfCurrentItem(cut.location, quantity, {cut.barcode});
        return quantity;
    } catch (const DatabaseConnectionLost&) {
        // Handlers are tried in order: behind the general one, a lost connection could end as an
        // error row for a good line.
        throw;
    } catch (const std::exception&) {
        // The field goes in as scanned, since its conversion may be what failed.
        AddErrorRow(m_errors, cut.location, cut.barcode, cut.quantityField,
                    QStringLiteral("Error"));
        return 0;
    }
}

void ScanExaminer::lookUpItemsAhead(const QStringList& lines)
{
    // Trimmed as in examineLine, so that the codes match those it asks for later.
    QStringList codes;
    for (const QString& line : lines)
        codes << trimBlanks(ScanLine::cut(line).barcode);
    m_dm.prefetchItems(codes);
}

void ScanExaminer::recheckErrors(qint32& total, const std::function<void()>& step)
{
    // The trailing blank row, and rows moved behind it, are not examined.
    int bound = m_errors.rowCountValue() - 1;
    QStringList codes;
    for (int row = 1; row < bound; ++row)
        codes << trimBlanks(m_errors.cell(ErrorColumn::Barcode, row));
    m_dm.prefetchItems(codes);
    // With a heading, three errors and the blank row, bound is 4 and rows 1 to 3 are examined.
    // When one moves, the next slides into its index, so row stays and bound drops to 3; a row put
    // back at the end lies outside bound and is not met twice.
    int row = 1;
    while (row < bound) {
        if (recheckRow(row, total) == RecheckOutcome::Moved) {
            --bound;
            step();
        } else {
            ++row;
        }
    }
}

ScanExaminer::RecheckOutcome ScanExaminer::recheckRow(int row, qint32& total)
{
    const QString location = m_errors.cell(ErrorColumn::Location, row);
    const QString barcode = m_errors.cell(ErrorColumn::Barcode, row);
    try {
        const qint32 quantity = toInt32(m_errors.cell(ErrorColumn::Quantity, row));
        if (!m_dm.ValidateItem(trimBlanks(barcode))) {
            m_errors.setCell(ErrorColumn::Reason, row, QStringLiteral("ItemCode Not Found"));
            return RecheckOutcome::Stays;
        }
        m_currentItem.sSize = ScanLine::sizeCodeOf(barcode);
        const qint32 department = departmentOfCurrentItem();
        if (!m_settings.Use_Dept_Size)
            m_currentItem.sSize = m_dm.ConverSize(department, ScanLine::sizeCodeOf(barcode));
        if (m_dm.ValidateSize(department, m_currentItem.sSize)) {
            // CheckLocation is not repeated here. The old reason is read while the row still
            // exists, and the origin records that the bay had been refused.
            const bool bayCheckWaived =
                m_errors.cell(ErrorColumn::Reason, row) == bayAlreadyScanned;
            addReadyRowOfCurrentItem(location, quantity, {barcode, bayCheckWaived});
            total = addQuantity(total, quantity);
        } else {
            AddErrorRow(m_errors, location, barcode, QString::number(quantity),
                        QStringLiteral("Invalid Department Size Combination"));
        }
        // Deleted last, so that an exception while adding the new row leaves the error row in
        // place and total unchanged.
        DeleteGridRows(m_errors, row, 1);
        return RecheckOutcome::Moved;
    } catch (const DatabaseConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        m_errors.setCell(ErrorColumn::Reason, row,
                         QStringLiteral("Error. Please Fix and Resubmit"));
        return RecheckOutcome::Stays;
    }
}

qint32 ScanExaminer::departmentOfCurrentItem() const
{
    // The department is the first four digits of the item code: 12345678 gives 1234.
    return toInt32(QString::number(m_currentItem.iItemCode).left(4));
}

// A bay that the upload cannot store would make the whole ready grid unloadable;
// the ready grid cannot be edited, so such a row stays an error row that the
// operator can correct.
void ScanExaminer::addReadyRowOfCurrentItem(const QString& location, qint32 quantity,
                                            const ReadyRowOrigin& origin)
{
    // Called for the exception it raises, and before the row is added, so that a refused bay
    // leaves no ready row.
    stockTakeLocation(location);
    AddReadyRow(m_ready, location, QString::number(m_currentItem.iItemCode), m_currentItem.sSize,
                QString::number(quantity), formatMoney(m_currentItem.cSell),
                m_currentItem.sDescription);
    // The last row is the blank one, so the row just added is the one before it: index 2 of 4.
    setReadyRowOrigin(m_ready, m_ready.rowCountValue() - 2, origin);
}
