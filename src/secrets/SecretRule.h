#pragma once

#include "secrets/CompiledPattern.h"
#include "secrets/SecretFinding.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvan {

// One detection rule: a pattern over one recognized line and what a match of
// it means.
struct SecretRule {
    // The acceptance test a match must pass (see SecretValidator).
    struct Check {
        enum class Type { random, nameValue, none, uriPassword, headerValue, flagValue };
        Type type = Type::none;
        double min = 0;      // random: bits of entropy per character
        int group = 0;       // random: the group to test, 0 for the secret itself
        bool quoted = false; // nameValue

        static Check random(double min, int group) { return {Type::random, min, group, false}; }
        static Check nameValue(bool quoted) { return {Type::nameValue, 0, 0, quoted}; }
        static Check none() { return {}; }
        static Check uriPassword() { return {Type::uriPassword, 0, 0, false}; }
        static Check headerValue() { return {Type::headerValue, 0, 0, false}; }
        static Check flagValue() { return {Type::flagValue, 0, 0, false}; }

        friend bool operator==(const Check&, const Check&) = default;
    };

    // Readable name of what the rule finds, the source text of its translation.
    QString label;
    SecretFinding::Kind kind = SecretFinding::Kind::token;
    CompiledPattern regex;
    // Groups that may hold the secret, in order of preference; 0 is the whole match.
    QList<int> groups;
    // The group holding the name a value is assigned to.
    std::optional<int> nameGroup;
    // Match the line as recognized instead of its normalized form.
    bool onRawText = false;
    // Lengthen the secret to the end of the word it stands in.
    bool extendsToWordEnd = false;
    Check check;
    // 3 for a vendor's own format, 2 for a value known by its context.
    int priority = 2;
    // Also tried on the line with its spaces and tabs removed.
    bool survivesBlanks = false;

    // What makes the rule unusable (a pattern that failed to compile, a group
    // beyond the pattern's groups), or an empty string when it can run.
    QString problem() const;
};

} // namespace tolvan
