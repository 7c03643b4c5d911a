#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

// Answers for the modal dialogs a command opens, given from inside the dialog's own event loop.

// While it lives, answers every message box that opens with `answer`, once the box is open. It
// keeps each box's text, and calls beforeAnswering (when given) while the box waits, where a test
// can act at that moment of the command.
class MessageBoxAnswers
{
public:
    explicit MessageBoxAnswers(QMessageBox::StandardButton answer,
                               std::function<void()> beforeAnswering = {})
        : m_answer(answer), m_beforeAnswering(std::move(beforeAnswering))
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { answerOpenBox(); });
        m_poll.start(10);
    }
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    // The texts of the boxes answered, in order, and beside them their informative texts.
    const QStringList& texts() const { return m_texts; }
    const QStringList& informativeTexts() const { return m_informativeTexts; }

private:
    void answerOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_texts << box->text();
        m_informativeTexts << box->informativeText();
        if (m_beforeAnswering)
            m_beforeAnswering();
        box->button(m_answer)->click();
    }

    QMessageBox::StandardButton m_answer;
    std::function<void()> m_beforeAnswering;
    QTimer m_poll;
    QStringList m_texts;
    QStringList m_informativeTexts;
};

// Answers the file dialog that the next command opens.
inline void answerFileDialog(const std::function<void(QFileDialog*)>& answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}
