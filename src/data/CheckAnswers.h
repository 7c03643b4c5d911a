#pragma once

#include "CountedBays.h"
#include "platform/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the checks learned from the database during one command (a validation pass, a recheck).
// The next command asks again, so that what other stations and the tills committed meanwhile is
// seen.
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
    CountedBays countedBays;
};
