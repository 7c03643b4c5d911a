#pragma once

#include "platform/OperatorMessage.h"

#include <QString>

#include <functional>

class QWidget;

// Shows a message and waits until the operator closes it.
using MessagePresenter = std::function<void(const OperatorMessage&)>;

// A message box with an OK button.
void showOperatorMessage(const OperatorMessage& message);

// Each message into the support log, then shown by `show`.
MessagePresenter loggingEachMessage(MessagePresenter show);

// A question with Yes and No, No the default; the question and the answer go into the support log.
bool operatorAnswersYes(QWidget* parent, const QString& question);
