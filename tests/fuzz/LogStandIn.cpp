// The fuzz build compiles the secrets sources alone; their one use of the
// log (a rule table that fails its check) goes to stderr here.
#include "core/Log.h"

#include <cstdio>

namespace tolvan::Log {

void write(Level, Category, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

void flush() {}

} // namespace tolvan::Log
