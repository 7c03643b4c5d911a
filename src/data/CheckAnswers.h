#pragma once

#include "platform/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the checks learned from the database, remembered for as long as the
// answers cannot change: the transaction sees a snapshot, so until it ends or
// the program itself writes, the same question gets the same answer. The
// owner forgets everything when the transaction's generation moves on.
struct CheckAnswers
{
    struct Item
    {
        QString description;
        Currency sellPrice;
        QString itemNumberText;
    };
    // The size columns of a department row in order, up to a column the row
    // lacks; reading that column fails with the message kept here.
    struct DepartmentSizes
    {
        QStringList sizes;
        std::optional<QString> missingColumnError;
    };

    QHash<qint64, std::optional<Item>> itemsByNumber;
    QHash<QString, std::optional<Item>> itemsByBarcode;
    QHash<std::pair<qint32, QString>, std::optional<QString>> sizeDescriptions;
    QHash<qint32, std::optional<DepartmentSizes>> departments;
    QHash<QString, qint64> locationCounts;

    // Valid only for the transaction generation they were learned in.
    quint64 generation = 0;

    void forgetUnless(quint64 currentGeneration)
    {
        if (currentGeneration == generation)
            return;
        *this = CheckAnswers();
        generation = currentGeneration;
    }
};
