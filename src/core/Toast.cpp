#include "core/Toast.h"

#include "core/Log.h"

namespace tolvan::Toast {
namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

} // namespace

void show(const QString& message, double seconds)
{
    if (presenter()) {
        presenter()(message, seconds);
        return;
    }
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("toast: ") + message);
}

void setPresenter(Presenter next)
{
    presenter() = std::move(next);
}

} // namespace tolvan::Toast
