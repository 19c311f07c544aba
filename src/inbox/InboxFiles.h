#pragma once

#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "session/SessionEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolvan {

// What a verdict package leaves for the main thread to finish after
// receive() has returned: the verdict, the typed comment, the sender's
// fingerprint and, from a browser, the samples of the spoken comment.
struct FeedbackInbox::VerdictWork {
    BoardStore::Verdict verdict;
    std::optional<QString> comment;
    QString fingerprint;
    std::optional<QList<float>> samples;
};

// The file work of the inbox and the board.
namespace InboxFiles {

// Copies the folder's files and folders (links are not followed and not
// copied) into `to`, which must not exist. The copy is the owner's alone
// (folders 0700, files 0600) from the moment each item is made: received
// screenshots are private whatever the modes of the folder they came from.
// Empty on success, else what failed.
QString copyFolder(const QString& from, const QString& to);
// Makes the folder (its missing parents with the default modes) for this
// user alone (0700), and narrows an existing folder of this user (or the
// folder a link there names) to 0700. Empty on success, else the system's words.
QString makePrivateFolder(const QString& path);
// Renames a folder; empty on success, else the system's words.
QString rename(const QString& from, const QString& to);
// The entries.json of a package folder; empty when it is missing or broken.
QList<SessionEntry> entries(const QString& folder);

// A regular file read without ever blocking: a pipe, a device or a link to
// one gives none, as does a file of more than `limit` bytes; at most
// limit + 1 bytes are read. With its modification time.
struct Regular {
    QByteArray bytes;
    QDateTime modified; // UTC, whole seconds
    qint64 modifiedNs = 0; // the same to the nanosecond, since the epoch
};
std::optional<Regular> readRegular(const QString& path, qint64 limit);
// The same for the file `name` right inside `folder`, read only when the
// name itself is a regular file: a symbolic link there, wherever it leads,
// gives none, so nothing outside the folder is ever read in its name.
std::optional<Regular> readRegularIn(const QString& folder, const QString& name, qint64 limit);

} // namespace InboxFiles
} // namespace tolvan
