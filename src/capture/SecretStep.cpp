// The secret step of a shot: the bounded wait for the scan of the frozen
// screen, the findings that matter for this shot, the review and the paint;
// the user's covers; and the secret step of a whole page.
#include "capture/SecretStep.h"

#include "capture/ChatCopy.h"
#include "capture/ReadingThreads.h"
#include "capture/ScreenGeometry.h"
#include "capture/SecretReviewGate.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "capture/ShotStatus.h"
#include "capture/TitleBarSecrets.h"
#include "capture/WindowSnap.h"
#include "secrets/Redactor.h"
#include "session/ContextProbe.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace tolvan {

namespace {

// Routes a message to the privacy category; the page step below writes the same category through
// Log::write directly.
void privacyLog(Log::Level level, const QString& message)
{
    Log::write(level, Log::Category::privacy, message);
}

// Each secret of `secrets` that shows in `area`, at the first of its places
// (its own, or one of `places` that shows it again) that meets it: a key
// shown twice in an area is one secret hidden there.
QList<SecretFinding> secretsMeeting(const QList<SecretFinding>& secrets, const QList<SecretFinding>& places,
                                    const QRectF& area)
{
    QList<SecretFinding> out;
    for (const SecretFinding& secret : secrets) {
        // A secret whose own rectangle meets the area is taken as it is, and its copies are not
        // looked at.
        if (secret.rect.intersects(area)) {
            out.append(secret);
            continue;
        }
        // Otherwise the first copy (a finding whose sameAs is this secret's id) that meets the
        // area stands in, with the secret's id and text but the copy's rectangle. The break keeps
        // one entry per secret even when several copies meet the area. Example: key K sits outside
        // area 2 but a title bar inside it repeats K, so area 2 gets K once, at the title bar's
        // rectangle.
        for (const SecretFinding& place : places)
            if (place.sameAs == secret.id && place.rect.intersects(area)) {
                SecretFinding there = secret;
                there.rect = place.rect;
                out.append(there);
                break;
            }
    }
    return out;
}

// The findings and, read from the windows on screen now, the places of the
// frozen screen where a window's title bar shows a secret.
QList<SecretFinding> withTitleBars(QList<SecretFinding> findings, const Captured& captured)
{
    const ContextProbe::Sources sources = ContextProbe::Sources::desktop();
    // With no window source, or no area to place the screen by, the findings pass through
    // unchanged; the same holds when the window list cannot be read.
    if (!sources.windows || captured.regions.isEmpty())
        return findings;
    const std::optional<QList<WindowList::Window>> windows = sources.windows->onScreen();
    if (!windows)
        return findings;
    // The screen's top-left corner, in global points and desktop pixels alike.
    const Captured::Region& region = captured.regions.first();
    // Taking the area's local offset from its global position gives the screen's corner: global
    // (1500, 200) with local (100, 200) yields (1400, 0).
    const QPointF origin = region.globalRect.topLeft() - region.localRect.topLeft();
    // The shot is placed at that corner in desktop pixels, with the frozen image's size, so window
    // rectangles and finding rectangles can be compared in one frame.
    const QRect shot(WindowSnap::Screens::current().toPixels(origin), captured.frozen.size());
    const QList<SecretFinding> bars = TitleBarSecrets::places(*windows, findings, shot, sources.ownPid);
    if (!bars.isEmpty())
        privacyLog(Log::Level::info, QStringLiteral("%1 part(s) of title bars show a secret").arg(bars.size()));
    // Title-bar places go after the scan's own findings; an empty list leaves the findings as they
    // were.
    findings.append(bars);
    return findings;
}

// One label per finding in the given order, duplicates kept; summary counts them, and kinds sorts
// the findings before calling this.
QList<QString> labels(const QList<SecretFinding>& findings)
{
    QList<QString> out;
    for (const SecretFinding& f : findings)
        out.append(SecretFinding::toString(f.kind));
    return out;
}

} // namespace

