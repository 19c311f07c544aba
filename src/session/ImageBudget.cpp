#include "session/ImageBudget.h"

#include "core/Preferences.h"
#include "session/TokenCounter.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
constexpr double codexPatch = 32;
constexpr double codexPatchLimit = 2500;
constexpr int codexLongEdge = 2048;

bool isDocument(const Preset& preset)
{
    return preset.id == QLatin1String("document");
}

double codexPatches(double w, double h)
{
    return std::ceil(std::max(w, 1.0) / codexPatch) * std::ceil(std::max(h, 1.0) / codexPatch);
}

// Codex reads images with at most 2500 patches of 32 pixels and a long edge
// of at most 2048 (or the cap, when smaller).
QSizeF codexFit(QSizeF size, int cap)
{
    size = TokenCounter::sanitized(size);
    const double w = size.width();
    const double h = size.height();
    if (w < 1 || h < 1)
        return size;

    cap = std::clamp(cap, 1, codexLongEdge);
    const double scale = std::min(cap / std::max(w, h), 1.0);
    const double width = std::max(std::floor(w * scale), 1.0);
    const double height = std::max(std::floor(h * scale), 1.0);
    if (codexPatches(width, height) <= codexPatchLimit)
        return {width, height};

    double lo = 0.001;
    double hi = scale;
    for (int step = 0; step < 40; ++step) {
        const double mid = (lo + hi) * 0.5;
        if (codexPatches(std::floor(w * mid), std::floor(h * mid)) <= codexPatchLimit)
            lo = mid;
        else
            hi = mid;
    }
    return {std::max(std::floor(w * lo), 1.0), std::max(std::floor(h * lo), 1.0)};
}

ImageBudget::InviteProvider& inviteProvider()
{
    static ImageBudget::InviteProvider provider;
    return provider;
}
} // namespace

QSizeF ImageBudget::agentFit(QSizeF size) const
{
    if (agent == Agent::codex)
        return codexFit(size, preset.maxLongEdge);
    return TokenCounter::targetSize(size, preset.tier, preset.maxLongEdge);
}

QSizeF ImageBudget::fittedSize(QSizeF size) const
{
    if (isDocument(preset))
        return TokenCounter::sanitized(size);
    return agentFit(size);
}

qint64 ImageBudget::tokens(QSizeF size) const
{
    // A document is stored whole, so the model shrinks it on its own terms.
    QSizeF seen;
    if (isDocument(preset))
        seen = agent == Agent::codex ? codexFit(size, codexLongEdge)
                                     : TokenCounter::targetSize(size, ModelTier::highRes, std::nullopt);
    else
        seen = agentFit(size);

    switch (agent) {
    case Agent::claudeCode:
    case Agent::other:
    case Agent::chat: return TokenCounter::patchCount(seen);
    case Agent::codex: {
        const qint64 n = patches(seen, codexPatch);
        return TokenCounter::saturatedCount(std::ceil(static_cast<double>(n) * 1.2));
    }
    case Agent::antigravity: return 1120;
    }
    return 0;
}

bool ImageBudget::isApproximate() const
{
    return agent == Agent::antigravity || agent == Agent::other;
}

QString ImageBudget::badge(QSizeF size) const
{
    const QSizeF shown = TokenCounter::sanitized(size);
    return QString::number(TokenCounter::saturatedCount(shown.width())) + QChar(0x00D7)
           + QString::number(TokenCounter::saturatedCount(shown.height())) + QStringLiteral(" \u00B7 ")
           + (isApproximate() ? QString(QChar(0x2248)) : QString()) + QString::number(tokens(size))
           + QStringLiteral(" tok");
}

ImageBudget::Screen ImageBudget::wholeScreen() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        screen = screens.isEmpty() ? nullptr : screens.front();
    }
    QSizeF pixels;
    if (screen)
        pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
    return {fittedSize(pixels), tokens(pixels)};
}

qint64 ImageBudget::patches(QSizeF size, double patch)
{
    size = TokenCounter::sanitized(size);
    if (!(patch > 0) || !std::isfinite(patch))
        return 0;
    return TokenCounter::saturatedCount(std::ceil(size.width() / patch) * std::ceil(size.height() / patch));
}

ImageBudget ImageBudget::forInvite(const InviteChoice& invite)
{
    ImageBudget budget;
    budget.agent = invite.agent ? fromString<Agent>(*invite.agent).value_or(Agent::claudeCode) : Agent::claudeCode;
    const auto preset = invite.preset ? Preset::builtIn(*invite.preset) : std::nullopt;
    budget.preset = preset.value_or(*Preset::builtIn(QStringLiteral("claude-economy")));
    return budget;
}

ImageBudget ImageBudget::choose(AppMode mode, const QString& agentRaw, const QString& presetID,
                                const std::optional<InviteChoice>& currentInvite)
{
    if (mode == AppMode::review) {
        if (currentInvite)
            return forInvite(*currentInvite);
        return {Agent::claudeCode, *Preset::builtIn(QStringLiteral("claude-economy"))};
    }

    ImageBudget budget;
    budget.agent = fromString<Agent>(agentRaw).value_or(Agent::claudeCode);
    if (budget.agent == Agent::chat)
        budget.preset = Preset::chat();
    else
        budget.preset = Preset::builtIn(presetID).value_or(*Preset::builtIn(QStringLiteral("claude-full")));
    return budget;
}

void ImageBudget::setCurrentInviteProvider(InviteProvider provider)
{
    inviteProvider() = std::move(provider);
}

std::optional<ImageBudget::InviteChoice> ImageBudget::currentInvite()
{
    const InviteProvider& provider = inviteProvider();
    return provider ? provider() : std::nullopt;
}

ImageBudget ImageBudget::of(const Preferences& preferences)
{
    const AppMode mode = preferences.mode();
    return choose(mode, preferences.agentRaw(), preferences.presetID(),
                  mode == AppMode::review ? currentInvite() : std::nullopt);
}

ImageBudget ImageBudget::current()
{
    return of(Preferences::shared());
}

} // namespace tolvan
