#include "island/LauncherItem.h"

#include "core/Preferences.h"
#include "ui/Symbols.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(LauncherItem item)
{
    switch (item) {
    case LauncherItem::capture: return QStringLiteral("capture");
    case LauncherItem::page: return QStringLiteral("page");
    case LauncherItem::pageNotes: return QStringLiteral("pageNotes");
    case LauncherItem::note: return QStringLiteral("note");
    case LauncherItem::pin: return QStringLiteral("pin");
    case LauncherItem::unpin: return QStringLiteral("unpin");
    case LauncherItem::edits: return QStringLiteral("edits");
    case LauncherItem::myEdits: return QStringLiteral("myEdits");
    case LauncherItem::buildMode: return QStringLiteral("buildMode");
    case LauncherItem::reviewMode: return QStringLiteral("reviewMode");
    case LauncherItem::settings: return QStringLiteral("settings");
    }
    return {};
}

template <>
std::optional<LauncherItem> fromString<LauncherItem>(QStringView text)
{
    return caseNamed<LauncherItem>(text, allLauncherItems);
}

QString title(LauncherItem item)
{
    switch (item) {
    case LauncherItem::capture: return QCoreApplication::translate("LauncherItem", "Screenshot");
    case LauncherItem::page: return QCoreApplication::translate("LauncherItem", "Whole page");
    case LauncherItem::pageNotes: return QCoreApplication::translate("LauncherItem", "Notes along a page");
    case LauncherItem::note: return QCoreApplication::translate("LauncherItem", "Note without a screenshot");
    case LauncherItem::pin: return QCoreApplication::translate("LauncherItem", "Pin an area");
    case LauncherItem::unpin: return QCoreApplication::translate("LauncherItem", "Unpin the area");
    case LauncherItem::edits: return QCoreApplication::translate("LauncherItem", "Edits");
    case LauncherItem::myEdits: return QCoreApplication::translate("LauncherItem", "My edits");
    case LauncherItem::buildMode: return QCoreApplication::translate("LauncherItem", "Mode: Build");
    case LauncherItem::reviewMode: return QCoreApplication::translate("LauncherItem", "Mode: Review");
    case LauncherItem::settings: return QCoreApplication::translate("LauncherItem", "Settings");
    }
    return {};
}

QString symbol(LauncherItem item)
{
    switch (item) {
    case LauncherItem::capture: return Symbols::named("viewfinder");
    case LauncherItem::page: return Symbols::named("arrow.down.doc");
    case LauncherItem::pageNotes: return Symbols::named("doc.text.magnifyingglass");
    case LauncherItem::note: return Symbols::named("text.bubble");
    case LauncherItem::pin: return Symbols::named("pin");
    case LauncherItem::unpin: return Symbols::named("pin.slash");
    case LauncherItem::edits: return Symbols::named("tray");
    case LauncherItem::myEdits: return Symbols::named("tray.and.arrow.up");
    case LauncherItem::buildMode: return Symbols::named("hammer");
    case LauncherItem::reviewMode: return Symbols::named("checkmark.bubble");
    case LauncherItem::settings: return Symbols::named("gearshape");
    }
    return {};
}

QString help(LauncherItem item, const Preferences& preferences)
{
    const bool review = preferences.mode() == AppMode::review;
    switch (item) {
    case LauncherItem::capture:
        return review ? QCoreApplication::translate("LauncherItem", "Select a place and say what is wrong — the shot with your note goes into the draft.")
                      : QCoreApplication::translate("LauncherItem", "Select a place and say what is wrong — the agent gets the picture with your note.");
    case LauncherItem::page:
        return review ? QCoreApplication::translate("LauncherItem", "The whole page by scrolling — into the draft for the maker.")
                      : QCoreApplication::translate("LauncherItem", "The whole page by scrolling, cut into parts the agent can read.");
    case LauncherItem::pageNotes:
        return review ? QCoreApplication::translate("LauncherItem", "Scroll and mark places as you go — the maker gets the whole page and each place with its note.")
                      : QCoreApplication::translate("LauncherItem", "Scroll and mark places as you go — the agent gets the whole page and each place with its note.");
    case LauncherItem::note:
        return preferences.projectURL() ? QCoreApplication::translate("LauncherItem", "Say or type a thought — it goes to the agent with the screenshots.")
                                        : QCoreApplication::translate("LauncherItem", "Say or type a thought — it goes to the clipboard for your agent.");
    case LauncherItem::pin:
        return QCoreApplication::translate("LauncherItem", "A frame that stays on screen: the next shot takes it without selecting again.");
    case LauncherItem::unpin: return QCoreApplication::translate("LauncherItem", "Removes the frame that stays on screen.");
    case LauncherItem::edits: return QCoreApplication::translate("LauncherItem", "Edits from your reviewers and where each one stands.");
    case LauncherItem::myEdits: return QCoreApplication::translate("LauncherItem", "What you sent and where it stands.");
    case LauncherItem::buildMode:
        return QCoreApplication::translate("LauncherItem", "Your own projects: shots go to the agent. Click to switch to Review — edits on someone else's work, by invite.");
    case LauncherItem::reviewMode:
        return QCoreApplication::translate("LauncherItem", "Someone else's work: shots go into the draft of edits. Click to switch to Build — your own projects.");
    case LauncherItem::settings: return QCoreApplication::translate("LauncherItem", "The key, the agent, the project and where the Tolvan icon shows.");
    }
    return {};
}

} // namespace tolvan
