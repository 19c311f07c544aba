#pragma once

#include "core/Log.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tolvan {
class PermissionWatcher;
class Preferences;
class SystemFacts;
} // namespace tolvan

// Six log lines written at every launch, before anything else starts, that
// describe the running copy and its set-up: version and machine, interface
// language, signature, location, permissions and the main settings, and a
// seventh naming the mailbox service when the environment points the program
// at another one than its build names. They make any log a user sends
// self-describing. Never translated, never fails.
namespace tolvan::StartupReport {

// What the settings can name, as the rest of the program knows it: the raw
// values of the agents and the ids of the image presets.
struct Catalog {
    QStringList agents;
    QStringList presetIds;
};

using Line = std::pair<Log::Category, QString>;

// The lines for the given state.
QList<Line> lines(const PermissionWatcher& permissions, const Catalog& catalog, const Preferences& preferences,
                  const SystemFacts& system);

// Logs the lines of this process, at info level; `system` is the running
// system's facts, as the platform reads them.
void write(const PermissionWatcher& permissions, const Catalog& catalog, const SystemFacts& system);

} // namespace tolvan::StartupReport
