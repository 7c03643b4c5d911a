#pragma once

#include <QString>
#include <QtGlobal>

#include <variant>
#include <vector>

// A value bound to a statement parameter: whole numbers go in as BIGINT,
// text as VARCHAR in the connection's character set.
using SqlValue = std::variant<qint64, QString>;
using SqlParams = std::vector<SqlValue>;
