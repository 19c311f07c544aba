#include "island/LauncherSlots.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"

#include <QJsonValue>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tolvan {

namespace {

using Uses = std::vector<std::pair<QString, qint64>>;

QStringList pieces(const QString& text)
{
    return text.split(u',', Qt::SkipEmptyParts);
}

// The stored counts; none unless the text is one JSON object whose every
// value is a whole number. A repeated key keeps its last value.
std::optional<Uses> decodeUses(const QString& text)
{
    const auto node = JsonNode::parse(text.toUtf8(), JsonNode::Limits{4096});
    if (!node || node->type != JsonNode::Type::object)
        return std::nullopt;
    Uses uses;
    for (const auto& [key, value] : node->members) {
        if (value.type != JsonNode::Type::number || !value.integer)
            return std::nullopt;
        auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == key; });
        if (it == uses.end())
            uses.emplace_back(key, *value.integer);
        else
            it->second = *value.integer;
    }
    return uses;
}

QByteArray encodeUses(const Uses& uses)
{
    QByteArray out = "{";
    for (const auto& [key, count] : uses) {
        // Keys are read by the strict reader or are our own slot names, so
        // the writer never refuses one.
        const std::expected<QByteArray, JsonWriter::Error> quoted = JsonWriter::write(QJsonValue(key));
        if (!quoted)
            continue;
        if (out.size() > 1)
            out += ',';
        out += *quoted;
        out += ':';
        out += QByteArray::number(count);
    }
    return out + '}';
}

qint64 countOf(const Uses& uses, const QString& kind)
{
    for (const auto& [key, count] : uses)
        if (key == kind)
            return count;
    return 0;
}

// Exactly the five slots, each once.
bool isPermutation(const QStringList& list)
{
    if (list.size() != LauncherSlots::kinds().size())
        return false;
    for (const QString& kind : LauncherSlots::kinds())
        if (list.count(kind) != 1)
            return false;
    return true;
}

} // namespace

LauncherSlots::LauncherSlots(Preferences& preferences, const Clock& clock,
                             std::function<bool()> hasRecipients)
    : m_preferences(preferences), m_clock(clock), m_hasRecipients(std::move(hasRecipients))
{
}

const QStringList& LauncherSlots::kinds()
{
    static const QStringList list{QStringLiteral("page"), QStringLiteral("pageNotes"),
                                  QStringLiteral("note"), QStringLiteral("pin"),
                                  QStringLiteral("edits")};
    return list;
}

QString LauncherSlots::day(const QDateTime& moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

LauncherItem LauncherSlots::item(const QString& kind)
{
    if (kind == u"page")
        return LauncherItem::page;
    if (kind == u"pageNotes")
        return LauncherItem::pageNotes;
    if (kind == u"note")
        return LauncherItem::note;
    if (kind == u"pin")
        return LauncherItem::pin;
    return LauncherItem::edits;
}

QList<LauncherItem> LauncherSlots::currentItems() const
{
    const bool review = m_preferences.mode() == AppMode::review;
    QList<LauncherItem> items{LauncherItem::capture};
    for (const QString& kind : order(false)) {
        if (kind == u"page")
            items.append(LauncherItem::page);
        else if (kind == u"pageNotes")
            items.append(LauncherItem::pageNotes);
        else if (kind == u"note") {
            if (m_preferences.noteHotKey() != HotKeyChoice::off)
                items.append(LauncherItem::note);
        } else if (kind == u"pin")
            items.append(m_preferences.pinnedArea() ? LauncherItem::unpin : LauncherItem::pin);
        else if (kind == u"edits")
            items.append(review ? LauncherItem::myEdits : LauncherItem::edits);
    }
    if (modeSwitchShown() && m_preferences.notchModeSwitch())
        items.append(review ? LauncherItem::reviewMode : LauncherItem::buildMode);
    items.append(LauncherItem::settings);
    return items;
}

QStringList LauncherSlots::order(bool includeHidden) const
{
    QStringList kindsShown = ordered();
    if (!includeHidden) {
        const QSet<QString> hiddenKinds = hidden();
        kindsShown.removeIf([&](const QString& kind) { return hiddenKinds.contains(kind); });
    }
    return kindsShown;
}

QStringList LauncherSlots::ordered() const
{
    if (!m_preferences.notchByUse()) {
        // Each slot once, in the stored order, then the missing ones.
        QStringList result;
        for (const QString& kind : pieces(m_preferences.notchManualRaw()))
            if (kinds().contains(kind) && !result.contains(kind))
                result.append(kind);
        for (const QString& kind : kinds())
            if (!result.contains(kind))
                result.append(kind);
        return result;
    }
    const QString today = day(m_clock.now());
    const QStringList stored = pieces(m_preferences.notchOrderRaw());
    // A stored order counts only as a true ordering of the five slots: a
    // repeated slot would show its item twice and drop another.
    if (m_preferences.notchOrderDay() == today && isPermutation(stored))
        return stored;
    const Uses uses = decodeUses(m_preferences.notchUsesRaw()).value_or(Uses{});
    QStringList result = kinds();
    std::stable_sort(result.begin(), result.end(), [&](const QString& a, const QString& b) {
        return countOf(uses, a) > countOf(uses, b);
    });
    m_preferences.setNotchOrderRaw(result.join(u','));
    m_preferences.setNotchOrderDay(today);
    return result;
}

QSet<QString> LauncherSlots::hidden() const
{
    const QStringList list = pieces(m_preferences.notchHiddenRaw());
    return QSet<QString>(list.begin(), list.end());
}

void LauncherSlots::used(const QString& kind) const
{
    if (!kinds().contains(kind))
        return;
    Uses uses = decodeUses(m_preferences.notchUsesRaw()).value_or(Uses{});
    auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == kind; });
    if (it == uses.end())
        uses.emplace_back(kind, 1);
    else if (it->second < std::numeric_limits<qint64>::max())
        ++it->second;
    m_preferences.setNotchUsesRaw(QString::fromUtf8(encodeUses(uses)));
}

bool LauncherSlots::modeSwitchShown() const
{
    return m_preferences.reviewUsed() || m_preferences.mode() == AppMode::review
        || (m_hasRecipients && m_hasRecipients());
}

} // namespace tolvan
