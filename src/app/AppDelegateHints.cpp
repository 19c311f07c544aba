// The delegate's one-time tips after a shot.
#include "app/AppDelegate.h"

#include "app/ShotTips.h"
#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "core/Toast.h"

#include <QTimer>

#include <chrono>

namespace tolvan {
namespace {

// The shot's own message comes first; the tip follows once it has been read.
constexpr std::chrono::milliseconds hintDelay{2700};

} // namespace

void AppDelegate::watchForHints()
{
    if (m_hintWatch)
        return;
    // A connection sees only later values, so the result held now is skipped.
    const QPointer<AppDelegate> weak(this);
    m_hintWatch = connect(m_service.get(), &ScreenshotService::lastResultChanged, this, [weak] {
        if (!weak || !weak->m_service->lastResult())
            return;
        QTimer::singleShot(hintDelay, weak, [weak] {
            if (weak)
                weak->hintAfterShot();
        });
    });
}

void AppDelegate::hintAfterShot()
{
    if (const std::optional<ShotTips::Tip> tip = ShotTips::next(Preferences::shared(), welcomeVisible()))
        Toast::show(tip->text, tip->seconds);
}

} // namespace tolvan