// Collects each distinct text of the original findings. Private keys and copies (sameAs set) are
// skipped, and a text already present is not added again, so the order of first appearance is
// kept.
QStringList SecretStep::foundValues(const QList<SecretFinding>& findings)
{
    QStringList values;
    for (const SecretFinding& f : findings)
        if (f.kind != SecretFinding::Kind::privateKey && !f.sameAs && !values.contains(f.text))
            values.append(f.text);
    return values;
}

SecretStep::SecretStep(Preferences& prefs, ShotStatus& status, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_status(status)
{
}

// Returns true only when a gate is installed and its dialog is on screen, after asking it to end
// with cancel; false tells the caller there was nothing to cancel.
bool SecretStep::cancelReview()
{
    if (!m_review || !m_review->showing())
        return false;
    Log::write(Log::Level::info, Log::Category::capture,
               QStringLiteral("trigger during the secrets review → cancelling"));
    m_review->cancelShowing();
    return true;
}

QString SecretStep::notHiddenText()
{
    return QCoreApplication::translate("ScreenshotService",
                                       "Could not hide the keys and passwords, so nothing was saved.");
}

QString SecretStep::scanUnfinishedText(bool review)
{
    // The review text says the shot was dropped; the other one says it was saved unchecked,
    // matching what hideSecrets and hidePageSecrets do in each mode.
    return review ? QCoreApplication::translate("ScreenshotService",
                                                "The check for keys and passwords did not finish, so this "
                                                "screenshot was not added to the edits. Take it again.")
                  : QCoreApplication::translate("ScreenshotService",
                                                "The check for keys and passwords did not finish, so this "
                                                "screenshot was saved without it.");
}

QString SecretStep::summary(const QList<SecretFinding>& findings)
{
    // QMap orders the labels, so the text is the same whatever the order of the findings: labels
    // a, b, a give "a×2, b×1".
    QMap<QString, int> counts; // ordered by label
    for (const QString& label : labels(findings))
        ++counts[label];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts.append(it.key() + QStringLiteral("×") + QString::number(it.value()));
    return parts.join(QStringLiteral(", "));
}

QStringList SecretStep::kinds(const QList<SecretFinding>& findings, const std::optional<QRectF>& touching)
{
    QList<SecretFinding> kept;
    // An absent `touching` keeps every finding.
    for (const SecretFinding& f : findings)
        if (!touching || f.rect.intersects(*touching))
            kept.append(f);
    // Reading order, top to bottom, then left to right; stable_sort keeps the input order for
    // findings at the same corner.
    std::stable_sort(kept.begin(), kept.end(), [](const SecretFinding& a, const SecretFinding& b) {
        if (a.rect.top() != b.rect.top())
            return a.rect.top() < b.rect.top();
        return a.rect.left() < b.rect.left();
    });
    return labels(kept);
}

QList<SecretFinding> SecretStep::relevant(const QList<SecretFinding>& findings, const Captured& captured) const
{
    // Several areas, or a chat copy that shows the whole screen, need every finding; with no area
    // nothing matters.
    if (captured.regions.size() > 1 || ChatCopy::showsScreen(m_prefs, captured))
        return findings;
    if (captured.regions.isEmpty())
        return {};
    // The area's local rectangle is scaled from screen units to the frozen image's pixels, the
    // frame the finding rectangles are in.
    const QRectF cut(ScreenGeometry::toPixels(captured.regions.first().localRect, captured.frozen.size(),
                                              captured.screenSize));
    QList<SecretFinding> out;
    for (const SecretFinding& f : findings)
        if (f.rect.intersects(cut))
            out.append(f);
    return out;
}

QList<SecretFinding> SecretStep::asked(const QList<SecretFinding>& findings)
{
    QSet<QUuid> ids;
    for (const SecretFinding& f : findings)
        ids.insert(f.id);
    QList<SecretFinding> out;
    // Drops each copy whose original is also in the list, so the review shows one row per secret.
    // A copy whose original was filtered out (for instance by relevant) stays as its own row.
    for (const SecretFinding& f : findings)
        if (!f.sameAs || !ids.contains(*f.sameAs))
            out.append(f);
    return out;
}

QList<SecretFinding> SecretStep::chosen(const QList<SecretFinding>& findings, const QSet<QUuid>& ids)
{
    QList<SecretFinding> out;
    for (const SecretFinding& f : findings)
        if (ids.contains(f.id) || (f.sameAs && ids.contains(*f.sameAs)))
            out.append(f);
    return out;
}

QString SecretStep::unreadText(SecretScanner::ReadFailure failure)
{
    switch (failure) {
    case SecretScanner::ReadFailure::unavailable: return QStringLiteral("text recognition unavailable");
    // readFailed, like any value the switch does not name, ends at the text after it.
    case SecretScanner::ReadFailure::readFailed: break;
    case SecretScanner::ReadFailure::stopped: return QStringLiteral("the reading was stopped before its end");
    }
    return QStringLiteral("the recognizer could not read it");
}

QFuture<std::optional<Captured::SecretScan>> SecretStep::result(const QFuture<Captured::SecretScan>& scan,
                                                                       std::chrono::milliseconds within,
                                                                       QObject* context)
{
    using Answer = std::optional<Captured::SecretScan>;
    // Shared by the timer and the scan's continuation: done makes the first answer final, so the
    // later one is ignored and the promise finishes once.
    struct Race {
        QPromise<Answer> promise;
        bool done = false;
        void answer(Answer value)
        {
            if (done)
                return;
            done = true;
            promise.addResult(std::move(value));
            promise.finish();
        }
    };
    // The shared pointer keeps the promise alive for whichever callback runs last, after this
    // function has returned.
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<Answer> answer = race->promise.future();

    // The timer belongs to context; the QPointer lets each callback see whether it is already gone
    // before stopping or deleting it.
    QPointer<QTimer> timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context, [race, timer] {
        // A time-out answers nullopt, which callers tell apart from a scan that ended with an
        // error value.
        race->answer(std::nullopt);
        if (timer)
            timer->deleteLater();
    });
    timer->start(within);
    // The scan is only listened to: it runs to its end, late or not. A scan
    // that ends without an answer (cancelled, or its promise let go) did
    // not read the screen; it is no time-out.
    QFuture<Captured::SecretScan>(scan)
        .then(context,
              [race, timer](const QFuture<Captured::SecretScan>& done) {
                  race->answer(done.resultCount() > 0
                                   ? done.result()
                                   : Captured::SecretScan(std::unexpected(SecretScanner::ReadFailure::readFailed)));
                  // Once the scan has answered, the timer is stopped and scheduled for deletion so
                  // it cannot fire later.
                  if (timer) {
                      timer->stop();
                      timer->deleteLater();
                  }
              })
        .onCanceled(context, [race] {
            // A cancelled scan settles as a failed read instead of cancelling the answer, so the
            // caller takes its failure path, not its cancel path.
            race->answer(Captured::SecretScan(std::unexpected(SecretScanner::ReadFailure::readFailed)));
        });
    return answer;
}

