#include "core/Log.h"

// Placeholder until the log writer lands.
namespace tolvan::Log {
QString tag(Level) { return {}; }
QString name(Category) { return {}; }
void write(Level, Category, const QString&) {}
void flush() {}
QString errorText(const std::error_code& error) { return "system " + QString::number(error.value()); }
QString shortPath(const QString& path) { return path; }
} // namespace tolvan::Log
