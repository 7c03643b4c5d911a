#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Two connected pseudo-terminals made by socat: a serial line or a printer line for one test.
// The program end is the device the program opens (the scanner's port, the printer device); the
// test end is where the test writes what the scanner sends and reads what the program printed.
// Both ends are raw without echo unless the program end is given other socat options (a printer
// line with the driver's output processing on). The ends are links in the given folder, or in a
// temporary one of the pair's own.
//
// Owns the socat process and the test end's descriptor; use it from one thread. send() may also
// run on a helper thread while the owning thread handles events.
class PseudoTerminalPair
{
public:
    struct Options
    {
        QString folder = {}; // empty: a temporary folder of the pair's own
        QString name = QStringLiteral("line");
        QString programEndOptions = QStringLiteral("raw,echo=0");
    };

    PseudoTerminalPair() : PseudoTerminalPair(Options{}) {}
    explicit PseudoTerminalPair(Options options);
    ~PseudoTerminalPair();
    PseudoTerminalPair(const PseudoTerminalPair&) = delete;
    PseudoTerminalPair& operator=(const PseudoTerminalPair&) = delete;

    // Starts socat, waits until both ends exist and opens the test end. False when they do not
    // come. After stop() it starts a new pair under the same names: the device plugged in again.
    bool start();
    // Ends socat, so both pseudo-terminals go away: an unplugged scanner or printer.
    void stop();
    // socat's process id, for a helper thread that must pull the plug while the owning thread is
    // blocked (a program writing to a full line).
    qint64 processId() const { return m_socat.processId(); }

    QString programEnd() const { return m_folder + u'/' + m_name; }
    QString testEnd() const { return programEnd() + QStringLiteral("-test"); }
    // The /dev/pts name the program end's link points to.
    QString programDevice() const;

    // Writes all bytes into the test end. False on a short write.
    bool send(const QByteArray& bytes);

    // Everything received at the test end so far, after waiting (with a deadline) until it is
    // complete. Whatever arrived is returned either way: the caller's comparison shows what is
    // missing.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& complete);
    QByteArray receiveAtLeast(qsizetype bytes);

private:
    void drain();

    QTemporaryDir m_ownFolder;
    QString m_folder;
    QString m_name;
    QString m_programEndOptions;
    QProcess m_socat;
    int m_testDescriptor = -1;
    QByteArray m_received;
};

// The output speed (a termios B... value) and the control and input flags a descriptor of this
// process that has `devicePath` open is set to; found through /proc/self/fd, so the device is
// not opened a second time.
struct LineSettings
{
    bool found = false;
    unsigned speed = 0;
    unsigned controlFlags = 0;
    unsigned inputFlags = 0;
};
LineSettings lineSettingsOfOpenDevice(const QString& devicePath);