QString SecretStep::unfinishedText(const Captured& captured)
{
    // Every area waits on the same reading: several need the whole screen
    // (the overview shows it), one needs what lies near it.
    QStringList areas;
    for (qsizetype i = 0; i < captured.regions.size(); ++i)
        areas.append(QStringLiteral("area %1").arg(i + 1));
    QString text = QStringLiteral("not checked: %1").arg(areas.isEmpty() ? QStringLiteral("no area") : areas.join(u", "));
    // Progress is asked of the scan only when it offers a callback. Example: 3 of 8 parts read
    // gives "3 of 8 parts … (37 %)", the integer division rounding down; a total not above zero
    // says the reading had not begun.
    const ReadFocus::Progress progress = captured.scanProgress ? captured.scanProgress() : ReadFocus::Progress{};
    if (progress.total > 0)
        text += QStringLiteral(" · the reading had come to %1 of %2 parts of the screen (%3 %)")
                    .arg(progress.read)
                    .arg(progress.total)
                    .arg(progress.read * 100 / progress.total);
    else
        text += QStringLiteral(" · the reading had not begun");
    return text;
}

QFuture<std::optional<Captured>> SecretStep::hideSecrets(const Captured& captured)
{
    // Without a scan (hiding off) the shot goes on unchecked.
    if (!captured.secretScan)
        return QtFuture::makeReadyFuture(std::optional<Captured>(captured));

    // Start of the wait, for the waited time logged once findings arrive.
    const auto started = std::chrono::steady_clock::now();
    const bool review = m_prefs.mode() == AppMode::review;
    // Shared so the nested continuations can settle it through give; each branch below ends with
    // one call of give.
    auto outcome = std::make_shared<QPromise<std::optional<Captured>>>();
    outcome->start();
    QFuture<std::optional<Captured>> future = outcome->future();
    const auto give = [outcome](std::optional<Captured> capture) {
        outcome->addResult(std::move(capture));
        outcome->finish();
    };

    // With one area whose findings alone matter, the step need not wait
    // for the rest of the screen.
    QFuture<Captured::SecretScan> scan = *captured.secretScan;
    // scanNear returns a reading aimed at the one area's pixel rectangle; otherwise the
    // whole-screen scan is awaited.
    if (captured.scanNear && captured.regions.size() == 1 && !ChatCopy::showsScreen(m_prefs, captured))
        scan = captured.scanNear(ScreenGeometry::toPixels(captured.regions.first().localRect, captured.frozen.size(),
                                                          captured.screenSize));
    // Review mode waits m_reviewWait, other modes m_buildWait; the answer is handled on this
    // object's thread.
    result(scan, review ? m_reviewWait : m_buildWait, this)
        .then(this, [this, captured, started, review, give](const std::optional<Captured::SecretScan>& scan) {
            // Late, or not read: either way the screen was not checked.
            if (!scan || !*scan) {
                // Too late to help this shot: the reading stops costing the
                // machine, keeping what the next shot can use.
                if (!scan && captured.scanStop)
                    captured.scanStop();
                const QString why = !scan ? QStringLiteral("scan did not finish in %1 s").arg(review ? 30 : 6)
                                          : QStringLiteral("scan failed: %1").arg(unreadText(scan->error()));
                // In review mode an unchecked shot is dropped with nullopt; otherwise a copy goes
                // on with every scan handle cleared, so later steps see no scan on it.
                if (review) {
                    privacyLog(Log::Level::error, why + QStringLiteral(" — review shot dropped"));
                    if (!scan)
                        privacyLog(Log::Level::info, unfinishedText(captured));
                    m_status.setLastError(scanUnfinishedText(true));
                    give(std::nullopt);
                } else {
                    privacyLog(Log::Level::error, why + QStringLiteral(" — shot saved without the check"));
                    if (!scan)
                        privacyLog(Log::Level::info, unfinishedText(captured));
                    m_status.setLastError(scanUnfinishedText(false));
                    Captured unchecked = captured;
                    unchecked.secretScan.reset();
                    unchecked.scanNear = {};
                    unchecked.scanProgress = {};
                    unchecked.scanStop = {};
                    give(unchecked);
                }
                return;
            }
            // Title-bar places join the findings before filtering, so a secret repeated in a
            // window title inside the area counts as well.
            const QList<SecretFinding> findings = withTitleBars(**scan, captured);
            const QList<SecretFinding> matter = relevant(findings, captured);
            // matter keeps every place, copies included, for painting; rows keeps one entry per
            // secret, for the log and the review.
            const QList<SecretFinding> rows = asked(matter);
            const qint64 waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count();
            privacyLog(Log::Level::info, QStringLiteral("found %1, matter for this shot %2 · waited %3 ms · %4")
                                             .arg(findings.size())
                                             .arg(rows.size())
                                             .arg(waited)
                                             .arg(summary(rows)));
            Captured checked = captured;
            // Taken from all findings, not only those that matter for this shot.
            checked.foundSecrets = foundValues(findings);
            // The scan handles are cleared so the passed-on copy no longer refers to the reading.
            checked.secretScan.reset();
            checked.scanNear = {};
            checked.scanProgress = {};
            checked.scanStop = {};
            // When nothing meets the shot, it is marked scanned and goes on without a dialog.
            if (matter.isEmpty()) {
                checked.scanned = true;
                give(checked);
                return;
            }
            QFuture<SecretReviewGate::Decision> decision;
            if (m_review) {
                decision = m_review->present(rows, captured.frozen);
            } else {
                // No one to ask: hide everything that matters.
                SecretReviewGate::Decision all{SecretReviewGate::Decision::Kind::hide, {}};
                for (const SecretFinding& f : rows)
                    all.ids.insert(f.id);
                decision = QtFuture::makeReadyFuture(all);
            }
            decision
                .then(this,
                      [this, checked, matter, give](const SecretReviewGate::Decision& d) {
                          give(applyDecision(checked, matter, d));
                      })
                .onCanceled(this, [give] { give(std::nullopt); });
        })
        .onCanceled(this, [give] { give(std::nullopt); });
    return future;
}

