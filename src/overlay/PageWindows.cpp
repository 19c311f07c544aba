#include "overlay/PageWindows.h"

#include "island/NotchHUD.h"
#include "overlay/PageProgress.h"
#include "overlay/PageReviewBar.h"

namespace tolvan {

PageService::ProgressMaker pageProgressMaker()
{
    return [](const ScreenFacts& screen, bool alongPage,
              std::function<void()> onStop) -> std::unique_ptr<PageCapture::Progress> {
        return std::make_unique<PageProgress>(screen, alongPage, std::move(onStop));
    };
}

PageService::BarMaker pageReviewBarMaker()
{
    return [](const ScreenFacts& screen, std::function<void()> onUndo, std::function<void()> onDone,
              std::function<void()> onCancel) -> std::unique_ptr<PageReviewControls> {
        return std::make_unique<PageReviewBar>(screen, std::move(onUndo), std::move(onDone), std::move(onCancel));
    };
}

void installPageWindows(PageService& service)
{
    service.setProgressMaker(pageProgressMaker());
    service.setBarMaker(pageReviewBarMaker());
    service.setHud([](const QString& title, const QString& detail, double seconds) {
        return NotchHUD::shared().show({title, detail, {}, true, {}}, seconds);
    });
}

} // namespace tolvan
