#pragma once

#include <QString>

// What the server reports when a transaction that waits for a lock gives up because its lock
// timeout ran out; one that does not wait is refused at once with "lock conflict on no wait
// transaction".
inline const QString lockTimedOut = QStringLiteral("lock time-out on wait transaction");