std::optional<Captured> SecretStep::applyDecision(const Captured& checked, const QList<SecretFinding>& matter,
                                                         const SecretReviewGate::Decision& decision)
{
    using Kind = SecretReviewGate::Decision::Kind;
    // Cancel drops the shot; nothing is painted and no status error is set.
    if (decision.kind == Kind::cancel) {
        privacyLog(Log::Level::info, QStringLiteral("cancelled at the review"));
        return std::nullopt;
    }
    const QList<SecretFinding> rows = asked(matter);
    // keepAll marks the shot scanned with nothing painted.
    if (decision.kind == Kind::keepAll) {
        privacyLog(Log::Level::info, QStringLiteral("user kept all %1 visible").arg(rows.size()));
        Captured kept = checked;
        kept.scanned = true;
        return kept;
    }
    // hide holds every place to paint, copies included; hideRows holds the chosen secrets once
    // each, for counts and labels. Example: one key in the text and twice in title bars gives
    // hideRows 1 and hide 3, logged as "hiding 1 of …" with "and 2 more place(s)".
    const QList<SecretFinding> hide = chosen(matter, decision.ids);
    const QList<SecretFinding> hideRows = chosen(rows, decision.ids);
    QString line = QStringLiteral("hiding %1 of %2 · %3").arg(hideRows.size()).arg(rows.size()).arg(summary(hideRows));
    if (hide.size() > hideRows.size())
        line += QStringLiteral(" · and %1 more place(s) that show them").arg(hide.size() - hideRows.size());
    privacyLog(Log::Level::info, line);
    QList<QRectF> rects;
    for (const SecretFinding& f : hide)
        rects.append(f.rect);
    // The whole frozen screen is painted once, then each area is cut again from the painted
    // picture.
    const std::optional<QImage> painted = Redactor::paint(checked.frozen, rects);
    if (!painted)
        return failedToHide();

    Captured result = checked;
    result.frozen = *painted;
    for (Captured::Region& region : result.regions) {
        // The cut is clipped to the painted image; an empty cut or a failed copy gives up the
        // whole shot through failedToHide.
        const QRect cut = ScreenGeometry::toPixels(region.localRect, checked.frozen.size(), checked.screenSize)
                              .intersected(painted->rect());
        const QImage crop = cut.isEmpty() ? QImage() : painted->copy(cut);
        if (crop.isNull())
            return failedToHide();
        region.image = crop;
        // The labels of the chosen secrets that show in this area, once each and in reading order.
        region.hidden = kinds(secretsMeeting(hideRows, hide, QRectF(cut)), QRectF(cut));
        region.hiddenRects.clear();
        // Hidden rectangles are kept relative to the area's crop: a place at (120, 80) in a cut
        // starting at (100, 50) is stored at (20, 30).
        for (const SecretFinding& f : hide) {
            const QRectF inside = f.rect.intersected(QRectF(cut));
            if (!inside.isEmpty())
                region.hiddenRects.append(inside.translated(-QPointF(cut.topLeft())));
        }
    }
    result.scanned = true;
    // The overview lists every chosen secret, whichever area it falls in.
    result.overviewHidden = kinds(hideRows, std::nullopt);
    return result;
}

