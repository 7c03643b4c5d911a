#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The scanner's serial line for one test: a pseudo-terminal pair made by socat, both ends raw
// without echo. The scanner end is what the program opens as its serial port; the far end is
// where the test writes what the scanner sends. The ends are links in a folder of the test's. Owns
// the socat process and the far end's descriptor; one thread.
class SimulatedScannerLine
{
public:
    SimulatedScannerLine(const QString& folder, const QString& name);
    ~SimulatedScannerLine();
    SimulatedScannerLine(const SimulatedScannerLine&) = delete;
    SimulatedScannerLine& operator=(const SimulatedScannerLine&) = delete;

    // Starts socat and waits until both ends exist. False when they do not come.
    bool start();
    // Ends socat: both pseudo-terminals go away.
    void stop();

    QString scannerEnd() const { return m_scannerEnd; }
    QString farEnd() const { return m_farEnd; }
    // The /dev/pts name the scanner end's link points to.
    QString scannerDevice() const;

    // Writes all bytes into the far end. False on a short write.
    bool send(const QByteArray& bytes);

private:
    QProcess m_socat;
    QString m_scannerEnd;
    QString m_farEnd;
    int m_farDescriptor = -1;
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
