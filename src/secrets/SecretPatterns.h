#pragma once

#include "secrets/CompiledPattern.h"
#include "secrets/SecretRule.h"

#include <QList>
#include <QStringList>

// The detection rules, as data: vendor prefixes (prefixed), vendor formats
// without a simple prefix (structural), headers, URLs and connection strings
// (headers), assignments and command lines (assignments), and the marker
// lines of a private-key block.
//
// Each table is built and checked once, by the first thread that asks, and
// only read afterwards. A rule that fails its check is a programming error:
// it is logged and the process stops. The application builds the tables in
// the background at launch so that the first scan does not pay for them.
namespace tolvan::SecretPatterns {

struct Tables {
    QList<SecretRule> prefixed;
    QList<SecretRule> structural;
    QList<SecretRule> headers;
    QList<SecretRule> assignments;
    CompiledPattern pemBegin;
    CompiledPattern pemEnd;
    // One line per failed check, naming the rule; empty when all is well.
    QStringList problems;
};

// Compiles and checks a fresh set of tables. The accessors below use one
// such set, built once.
Tables build();

// Logs every problem of `tables` (category privacy) and stops the process
// when there is one: a broken rule table is a programming error.
void requireValid(const Tables& tables);

const QList<SecretRule>& prefixed();    // 83 rules
const QList<SecretRule>& structural();  // 7 rules
const QList<SecretRule>& headers();     // 7 rules
const QList<SecretRule>& assignments(); // 11 rules
// prefixed, structural, headers, assignments: the order the scanner runs them.
const QList<SecretRule>& all();

// The first and the last line of a private-key block (capitals only).
const CompiledPattern& pemBegin();
const CompiledPattern& pemEnd();

} // namespace tolvan::SecretPatterns
