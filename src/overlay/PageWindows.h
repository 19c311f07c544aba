#pragma once

#include "page/PageService.h"

namespace tolvan {

// The windows of the page flows: the progress of a whole-page capture and
// the bar of a page review, made by the page service through the makers the
// composition root installs, since the page engine lies below the windows.
PageService::ProgressMaker pageProgressMaker();
PageService::BarMaker pageReviewBarMaker();

// Both makers, and a stop's message in the shared notch HUD.
void installPageWindows(PageService& service);

} // namespace tolvan
