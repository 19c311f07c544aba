#pragma once

#include <functional>

namespace tolvan {

// The whole-page capture and the edits along a page, as the capture service
// starts and stops them; the application installs them. Each flow calls its
// `done` on the main thread when it ends, and the service then clears
// isCapturing.
class PageFlows {
public:
    virtual ~PageFlows() = default;

    // A whole-page capture is running.
    virtual bool captureRunning() const = 0;
    // Asks the running page capture to stop at its next check.
    virtual void requestStop() = 0;
    // A page review is open, and how many places it has marked.
    virtual bool reviewOpen() const = 0;
    virtual int placesMarked() const = 0;

    virtual void runCapture(double delay, std::function<void()> done) = 0;
    virtual void openReview(double delay, std::function<void()> done) = 0;
    // One stop of the open review (an overlay over the page as it stands).
    virtual void takeStop(std::function<void()> done) = 0;
};

} // namespace tolvan
