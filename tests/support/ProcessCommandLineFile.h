#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>

// A real file that stops reading part-way, as one on a failing disk does: the command line of a
// process of its own, /proc/<pid>/cmdline. While the process runs, the file holds `text`, then a
// NUL and the line "infinity". Once the process has ended, every further read fails with ESRCH
// ("No such process"), also where the file was opened before. The text is ASCII without NUL, at
// most 128 KiB less one byte (the longest argument Linux passes on).
class ProcessCommandLineFile
{
public:
    explicit ProcessCommandLineFile(const QByteArray& text) : m_text(text)
    {
        // bash gives the process the text for its name, which the command line begins with, and
        // sleep waits for the end.
        m_process.start(QStringLiteral("bash"),
                        {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep infinity"),
                         QString::fromLatin1(text)});
        if (m_process.waitForStarted())
            m_path = QStringLiteral("/proc/%1/cmdline").arg(m_process.processId());
    }
    ~ProcessCommandLineFile() { failReads(); }
    ProcessCommandLineFile(const ProcessCommandLineFile&) = delete;
    ProcessCommandLineFile& operator=(const ProcessCommandLineFile&) = delete;

    // Waits until the file holds the text; false when it does not within seconds.
    bool holdsText()
    {
        return !m_path.isEmpty() &&
               QTest::qWaitFor([this] { return readFileBytes(m_path).startsWith(m_text); }, 10000);
    }
    const QString& path() const { return m_path; }

    // Ends the process and waits until it is gone: from then on, every read of the file fails.
    void failReads()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QByteArray m_text;
    QProcess m_process;
    QString m_path;
};
