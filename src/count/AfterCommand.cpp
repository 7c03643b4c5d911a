#include "count/AfterCommand.h"

AfterCommand::Running::Running(AfterCommand& after, Kind kind) : m_after(after), m_kind(kind)
{
    ++m_after.m_running;
    if (kind != Kind::Command)
        ++m_after.m_textHolders;
    if (kind == Kind::DatabaseWait)
        ++m_after.m_databaseWaits;
}

AfterCommand::Running::~Running()
{
    m_after.end(m_kind);
}

AfterCommand::AfterCommand(std::function<void(const QString&)> addToBuffer)
    : m_addToBuffer(std::move(addToBuffer))
{
}

void AfterCommand::end(Kind kind)
{
    --m_running;
    if (kind != Kind::Command)
        --m_textHolders;
    if (kind == Kind::DatabaseWait)
        --m_databaseWaits;
    if (m_running > 0)
        return;
    // A wait returns into the database call that it waited for, so what waited runs only once
    // that has returned too.
    if (kind == Kind::DatabaseWait)
        QMetaObject::invokeMethod(this, &AfterCommand::runWhatWaited, Qt::QueuedConnection);
    else
        runWhatWaited();
}

void AfterCommand::addText(const QString& text)
{
    if (m_textHolders > 0 || !m_heldText.isEmpty())
        m_heldText += text;
    else
        m_addToBuffer(text);
}

bool AfterCommand::takeBackHeldText(const QString& text)
{
    if (m_heldText.isEmpty() || !m_heldText.endsWith(text))
        return false;
    m_heldText.chop(text.size());
    return true;
}

void AfterCommand::run(std::function<void()> action)
{
    if (commandRunning() || m_runningWhatWaited) {
        m_actions.push_back(std::move(action));
        return;
    }
    action();
}

// An action may show a message and so handle events: what arrives meanwhile waits its turn.
void AfterCommand::runWhatWaited()
{
    if (commandRunning() || m_runningWhatWaited)
        return;
    m_runningWhatWaited = true;
    if (!m_heldText.isEmpty())
        m_addToBuffer(std::exchange(m_heldText, {}));
    while (!m_actions.empty() && !commandRunning()) {
        const std::function<void()> action = std::move(m_actions.front());
        m_actions.pop_front();
        action();
    }
    m_runningWhatWaited = false;
}
