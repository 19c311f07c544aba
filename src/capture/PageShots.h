#pragma once

#include "capture/ImagePipeline.h"
#include "capture/ShotSave.h"
#include "capture/ShotStatus.h"
#include "secrets/SecretFinding.h"
#include "session/CaptureContext.h"

#include <QImage>
#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace tolvan {

class LastShotActions;
class PageFlows;
class Preferences;
class SessionStore;
class ShotFlow;
class ShotText;

// The page flows (the whole-page capture and the review along a page) as
// the shot flow starts and stops them, and the saving of a whole page into
// the session. Main thread.
class PageShots {
public:
    using Failure = ShotStatus::Failure;

    // A part of a page covers rows top ..< bottom.
    struct Slice {
        int top = 0;
        int bottom = 0;
        bool operator==(const Slice&) const = default;
    };
    static constexpr int sliceOverlap = 48;
    static constexpr double pageOverviewEdge = 1568;

    PageShots(ShotFlow& flow, SessionStore& sessions, Preferences& prefs, ShotStatus& status, LastShotActions& last,
              ShotText& text);

    void setPageFlows(PageFlows* flows) { m_pageFlows = flows; }
    // Counts one use of a launcher item ("page", "pageNotes").
    void setLauncherUse(std::function<void(const QString&)> used) { m_launcherUse = std::move(used); }
    // Unset, nothing is counted.
    void setShotCounter(ShotSave::ShotCounter count) { m_countShot = std::move(count); }

    void capturePage(double delay);
    void startPageReview(double delay);
    // Asks a running page capture to stop; false when none runs.
    bool stopCapture();
    // Whether a page review is open.
    bool reviewOpen() const;
    // One stop of the open review, the trigger's answer while it is open.
    void reviewStop();
    // A page step the user starts from the flow's own panel (the review
    // bar's Done): capturing is set and the answer clears it; an empty
    // answer while anything is being captured.
    std::function<void()> beginPageStep();

    // The parts of a page of that pixel size: never none, rows 0 ..< height
    // in order.
    static QList<Slice> pageSlices(int width, int height, const ImageBudget& budget);
    // Writes the page (secrets already painted) as an overview and its
    // parts into the session for the next shot: `hidden` the painted
    // findings in page pixels, `scale` pixels per point, `screens` the
    // frames the capture took and `took` its seconds (negative: unknown).
    // Answers the number of parts, 0 when nothing was written; a failure
    // part-way takes the page's images back.
    std::expected<int, Failure> savePage(const QImage& page, const QList<SecretFinding>& hidden,
                                         const CaptureContext& context, double scale, int screens, double took);

private:
    // beginCapture for a page flow, after logging the request and telling
    // the launcher which action was used.
    bool beginPageFlow(const QString& request, const QString& launcherUse);
    // A page flow's completion: capturing ends unless the status is gone.
    std::function<void()> capturingDone();
    bool pageFlowsAvailable();

    ShotFlow& m_flow;
    SessionStore& m_sessions;
    Preferences& m_prefs;
    ShotStatus& m_status;
    LastShotActions& m_last;
    ShotText& m_text;
    ImagePipeline m_pipeline;
    PageFlows* m_pageFlows = nullptr;
    std::function<void(const QString&)> m_launcherUse;
    ShotSave::ShotCounter m_countShot;
};

} // namespace tolvan
