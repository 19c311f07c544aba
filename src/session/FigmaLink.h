#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The canonical link of a design in the design tool Figma, made from what a
// browser's address bar shows:
//   https://www.figma.com/<kind>/<key>[/branch/<key>][/<name>][?node-id=A-B]
// Pure text work; a link it produced comes out unchanged when given again.
namespace tolvan::FigmaLink {

// The host links are shared under, and the bare domain also accepted.
inline constexpr QLatin1StringView webHost{"www.figma.com"};
inline constexpr QLatin1StringView bareDomain{"figma.com"};

// The link kinds: design, file, board, slides, proto (exact case).
const QSet<QString>& kinds();

// The canonical link, or none when the text is absent or not a link to a
// design: more than 2048 characters, not https, another host, a port or
// user information, an unknown kind or a malformed key. A name or node id
// that does not fit is dropped and the link kept; all other query items
// and the fragment are dropped.
std::optional<QString> normalized(const std::optional<QString>& text);

} // namespace tolvan::FigmaLink
