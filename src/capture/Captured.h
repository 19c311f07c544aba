#pragma once

#include "platform/ReadFocus.h"
#include "secrets/SecretFinding.h"
#include "secrets/SecretScanner.h"
#include "session/AreaMark.h"
#include "session/CaptureContext.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace tolvan {

// What one capture produced: the frozen screen and the areas cut out of it.
struct Captured {
    // What the scan of the frozen screen found, or why the screen was not
    // read: a screen that was not read was not checked.
    using SecretScan = std::expected<QList<SecretFinding>, SecretScanner::ReadFailure>;

    // One area of the shot.
    struct Region {
        QImage image;       // the area cut out of `frozen`
        QRectF localRect;   // screen-local points (origin top-left of the screen)
        QRectF globalRect;  // top-left global points
        QString note;       // "" when none
        QList<AreaMark> marks;
        QStringList hidden;       // kinds of secrets painted over in the area
        qint64 textTokens = 0;    // the overlay's estimate of the text inside
        QList<QRectF> hiddenRects; // painted rectangles, in the area image's pixels
        QList<QRectF> covers;      // the user's covers, area-local points
        std::optional<CaptureContext> context; // none when the backend made the area

        Region with(const QString& newNote) const
        {
            Region copy = *this;
            copy.note = newNote;
            return copy;
        }
    };

    QList<Region> regions; // in the order the areas were chosen
    QImage frozen;         // the whole screen in device pixels, without own panels
    QSizeF screenSize;     // the screen's size in points
    double scale = 1;      // device pixels per point
    // The scan for secrets on `frozen` (rectangles in its pixels); none when
    // secrets are not hidden or nothing can read the screen.
    std::optional<QFuture<SecretScan>> secretScan;
    // The scan's findings near one rectangle of `frozen` (pixels): the same
    // findings meeting it as the whole scan's, answered as soon as the
    // lines near it are read and scanned; the rest of the screen is then
    // left unread unless something else still asks for it. Main thread,
    // once per capture. None where the scan cannot be asked so.
    std::function<QFuture<SecretScan>(const QRect& near)> scanNear;
    // How far the scan's reading of `frozen` has come; none where the
    // reader cannot tell. Any thread.
    std::function<ReadFocus::Progress()> scanProgress;
    // Tells the scan's reading that nothing waits for it any more (the shot
    // went on without it): it stops, keeping only what a later reading can
    // use. Any thread; none where the reading cannot be stopped.
    std::function<void()> scanStop;
    bool scanned = false;      // the scan's result has been applied
    // The values the scan found, hidden or kept (no key block's first line):
    // a window's title that shows one of them keeps it hidden too.
    QStringList foundSecrets;
    QStringList overviewHidden; // kinds painted over anywhere on `frozen`
};

} // namespace tolvan
