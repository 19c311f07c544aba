#pragma once

#include "platform/PanelShapes.h"

#include <memory>

namespace tolvan {

// Panel shapes over the application's own X connection (Qt's), so that a
// shape set right after a window is shown follows its map in order: the
// input shape of the SHAPE extension, and the owner of _NET_WM_CM_S<screen>,
// followed through XFixes selection events once watched.
class X11PanelShapes final : public PanelShapes {
public:
    X11PanelShapes();
    ~X11PanelShapes() override;

    bool setInputRegion(quint64 window, const QRegion& region) override;
    bool setVisibleRegion(quint64 window, const QRegion& region) override;
    bool compositing() override;
    bool watchCompositing(std::function<void()> changed) override;

private:
    class Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace tolvan
