#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// Sets an environment variable for the life of the guard and puts back what was there before.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
    }
    EnvironmentGuard(const char* name, const QByteArray& value) : EnvironmentGuard(name)
    {
        qputenv(m_name, value);
    }
    ~EnvironmentGuard()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* m_name = nullptr;
    bool m_wasSet = false;
    QByteArray m_previous;
};
