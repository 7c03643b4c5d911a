#pragma once

#include "scan/StringGrid.h"

#include <QElapsedTimer>
#include <QList>

// How a long command (a validation pass, an import) shares the user-interface thread with the
// window: it lets the window handle events every few milliseconds, and the rows it adds reach
// the grids' views in batches.

// Tells a long command when to let the window handle events: once the
// interval has passed since it last did.
class EventPacer
{
public:
    explicit EventPacer(qint64 intervalMs) : m_intervalMs(intervalMs) { m_sinceLast.start(); }
    bool due()
    {
        if (!m_sinceLast.hasExpired(m_intervalMs))
            return false;
        m_sinceLast.restart();
        return true;
    }

private:
    qint64 m_intervalMs;
    QElapsedTimer m_sinceLast;
};

// While it lives, rows added to the grids reach their views in one notice per
// grid whenever announce() is called, and at its end.
class HeldGridRows
{
public:
    explicit HeldGridRows(const QList<StringGrid*>& grids) : m_grids(grids)
    {
        for (StringGrid* grid : m_grids)
            grid->holdRowInsertions();
    }
    ~HeldGridRows()
    {
        for (StringGrid* grid : m_grids)
            grid->releaseRowInsertions();
    }
    HeldGridRows(const HeldGridRows&) = delete;
    HeldGridRows& operator=(const HeldGridRows&) = delete;

    void announce()
    {
        for (StringGrid* grid : m_grids) {
            grid->releaseRowInsertions();
            grid->holdRowInsertions();
        }
    }

private:
    QList<StringGrid*> m_grids;
};
