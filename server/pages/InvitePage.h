#pragma once

#include <string>

// The page an invite link opens in a browser ("<web base>/i#…" or
// "<web base>/i/<id>#…"). The invite is in the part after "#", which the
// browser never sends: the page's own script reads it and offers it to
// Tolvan as a "tolvan:" link. No outside resources; the script and the
// style are allowed by their hashes alone.
namespace tolvan::server::InvitePage {

const std::string& html();
// The Content-Security-Policy that goes with html().
const std::string& policy();

} // namespace tolvan::server::InvitePage
