#pragma once

#include "platform/Keyring.h"

#include <QString>

namespace tolvan {

// The keyring of a computer where no Secret Service runs: one file per item,
// <folder>/<service>/<account>, holding the item's bytes. The folders are
// 0700 and the files 0600, which is all that guards them: anyone who can
// read this user's files can read the keys.
//
// An add writes a complete temporary file and link(2)s it to the item's
// name, which fails when the name exists: an item is never replaced, not
// even by a second program racing for the same name, and a reader never
// sees a half-written item.
class FileKeyring final : public Keyring {
public:
    explicit FileKeyring(QString folder);

    // $XDG_DATA_HOME/Tolvan/Keyring
    static QString defaultFolder();

    // Where an item lives; empty for a service or account that cannot be a
    // file name (empty, ".", "..", or holding "/" or a NUL).
    QString itemPath(const QString& service, const QString& account) const;

    std::expected<QByteArray, Status> read(const QString& service, const QString& account) override;
    Status add(const QString& service, const QString& account, const QByteArray& secret) override;
    Status remove(const QString& service, const QString& account) override;
    Place place() override { return Place::files; }

private:
    QString m_folder;
};

} // namespace tolvan
