#pragma once

#include <QCoreApplication>
#include <QString>

namespace tolvan::bench {

// The program a whole-program benchmark starts: this build's, or another
// build's named by TOLVAN_BENCH_PROGRAM, to measure it beside this one.
inline QString program()
{
    if (const QString other = qEnvironmentVariable("TOLVAN_BENCH_PROGRAM"); !other.isEmpty())
        return other;
    return QCoreApplication::applicationDirPath() + "/../bin/tolvan";
}

} // namespace tolvan::bench
