#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <stdexcept>

// A log of a soak's run: one line a call, after the time of day, written through at once so that
// a run that ends badly leaves all of it. Use it from one thread.
class RunLog
{
public:
    explicit RunLog(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    void write(const QString& line)
    {
        m_file.write(
            (QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line + u'\n')
                .toUtf8());
        m_file.flush();
    }

private:
    QFile m_file;
};
