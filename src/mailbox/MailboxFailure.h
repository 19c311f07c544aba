#pragma once

#include <QString>

namespace tolvan::Mailbox {

// What the mailbox service refused, or why it could not be reached: the
// HTTP status of the refused answer (0 where none applies) and the
// service's error code, or one of the client's own: "offline", "too_big",
// "http_<status>".
struct Failure {
    int status = 0;
    QString code;

    bool operator==(const Failure&) const = default;

    static Failure offline() { return Failure{0, QStringLiteral("offline")}; }
    static Failure tooBig() { return Failure{0, QStringLiteral("too_big")}; }

    // The sentence for the user, translated. Codes are compared exactly.
    QString message() const;
    // For log lines: "failure(<status>, <code>)".
    QString caseName() const;
};

// The one error of the mailbox client's operations.
struct Error {
    enum class Kind {
        failure,  // the service refused or could not be reached: `failure`
        noKeys,   // no identity: the keyring refused
        signing,  // the request could not be signed
        encoding, // a request body or an answer is not what JSON can carry
    };

    Kind kind = Kind::failure;
    Failure failure{};

    bool operator==(const Error&) const = default;

    static Error of(Failure failure) { return Error{Kind::failure, std::move(failure)}; }
    static Error of(Kind kind) { return Error{kind, {}}; }

    QString message() const;
    QString caseName() const;
};

} // namespace tolvan::Mailbox
