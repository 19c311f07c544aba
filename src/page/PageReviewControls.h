#pragma once

namespace tolvan {

// The bar of a page review as the review and its flow use it: the count of
// places, and Undo, Done and Cancel wired when it is made. The application
// installs the maker of the window (PageService::setBarMaker); the page
// engine never depends on it. Main thread.
class PageReviewControls {
public:
    virtual ~PageReviewControls() = default;

    // Shows how many places are marked; Undo only with places.
    virtual void update(int places) = 0;
    // Takes the bar off the screen.
    virtual void close() = 0;
};

} // namespace tolvan
