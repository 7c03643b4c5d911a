#pragma once

#include <QString>

// Shows a message in a box with an OK button and waits until the operator
// closes it.
void showOperatorMessage(const QString& message);
