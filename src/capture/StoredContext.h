#pragma once

#include "session/CaptureContext.h"

#include <QStringList>

namespace tolvan {
class Preferences;
} // namespace tolvan

// Where a shot was taken, as it is written out: into session.json and
// session.md, and from there into review packages. Every saved image takes
// its context from here, so no title or name leaves the program another way.
namespace tolvan::StoredContext {

// `context` as stored: in review mode (`review`, as the shot began) what
// ContextProbe::forReview keeps; while secrets are hidden, its application
// name and window title with each secret the rules find in them, and each
// value of `found` (the secrets found on the shot, hidden or kept), written
// "[hidden]" (SecretText). A title that is nothing but a secret stays as
// "[hidden]": it still tells that the window had a title.
CaptureContext of(const CaptureContext& context, bool review, const Preferences& prefs,
                  const QStringList& found = {});

} // namespace tolvan::StoredContext