// Logs, sets the status error and returns nullopt, so callers can return its value directly.
std::optional<Captured> SecretStep::failedToHide()
{
    privacyLog(Log::Level::error, QStringLiteral("painting failed — nothing saved"));
    m_status.setLastError(notHiddenText());
    return std::nullopt;
}

std::optional<Captured> SecretStep::paintCovers(const Captured& captured)
{
    qsizetype coverCount = 0;
    for (const Captured::Region& region : captured.regions)
        coverCount += region.covers.size();
    // Without covers the shot comes back unchanged, scan handles included.
    if (coverCount == 0)
        return captured;

    const QSize pixels = captured.frozen.size();
    // Each area's covers as rectangles of the frozen picture.
    QList<QList<QRectF>> frames;
    QList<QRectF> all;
    for (const Captured::Region& region : captured.regions) {
        QList<QRectF> own;
        for (const QRectF& cover : region.covers) {
            // Covers are relative to their area, so each is moved by the area's corner into screen
            // units, then scaled to frozen-image pixels.
            const QRect frame = ScreenGeometry::toPixels(cover.translated(region.localRect.topLeft()), pixels,
                                                         captured.screenSize);
            own.append(QRectF(frame));
        }
        all.append(own);
        // frames runs parallel to regions, and is read below by the same index.
        frames.append(own);
    }
    // All covers are painted at once, so a cover also shows in any other area that overlaps it.
    const std::optional<QImage> painted = Redactor::paint(captured.frozen, all);
    if (!painted)
        return failedToHide();

    Captured result = captured;
    result.frozen = *painted;
    // The shot is rebuilt from the painted picture, so its scan handles are cleared.
    result.secretScan.reset();
    result.scanNear = {};
    result.scanProgress = {};
    result.scanStop = {};
    for (qsizetype i = 0; i < result.regions.size(); ++i) {
        Captured::Region& region = result.regions[i];
        const QRect cut =
            ScreenGeometry::toPixels(region.localRect, pixels, captured.screenSize).intersected(painted->rect());
        const QImage crop = cut.isEmpty() ? QImage() : painted->copy(cut);
        if (crop.isNull())
            return failedToHide();
        region.image = crop;
        // Only this area's own covers are recorded for it, appended to the hidden rectangles it
        // already has rather than replacing them.
        for (const QRectF& frame : frames[i]) {
            const QRectF inside = frame.intersected(QRectF(cut));
            if (!inside.isEmpty())
                region.hiddenRects.append(inside.translated(-QPointF(cut.topLeft())));
        }
    }
    privacyLog(Log::Level::info, QStringLiteral("covered by the user: %1 area(s)").arg(coverCount));
    return result;
}

