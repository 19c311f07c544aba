#pragma once

#include "exchange/Manifest.h"
#include "exchange/PackageFailure.h"
#include "session/SessionEntry.h"
#include "session/TextNote.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace tolvan {

struct Identity;
struct Invite;

// The edits package: the one unit that carries a review from a reviewer's
// computer to a maker's. Its screenshots, notes, feedback text and a few JSON
// records are packed into a ZIP archive, described and signed by a manifest,
// and sealed with HPKE so that only the maker's device opens it.
//
// The sealed container: "TOLVANPKG1" ‖ u16 big-endian L ‖ the encapsulated
// key (L bytes) ‖ the ciphertext of the whole archive (at least one byte),
// at most 26,214,400 bytes in all. HPKE base mode with DHKEM(X25519,
// HKDF-SHA256), HKDF-SHA256 and ChaCha20-Poly1305 (0x0020/0x0001/0x0003, the
// one suite Hpke implements), info "tolvan-package-v1", empty associated
// data, one message per context.
//
// Archive members: "feedback.md", "entries.json" (the canonical JSON of the
// renumbered SessionEntry records), one "NN.ext" image per entry,
// "notes.json" when there are notes without a screenshot, "reply.json"
// ({"sealKey"}) on ordinary edits, extras such as "verdict.json", and
// "manifest.json", the only member the manifest does not list. Packages made
// in a browser may also carry "web.json" and voice recordings.
namespace FeedbackPackage {

// "TOLVANPKG1"
QByteArrayView magic();
// "tolvan-package-v1"
QByteArrayView info();

inline constexpr qint64 maxSealedBytes = 26'214'400; // 25 MiB
inline constexpr qint64 maxEntries = 40;
inline constexpr qint64 maxFiles = 90; // listed in the manifest
inline constexpr qint64 maxUnpackedBytes = 104'857'600; // 100 MiB
// The JSON records of a package are read into memory as trees that cost
// some fifty times their bytes, so each is capped before it is inflated and
// read with a budget of values, both fitted to what the program writes with
// room to spare: a manifest of 90 files is some 10 KB and 400 values;
// reply.json is one key; 40 entries with marks and read text stay under
// 1 MB and 50,000 values, and notes are fewer than entries.
struct JsonCap {
    qint64 bytes;
    qint64 values;
};
inline constexpr JsonCap manifestCap{65'536, 2'048};
inline constexpr JsonCap entriesCap{4 * 1'048'576, 65'536};
inline constexpr JsonCap notesCap = entriesCap;
inline constexpr JsonCap replyCap{4'096, 64};
// The cap of the record "manifest.json", "entries.json", "notes.json" or
// "reply.json"; none for any other member.
std::optional<JsonCap> jsonCap(QStringView member);

// 64 lower-case hex digits of a SHA-256 digest.
QString hex(QByteArrayView digest);

// An opened package: the checked manifest (signature included) and the
// folder "<temp>/tolvan-open-<UUID>/files" holding its members. The caller
// owns the folder and removes it when done.
struct Opened {
    Manifest manifest;
    QString folder;
};

// Checks a received package and unpacks it. Everything is checked in
// memory first: size, magic, keys (noKeys), framing, decryption (notOurs),
// then the archive, manifest, id, signature, member list, names, lengths and
// hashes and the entry list (damaged). Only then is the folder made, with
// only the members the program knows by name written into it (never over an
// existing file), and the log says "package opened: N image(s), signature
// and hashes hold". A refused package leaves no folder; a failed write
// removes the folder before the error is returned. A JSON record over its
// cap (in bytes, in values or in depth) is damaged like any other, and
// nothing throws out of here: memory running out on the way is damaged too.
std::expected<Opened, Failure> open(QByteArrayView sealed);

// The steps of open() after decryption, from the plaintext archive on.
std::expected<Opened, Failure> unpack(QByteArrayView archive);

struct Built {
    QByteArray archive;
    QString id; // the manifest's id
};

// Builds the plaintext archive of a package from a draft: the entries' images
// are read from the session folder `from` (and nothing outside it), overview
// pictures that frame none of the given entries are left out, the rest are
// renumbered 1…n, the notes are sorted and placed after the renumbered
// images, and the manifest is signed with `identity`. Entirely in memory.
//
// empty: nothing worth sending; tooMany: more than 40 entries; zip: the
// entries repeat an index, an entry's file is not a plain image name in the
// folder, an extra's name is unsafe or is one the package itself uses, or
// the archive could not be written; fileSystem: an image could not be read.
std::expected<Built, Failure> build(const QList<SessionEntry>& entries, const QList<TextNote>& notes, const QString& from,
                                    const QString& name, const std::optional<QString>& comment, const Invite& recipient,
                                    const Identity& identity, const std::optional<QString>& kind,
                                    const QMap<QString, QByteArray>& extras);

struct Sealed {
    QByteArray bytes;
    QString id;
};

// Builds the package with this device's identity and seals it to the
// invite's `sealKey`. noKeys without an identity, damaged for an unusable
// `sealKey` (before anything is built), tooBig over 25 MiB sealed, or any
// failure of build().
std::expected<Sealed, Failure> seal(const QList<SessionEntry>& entries, const QList<TextNote>& notes, const QString& from,
                                    const QString& name, const std::optional<QString>& comment, const Invite& to,
                                    const std::optional<QString>& kind, const QMap<QString, QByteArray>& extras);
// The same without notes or extras, for the developer-feedback form.
std::expected<QByteArray, Failure> seal(const QList<SessionEntry>& entries, const QString& from, const QString& name,
                                        const std::optional<QString>& comment, const Invite& to,
                                        const std::optional<QString>& kind);

// The default name of a saved package: "feedback-" + the name's ASCII
// letters and digits, lower-cased + "-yyyy-MM-dd_HHmm.tolvanfeedback" in the
// local time of `time`; "feedback-<date>.tolvanfeedback" when no letter or
// digit is left.
QString fileName(const QString& name, const QDateTime& time = QDateTime::currentDateTime());

} // namespace FeedbackPackage
} // namespace tolvan
