#include "menu/IconPlacement.h"

namespace tolvan::IconPlacement {

namespace {

// Numbers as the report writes them: cut toward zero.
QString whole(double value)
{
    return QString::number(qint64(value));
}

} // namespace

IconPlace placeOf(const QString& iconPlaceRaw)
{
    return fromString<IconPlace>(iconPlaceRaw).value_or(IconPlace::menuBar);
}

bool wantsTaskbar(const QString& iconPlaceRaw)
{
    return placeOf(iconPlaceRaw) != IconPlace::menuBar;
}

std::optional<qsizetype> screenOf(const QRectF& frame, const QList<Screen>& screens)
{
    const QPointF centre = frame.center();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRectF& s = screens[i].frame;
        if (s.left() <= centre.x() && centre.x() < s.right() && s.top() <= centre.y() && centre.y() < s.bottom())
            return i;
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRectF& s = screens[i].frame;
        if (s.left() <= centre.x() && centre.x() < s.right())
            return i;
    }
    return std::nullopt;
}

bool hidden(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens)
{
    if (placeOf(iconPlaceRaw) == IconPlace::dock)
        return false;
    switch (icon.kind) {
    case Icon::Kind::none: return true;
    case Icon::Kind::unplaced: return false;
    case Icon::Kind::placed: break;
    }
    if (!icon.visible)
        return true;
    const std::optional<qsizetype> index = screenOf(icon.frame, screens);
    if (!index)
        return true;
    const Screen& screen = screens[*index];
    const QRectF& f = icon.frame;
    if (screen.notch && f.left() < screen.frame.left() + screen.notch->right() - 1)
        return true;
    if (f.left() < screen.frame.left())
        return true;
    return f.right() > screen.frame.right() + 1;
}

QString report(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens)
{
    if (icon.kind == Icon::Kind::none)
        return QStringLiteral("no tray icon window");
    if (icon.kind == Icon::Kind::unplaced)
        return QStringLiteral("tray icon position unknown");
    const QRectF& f = icon.frame;
    QString notch = QStringLiteral("no notch");
    if (const std::optional<qsizetype> index = screenOf(f, screens); index && screens[*index].notch) {
        const Screen& s = screens[*index];
        notch = QStringLiteral("notch x %1–%2")
                    .arg(whole(s.frame.left() + s.notch->left()), whole(s.frame.left() + s.notch->right()));
    }
    return QStringLiteral("icon x %1–%2 y %3 · visible %4 · %5 · hidden %6")
        .arg(whole(f.left()), whole(f.right()), whole(f.top()),
             icon.visible ? QStringLiteral("true") : QStringLiteral("false"), notch,
             hidden(iconPlaceRaw, icon, screens) ? QStringLiteral("true") : QStringLiteral("false"));
}

QRect panelAnchor(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens,
                  const QRect& available, int panelWidth, int margin)
{
    if (placeOf(iconPlaceRaw) != IconPlace::dock && icon.kind == Icon::Kind::placed
        && !hidden(iconPlaceRaw, icon, screens)) {
        const double mid = icon.frame.center().x();
        if (available.left() <= mid && mid <= available.right() + 1)
            return icon.frame.toAlignedRect();
    }
    const int x = available.right() + 1 - margin - panelWidth / 2;
    return QRect(x, available.top(), 1, 1);
}

} // namespace tolvan::IconPlacement
