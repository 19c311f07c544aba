#include "core/AppMode.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(AppMode mode)
{
    switch (mode) {
    case AppMode::build: return QStringLiteral("build");
    case AppMode::review: return QStringLiteral("review");
    }
    return {};
}

template <>
std::optional<AppMode> fromString<AppMode>(QStringView text)
{
    return caseNamed<AppMode>(text, allAppModes);
}

QString title(AppMode mode)
{
    switch (mode) {
    case AppMode::build: return QCoreApplication::translate("AppMode", "Build");
    case AppMode::review: return QCoreApplication::translate("AppMode", "Review");
    }
    return {};
}

QString choice(AppMode mode)
{
    switch (mode) {
    case AppMode::build:
        return QCoreApplication::translate("AppMode", "I make a project and give screenshots to an AI agent");
    case AppMode::review:
        return QCoreApplication::translate("AppMode", "I check someone's work and send edits");
    }
    return {};
}

} // namespace tolvan
