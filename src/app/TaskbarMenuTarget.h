#pragma once

#include "island/LauncherItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

// The taskbar's menu of the program: the Actions of its desktop entry, one
// per item the island's launcher shows, each starting the program with
// "--taskbar-action=<item>". A running copy receives that from the new launch
// and runs the item as the launcher would.
class TaskbarMenuTarget {
public:
    static constexpr const char* argumentPrefix = "--taskbar-action=";

    // The item's raw value in "--taskbar-action=<raw>"; none for any other argument.
    static std::optional<QString> actionOf(const QByteArray& argument);

    // Runs the item a taskbar pick names: logs "taskbar menu: <raw>" and
    // hands the item to `perform`. A value that names no item does nothing.
    static bool pick(const QString& raw, const std::function<void(LauncherItem)>& perform);

    // The user's entry that the installation wrote.
    static QString entryPath();

    // The entry with its actions replaced by one per item (in order;
    // "Settings…" for the settings item), each running `program`.
    static QByteArray withActions(const QByteArray& entry, const QList<LauncherItem>& items, const QString& program);

    enum class Outcome { written, unchanged, missing, notOurs, failed };
    // Rewrites the entry at `path` in place (whole or not at all) when its
    // actions differ. An entry that is a symbolic link, or another program's,
    // is left as it is.
    static Outcome rewrite(const QString& path, const QList<LauncherItem>& items, const QString& program);
};

} // namespace tolvan
