#include "platform/WindowFocus.h"

namespace tolvan {

WindowFocus::~WindowFocus() = default;

std::optional<bool> WindowFocus::held(quint64)
{
    return std::nullopt;
}

bool WindowFocus::moveHere(quint64)
{
    return false;
}

namespace {

class RefusingWindowFocus final : public WindowFocus {
public:
    std::optional<Window> active() override { return std::nullopt; }
    bool activate(quint64) override { return false; }
};

} // namespace

std::unique_ptr<WindowFocus> WindowFocus::refusing()
{
    return std::make_unique<RefusingWindowFocus>();
}

} // namespace tolvan
