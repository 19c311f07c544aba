/*
 * Builds the invite page and its Content-Security-Policy from the same two constants. The page
 * embeds the style and script text unchanged, and the policy allows exactly those texts by their
 * SHA-256 hashes, so an edit to either constant changes its hash along with it. Both results are
 * built once, on first call, in function-local statics.
 */
#include "server/pages/InvitePage.h"

#include "server/auth/Signature.h"

namespace tolvan::server::InvitePage {
namespace {

// The hash covers every byte between the raw-string delimiters, newlines included.
constexpr const char* style = R"(
body{font:16px/1.5 system-ui,sans-serif;max-width:36em;margin:3em auto;padding:0 1em;color:#222}
a.open{display:inline-block;padding:.6em 1.2em;border-radius:.5em;background:#5b4bdb;color:#fff;text-decoration:none}
code{word-break:break-all;background:#f2f2f2;padding:.1em .3em}
)";

// The link in Tolvan's scheme holds this page's path and the part after
// "#" unchanged, which is what the program reads an invite from.
constexpr const char* script = R"(
(function(){
  var hash = window.location.hash;
  var open = document.getElementById('open');
  var link = document.getElementById('link');
  if (!hash || hash.length < 2) {
    document.getElementById('missing').hidden = false;
    open.hidden = true;
    return;
  }
  open.href = 'tolvan://open' + window.location.pathname + hash;
  link.textContent = window.location.href;
})();
)";

// Turns the base64url form of the digest into the standard base64 that the policy's hash sources
// need.
std::string hashSource(const char* text)
{
    const std::string digest = sha256(text);
    // Standard base64 for the policy's hash sources.
    std::string encoded = base64url(digest);
    for (char& c : encoded)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    // Pads to a multiple of four: a 32-byte digest gives 43 characters, so one '=' is added to
    // make 44.
    while (encoded.size() % 4 != 0)
        encoded += '=';
    return "'sha256-" + encoded + "'";
}

} // namespace

const std::string& html()
{
    // The style and script are inserted byte for byte. Any change here to the text inside the tags
    // would no longer match the hashes that policy() allows.
    static const std::string page = std::string(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>An invite to review with Tolvan</title>
<style>)") + style + R"(</style></head>
<body>
<h1>An invite to review with Tolvan</h1>
<p>Someone invites you to send them edits of their program with Tolvan. The invite is in this
link; opening it in Tolvan adds the invite there, nothing is sent anywhere before you do.</p>
<p><a class="open" id="open" href="#">Open in Tolvan</a></p>
<p id="missing" hidden>This link holds no invite: the part after &ldquo;#&rdquo; is missing. Ask for the link again.</p>
<p>If the button does nothing, Tolvan is not installed here or your browser does not hand links to it:
copy the whole link below, then choose &ldquo;Add an invite&hellip;&rdquo; in Tolvan&rsquo;s menu and paste it there.</p>
<p><code id="link"></code></p>
<script>)" + script
                                  + R"(</script>
</body></html>
)";
    return page;
}

const std::string& policy()
{
    // 'none' for default-src blocks every other source, so only the two hashed inline blocks may
    // run or apply.
    static const std::string text = "default-src 'none'; script-src " + hashSource(script) + "; style-src "
                                    + hashSource(style)
                                    + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    return text;
}

} // namespace tolvan::server::InvitePage
