#include "island/LauncherNews.h"

#include "core/L10n.h"

#include <QCoreApplication>

namespace tolvan {

QString LauncherNews::text() const
{
    switch (kind) {
    case Kind::update:
        return L10n::format(QCoreApplication::translate("LauncherNews", "Tolvan %@ is out — install"), {version});
    case Kind::edits: return L10n::format(QCoreApplication::translate("LauncherNews", "Edits waiting: %lld"), {count});
    case Kind::checked:
        return L10n::format(QCoreApplication::translate("LauncherNews", "My edits: %lld to check"), {count});
    case Kind::blocked: return reason;
    case Kind::returned:
        return L10n::format(QCoreApplication::translate("LauncherNews", "Sent back to redo: %lld"), {count});
    }
    return {};
}

LauncherNews::Current LauncherNews::current(const Facts& f)
{
    Current c;
    c.editsWaiting = f.reviewMode ? f.checked > 0 : (f.inbox > 0 || f.returned > 0);
    if (!f.canCapture && f.blockedReason)
        c.news = LauncherNews{Kind::blocked, {}, 0, *f.blockedReason};
    else if (f.updateVersion)
        c.news = LauncherNews{Kind::update, *f.updateVersion, 0, {}};
    else if (f.reviewMode) {
        if (f.checked > 0)
            c.news = LauncherNews{Kind::checked, {}, f.checked, {}};
    } else if (f.inbox > 0)
        c.news = LauncherNews{Kind::edits, {}, f.inbox, {}};
    else if (f.returned > 0)
        c.news = LauncherNews{Kind::returned, {}, f.returned, {}};
    return c;
}

} // namespace tolvan
