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
// copied) into `to`, which must not exist. Empty on success, else what failed.
QString copyFolder(const QString& from, const QString& to);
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
};
std::optional<Regular> readRegular(const QString& path, qint64 limit);

} // namespace InboxFiles
} // namespace tolvan
