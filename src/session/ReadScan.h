#pragma once

#include <QString>

// The quick look for a read session among many: after every shot the tips
// ask whether the agent has read any session of the project yet.
namespace tolvan::ReadScan {

// Whether some entry directly inside `folder` holds an entry named ".read"
// (the agent's read mark). A missing or unreadable folder holds none; names
// are taken as the bytes they are, whatever they contain.
bool anyMarked(const QString& folder);

} // namespace tolvan::ReadScan
