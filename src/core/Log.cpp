#include "core/Log.h"

#include "core/LogFile.h"

#include <QDir>

namespace tolvan::Log {

QString tag(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("DEBUG");
    case Level::info: return QStringLiteral("INFO");
    case Level::error: return QStringLiteral("ERROR");
    }
    return {};
}

QString name(Category category)
{
    switch (category) {
    case Category::app: return QStringLiteral("app");
    case Category::permissions: return QStringLiteral("permissions");
    case Category::trigger: return QStringLiteral("trigger");
    case Category::capture: return QStringLiteral("capture");
    case Category::pipeline: return QStringLiteral("pipeline");
    case Category::output: return QStringLiteral("output");
    case Category::settings: return QStringLiteral("settings");
    case Category::voice: return QStringLiteral("voice");
    case Category::privacy: return QStringLiteral("privacy");
    }
    return {};
}

void write(Level level, Category category, const QString& message)
{
    LogFile::shared().append(level, category, message);
}

void flush()
{
    LogFile::shared().flush();
}

void stopFileLogging()
{
    LogFile::shared().stopFileLogging();
}

QString errorText(const std::error_code& error)
{
    const std::error_category& category = error.category();
    const bool errnoValue = category == std::system_category() || category == std::generic_category();
    const QString domain = errnoValue ? QStringLiteral("system") : QString::fromUtf8(category.name());
    return domain + ' ' + QString::number(error.value());
}

QString shortPath(const QString& path)
{
    const QString home = QDir::homePath();
    // A home of "/" would turn every path into "~…"; leave paths alone then.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == '/')
        return '~' + path.mid(home.size());
    return path;
}

} // namespace tolvan::Log
