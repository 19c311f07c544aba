#pragma once

#include "session/Session.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvan {

// What the agent's ".read" file in a session folder says: the last image
// and the last note it read. The agent writes the file (the skill tells it
// how); this program only reads it. A mark with neither number says the
// whole session was read.
struct ReadMark {
    std::optional<qint64> image; // highest image index read
    std::optional<qint64> note;  // highest note number read

    bool operator==(const ReadMark&) const = default;

    // The mark a .read text says; never fails. Lines "key: value" or
    // "key = value"; keys image/images and note/notes in any case; values
    // whole non-negative 64-bit decimals; the last line for a number wins;
    // everything else is skipped.
    static ReadMark parse(QStringView text);

    // The mark of a folder's .read; none when nothing is named .read there.
    // A .read that cannot be read as UTF-8 text (not valid UTF-8, a folder,
    // an unreadable or oversized file) is a mark with neither number.
    static std::optional<ReadMark> load(const QString& folder);

    // Whether the numbers reach the session's last image and last note; a
    // number that is absent covers only a session without such items.
    bool covers(const Session& session) const;

    // Whether the agent has read the folder: it has a .read and either its
    // session.json is missing or unreadable (folders of accepted edits have
    // none) or the mark covers the session.
    static bool isRead(const QString& folder);
};

} // namespace tolvan
