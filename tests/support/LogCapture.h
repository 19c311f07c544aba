#pragma once

#include <QString>
#include <QStringList>

namespace tolvan::test {

// Reads what the program logged to its real log file since the capture was
// made: construct one, run the code under test, then ask for the lines.
class LogCapture {
public:
    LogCapture();

    // Flushes the log and returns the file's new lines, whole, in order.
    QStringList lines() const;

    // The new lines reduced to "<level> <category>: <message>", without the
    // time stamp, e.g. "INFO settings: mode → review".
    QStringList entries() const;

    // True when some new line's message equals `message` exactly.
    bool contains(const QString& message) const;

private:
    QString m_path;
    qint64 m_start = 0;
};

} // namespace tolvan::test
