#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Writes the plaintext archive of an edits package, entirely in memory: no
// working folder and no archive file, so a build leaves nothing behind in
// the temporary folder. Every member sits at the root as a regular file
// (Unix mode 0644), stored or raw DEFLATE, never encrypted, with no folder
// entries: exactly what ZipReader accepts.
namespace tolvan::ZipWriter {

struct Member {
    QString name;
    QByteArray bytes;
    bool deflate = false; // text compresses; images are stored as they are
};

// The archive's bytes; none when the ZIP library fails.
std::optional<QByteArray> write(const QList<Member>& members);

} // namespace tolvan::ZipWriter
