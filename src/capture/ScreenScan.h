#pragma once

#include "capture/Captured.h"
#include "platform/ReadFocus.h"
#include "secrets/OCRLine.h"

#include <QFuture>
#include <QPromise>
#include <QRect>
#include <QSize>

#include <memory>
#include <mutex>
#include <optional>

namespace tolvan {

// The secret scan of one reading of a frozen screen: the whole screen's
// findings, and those near one chosen rectangle, answered as soon as every
// line near it has been read and scanned. Either comes from whichever
// answers first: the lines near the rectangle, or the whole reading.
// Shared between the reading thread and the main thread.
class ScreenScan {
public:
    // How far around a rectangle a line can change the findings meeting
    // it: a value wrapped over up to four lines, a value beside its name,
    // and the margin a finding is widened by. A line's box is 1.2 typical
    // line heights high and the next part of a wrapped value starts less
    // than two boxes below the top of the one before, so the four parts
    // of one value lie within 7.2 heights of one another, plus the
    // finding's margin (a fifth of a box): 7.5, rounded up to 8 either way.
    static constexpr ReadFocus::Reach reach{8, 8, 12, 8};

    explicit ScreenScan(QSize imageSize);

    // What steers the reading; hand it to the recognizer.
    ReadFocus& focus() { return m_focus; }
    // The whole reading's findings (or why the screen was not read). Any
    // thread, once.
    void wholeScanned(const Captured::SecretScan& scan);
    // The findings near `cut` (pixels), which include every finding of the
    // whole screen that meets it. Once; any thread. Once they are known
    // the rest of the screen is left unread, unless a part of a private
    // key is among the lines: its block can reach anywhere, and the whole
    // reading answers then.
    QFuture<Captured::SecretScan> near(const QRect& cut);
    // The lines the whole reading found, before its findings come. None
    // on the screen is logged, as the area's answer with no text near it
    // is: nothing to read is not a reading that failed. Whichever answers
    // the area, the lines near it or the whole reading, a screen with no
    // text near the area is said so. Any thread, once; said once for the
    // screen.
    void wholeRead(const QList<OCRLine>& lines);

private:
    void answer(const Captured::SecretScan& scan);
    void tellNothingToRead(const QString& where);
    // Whether a line of the whole reading lies within `reach` of `cut`,
    // in the typical height of its lines. Under the lock.
    bool wholeHasTextNear(const QRect& cut) const;

    const QSize m_imageSize;
    ReadFocus m_focus;
    std::mutex m_mutex;
    std::optional<Captured::SecretScan> m_whole;
    std::shared_ptr<QPromise<Captured::SecretScan>> m_near;
    std::optional<QRect> m_cut;                 // the area near() was asked for
    std::optional<QList<QRectF>> m_wholeLines;  // where the whole reading found text
    bool m_answered = false;
    bool m_toldNothing = false;
};

} // namespace tolvan
