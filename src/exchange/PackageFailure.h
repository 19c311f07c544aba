#pragma once

#include <QString>

namespace tolvan::FeedbackPackage {

// The one error of building, sealing and opening edits packages. The first
// seven kinds are the package's own, each with the sentence the user sees;
// the last four carry what failed underneath (a file that could not be
// read or written, a text JSON cannot carry, the signer, the sealer).
struct Failure {
    enum class Kind {
        tooMany,    // count: the number of screenshots given
        tooBig,     // count: the sealed size in whole megabytes
        empty,      // nothing to send
        zip,        // the edits could not be packed
        noKeys,     // no device identity: the keyring refused
        notOurs,    // sealed for another key, or altered on the way
        damaged,    // anything else wrong with a received package or an invite's key
        fileSystem, // detail: the system's text for the file
        encoding,   // detail: what JSON could not carry
        signing,
        sealing,
    };

    Kind kind = Kind::damaged;
    qint64 count = 0;
    QString detail{};

    bool operator==(const Failure&) const = default;

    static Failure of(Kind kind, qint64 count = 0) { return Failure{kind, count, {}}; }

    // The sentence for the user, translated.
    QString message() const;
    // The case name, for log lines.
    QString caseName() const;
};

} // namespace tolvan::FeedbackPackage