// The stitched page is read on its own (the frozen screen's scan showed
// only its top), in tiles when it is tall.
QFuture<std::optional<SecretStep::PageSecrets>> SecretStep::hidePageSecrets(const QImage& page)
{
    using Answer = std::optional<PageSecrets>;
    // With hiding off, the page comes back unpainted with no hidden rows.
    if (!m_prefs.hidesSecrets())
        return QtFuture::makeReadyFuture(Answer(PageSecrets{page, {}}));

    auto outcome = std::make_shared<QPromise<Answer>>();
    outcome->start();
    QFuture<Answer> future = outcome->future();
    const auto give = [outcome](Answer answer) {
        outcome->addResult(std::move(answer));
        outcome->finish();
    };
    const bool review = m_prefs.mode() == AppMode::review;
    // The recognizer is shared into the worker, so it stays alive for the whole reading; unlike a
    // shot, the page is read with no time limit.
    std::shared_ptr<TextRecognizer> recognizer = m_recognizer;
    const QStringList languages{QStringLiteral("en-US")};
    // Reading runs on the reading thread pool; its result is handled on this object's thread.
    QtConcurrent::run(&readingThreads(), [recognizer, page, languages]() -> Captured::SecretScan {
        // Without a recognizer the reading fails as unavailable, which then follows the same path
        // as any unread page.
        if (!recognizer)
            return std::unexpected(SecretScanner::ReadFailure::unavailable);
        const SecretScanner::Reading lines = recognizer->read(page, languages);
        if (!lines)
            return std::unexpected(lines.error());
        // The findings are placed in the page's own pixels, the frame Redactor::paint gets below.
        return SecretScanner::findings(*lines, page.size());
    })
        .then(this,
              [this, page, give, review](const Captured::SecretScan& findings) {
                  if (!findings) {
                      // A page that was not read was not checked: said as for
                      // a shot, and in review mode nothing is kept.
                      Log::write(Log::Level::error, Log::Category::privacy,
                                 QStringLiteral("page: text not read (%1)").arg(unreadText(findings.error())));
                      m_status.setLastError(scanUnfinishedText(review));
                      // In review mode nothing is kept; otherwise the unpainted page goes on.
                      give(review ? Answer() : Answer(PageSecrets{page, {}}));
                      return;
                  }
                  Log::write(Log::Level::info, Log::Category::privacy,
                             QStringLiteral("page: found %1 · %2").arg(findings->size()).arg(summary(*findings)));
                  if (findings->isEmpty()) {
                      give(PageSecrets{page, {}});
                      return;
                  }
                  QFuture<SecretReviewGate::Decision> decision;
                  // One row per secret for the dialog; found keeps every place for painting.
                  const QList<SecretFinding> rows = asked(*findings);
                  if (m_review) {
                      decision = m_review->present(rows, page);
                  } else {
                      SecretReviewGate::Decision all{SecretReviewGate::Decision::Kind::hide, {}};
                      for (const SecretFinding& f : rows)
                          all.ids.insert(f.id);
                      decision = QtFuture::makeReadyFuture(all);
                  }
                  const QList<SecretFinding> found = *findings;
                  decision
                      .then(this,
                            [this, page, found, give](const SecretReviewGate::Decision& d) {
                                using Kind = SecretReviewGate::Decision::Kind;
                                // Cancel drops the page; keepAll keeps it unpainted with no hidden
                                // rows.
                                if (d.kind == Kind::cancel) {
                                    give(std::nullopt);
                                    return;
                                }
                                if (d.kind == Kind::keepAll) {
                                    give(PageSecrets{page, {}});
                                    return;
                                }
                                // chosen widens the chosen rows to every place that shows them.
                                const QList<SecretFinding> hide = chosen(found, d.ids);
                                const QList<SecretFinding> rows = asked(found);
                                QList<QRectF> rects;
                                for (const SecretFinding& f : hide)
                                    rects.append(f.rect);
                                const std::optional<QImage> painted = Redactor::paint(page, rects);
                                if (!painted) {
                                    (void)failedToHide();
                                    give(std::nullopt);
                                    return;
                                }
                                // The painted page goes on with the chosen rows, one per secret,
                                // copies left out.
                                give(PageSecrets{*painted, chosen(rows, d.ids)});
                            })
                      .onCanceled(this, [give] { give(std::nullopt); });
              })
        .onCanceled(this, [give] { give(std::nullopt); });
    return future;
}

} // namespace tolvan
