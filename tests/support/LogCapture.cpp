#include "support/LogCapture.h"

#include "core/Log.h"
#include "platform/XdgPaths.h"

#include <QFile>
#include <QRegularExpression>

namespace tolvan::test {

LogCapture::LogCapture()
    : m_path(XdgPaths::logDir() + "/tolvan.log")
{
    Log::flush();
    m_start = QFile(m_path).size();
}

QStringList LogCapture::lines() const
{
    Log::flush();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A rotation since the start leaves a shorter file: read it whole.
    if (file.size() >= m_start)
        file.seek(m_start);
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

QStringList LogCapture::entries() const
{
    static const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\w+)\] )");
    QStringList result;
    for (const QString& line : lines()) {
        const auto match = stamp.match(line);
        if (match.hasMatch())
            result << match.captured(1) + ' ' + line.mid(match.capturedLength());
        else
            result << line; // not a line the log wrote: kept as it is
    }
    return result;
}

bool LogCapture::contains(const QString& message) const
{
    for (const QString& entry : entries()) {
        const qsizetype colon = entry.indexOf(": ");
        if (colon >= 0 && entry.mid(colon + 2) == message)
            return true;
    }
    return false;
}

} // namespace tolvan::test
