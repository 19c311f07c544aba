#pragma once

#include <string_view>

namespace tolvan::server {

// One line to the standard error, with the UTC time in front: the journal
// (or whoever started the program) keeps it. Safe from any thread; line
// breaks inside are written as spaces, so a client's text cannot start a
// line of its own.
void logLine(std::string_view text);

} // namespace tolvan::server
