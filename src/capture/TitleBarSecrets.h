#pragma once

#include "platform/WindowList.h"
#include "secrets/SecretFinding.h"

#include <QList>
#include <QRect>

// The title bars of a shot that show a secret. A window manager draws a
// window's title in its frame, in small text the screen's reading does not
// make out, so a key in a title would stay readable in the picture while the
// same key is hidden everywhere else: the strip that holds such a title is
// painted with it. Stateless; any thread.
namespace tolvan::TitleBarSecrets {

// The part of `strip` that the shot shows: without what the windows in
// front (`inFront`) cover, clipped to `shot` and in its pixels (origin at
// `shot`'s top-left). All rectangles in desktop pixels.
QList<QRect> visible(const QRect& strip, const QList<QRect>& inFront, const QRect& shot);

// A place to paint for each visible title bar whose title holds a secret,
// of `windows` (front to back, desktop pixels) on the shot `shot` (desktop
// pixels). A title that shows a value of `findings` (the secrets found on
// the shot) goes with that finding (`sameAs`): it is asked about and hidden
// with it. A title the rules alone flag is a finding of its own. The
// windows of process `ownPid` are neither flagged nor taken to cover.
QList<SecretFinding> places(const QList<WindowList::Window>& windows, const QList<SecretFinding>& findings,
                            const QRect& shot, qint64 ownPid);

} // namespace tolvan::TitleBarSecrets
