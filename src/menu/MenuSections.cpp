/*
 * Fills the panel's row widgets with texts, icons and actions read from the services in
 * MenuSources, and builds the menus those rows open. Each section method takes one widget, such as
 * a RowLabel, ShotCard, CaptureButton, QuickAction tiles or a RecipientList, and sets its texts
 * and callbacks. The callbacks call MenuActions: steps that lead away from the menu go through
 * m_closeThen, while steps that keep the menu open call the action directly. Pull-down menus are
 * refilled at each click, so they reflect the preferences at that moment. Changes made inside an
 * open menu call announce(). Each source pointer is checked for null before use, and a missing one
 * gives defaults.
 */
#include "menu/MenuSections.h"

#include "capture/ScreenshotService.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "exchange/RecipientStore.h"
#include "menu/CaptureButton.h"
#include "menu/MenuActions.h"
#include "menu/MenuLook.h"
#include "menu/MenuModel.h"
#include "menu/MenuPlacement.h"
#include "menu/QuickAction.h"
#include "menu/RecipientList.h"
#include "menu/RowLabel.h"
#include "menu/SectionFacts.h"
#include "menu/ShotCard.h"
#include "session/ReadMark.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QUrl>

namespace tolvan {

namespace {

QString text(const char* source)
{
    // This context must match the one in the QT_TRANSLATE_NOOP markers below, or the marked
    // strings would not find their translations.
    return QCoreApplication::translate("tolvan::MenuSections", source);
}

// A pull-down under `row`: its menu is filled afresh at each click and opens
// without blocking, so the panel keeps running.
void pullDown(RowLabel& row, const QString& name, std::function<void(QMenu&)> fill)
{
    // The action can outlive the row. Through the QPointer, a click after the row is deleted does
    // nothing.
    QPointer<RowLabel> guard(&row);
    row.action = [guard, name, fill] {
        if (!guard)
            return;
        // One QMenu per name is kept as a direct child of the row, so repeated clicks reuse it
        // instead of piling up menus, and it is deleted with the row.
        auto* menu = guard->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
        if (!menu) {
            menu = new QMenu(guard);
            menu->setObjectName(name);
        }
        // Clearing before filling drops the entries from the last click, including their
        // connections, which are parented to the actions.
        menu->clear();
        fill(*menu);
        MenuPlacement::popupUnder(*menu, *guard);
    };
}

} // namespace

// closeThen receives the steps that must run once the panel is out of the way; it is stored and
// used by every section below.
MenuSections::MenuSections(MenuSources& sources, MenuActions& actions,
                           std::function<void(const std::function<void()>&)> closeThen)
    : m_sources(sources)
    , m_actions(actions)
    , m_closeThen(std::move(closeThen))
{
}

void MenuSections::announce() const
{
    // Emits the session store's changed signal after a change made inside an open menu; with no
    // session store nothing is emitted.
    if (SessionStore* sessions = m_sources.sessions)
        emit sessions->changed();
}

// --- Capture button and quick actions

void MenuSections::captureButton(CaptureButton& button) const
{
    // Without preferences, the button falls back to no pinned area, click-takes-window, a default
    // Trigger and a double tap.
    const Preferences* prefs = m_sources.preferences;
    const bool pinned = prefs && prefs->pinnedArea().has_value();
    const bool clickTakesWindow = !prefs || prefs->clickTakesWindow();
    const Trigger trigger = prefs ? prefs->trigger() : Trigger{};
    const bool doubleTap = !prefs || prefs->triggerIsDoubleTap();
    const QString cap = keyCapSymbol(trigger.key);
    // A double-tap trigger shows its key cap twice, for example {cap, cap}; a single press shows
    // it once.
    button.set(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Capture area")),
               SectionFacts::captureHint(pinned, clickTakesWindow, trigger.key),
               doubleTap ? QStringList{cap, cap} : QStringList{cap});
    // Always the ordinary selection, also with a pinned area: only the
    // trigger key takes that.
    button.action = [this] { m_closeThen([this] { m_actions.capture(); }); };
}

// The four tiles are fixed by position: 0 is the whole page, 1 is page notes, 2 is a note without
// a screenshot, and 3 is pin or unpin, depending on whether an area is pinned now.
void MenuSections::quickActions(QuickAction* const (&tiles)[4]) const
{
    const Preferences* prefs = m_sources.preferences;
    const bool pinned = prefs && prefs->pinnedArea().has_value();
    // Without preferences, the raw text "optionCommandN" is used. When noteKeyText gives no text,
    // the note tile is hidden below.
    const std::optional<QString> noteKey =
        SectionFacts::noteKeyText(prefs ? prefs->noteHotKeyRaw() : QStringLiteral("optionCommandN"));
    tiles[0]->set(Symbols::named("arrow.down.doc"), text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Whole page")),
                  text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Capture the whole page…")));
    tiles[0]->action = [this] { m_closeThen([this] { m_actions.capturePage(); }); };
    tiles[1]->set(Symbols::named("doc.text.magnifyingglass"),
                  text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Page notes")),
                  text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Edits along a page…")));
    tiles[1]->action = [this] { m_closeThen([this] { m_actions.startPageReview(); }); };
    // The note tile is hidden rather than removed, so the other tiles keep their positions.
    tiles[2]->setVisible(noteKey.has_value());
    if (noteKey) {
        tiles[2]->set(Symbols::named("text.bubble"), text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Note")),
                      L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Note without a screenshot · %@")),
                                   {*noteKey}));
        tiles[2]->action = [this] { m_closeThen([this] { m_actions.note(); }); };
    }
    // The pin tile's icon, title and action all follow the current pinned state, so it always
    // offers the opposite step.
    if (pinned) {
        tiles[3]->set(Symbols::named("pin.slash"), text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Unpin")),
                      text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Unpin the area")));
        tiles[3]->action = [this] { m_closeThen([this] { m_actions.unpinArea(); }); };
    } else {
        tiles[3]->set(Symbols::named("pin"), text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Pin")),
                      text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Pin an area…")));
        tiles[3]->action = [this] { m_closeThen([this] { m_actions.pinArea(); }); };
    }
}

// --- Project row, session card, move row

void MenuSections::projectRow(RowLabel& row) const
{
    // With a project, the title is the folder's name and the detail is its short path; without
    // one, the row asks for a choice.
    const std::optional<QString> project = m_sources.preferences ? m_sources.preferences->projectURL() : std::nullopt;
    if (project)
        row.set(Symbols::named("folder"), SectionFacts::folderName(*project),
                L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Project · %@")), {Log::shortPath(*project)}),
                true, 1);
    else
        row.set(Symbols::named("folder"), text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "No project — choose…")),
                text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Screenshots go to the clipboard — Ctrl+V in the agent")),
                true, 1);
    // The menu is filled at click time, so it shows the recent projects as they are then.
    pullDown(row, QStringLiteral("projectMenu"), [this](QMenu& menu) { fillProjectMenu(menu); });
}

void MenuSections::fillProjectMenu(QMenu& menu) const
{
    const Preferences* prefs = m_sources.preferences;
    const std::optional<QString> project = prefs ? prefs->projectURL() : std::nullopt;
    const QStringList recents = prefs ? prefs->recentProjects() : QStringList();
    for (const QString& folder : recents) {
        QAction* entry = menu.addAction(SectionFacts::folderName(folder));
        entry->setCheckable(true);
        // At most the current project's entry is checked; chosen is captured now, which is safe
        // because the menu is rebuilt at each click.
        const bool chosen = SectionFacts::sameProject(project, folder);
        entry->setChecked(chosen);
        // Turning the checked entry off does nothing.
        QObject::connect(entry, &QAction::triggered, &menu, [this, folder, chosen] {
            if (!chosen)
                m_actions.switchProject(folder);
        });
    }
    // The separator only appears between recent projects and the fixed entries, so an empty list
    // does not start with a line.
    if (!recents.isEmpty())
        menu.addSeparator();
    // Choosing a folder opens a dialog after closing the panel. "No project" switches in place and
    // appears only when a project is set.
    menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Choose project folder…")), &menu,
                   [this] { m_closeThen([this] { m_actions.chooseProject(); }); });
    if (project)
        menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "No project")), &menu,
                       [this] { m_actions.switchProject(std::nullopt); });
}

void MenuSections::sessionCard(ShotCard& card, const SessionStore::Last& here, const QPalette& palette) const
{
    const Preferences* prefs = m_sources.preferences;
    const bool toChat = prefs && prefs->sendsToChat();
    const bool review = prefs && prefs->mode() == AppMode::review;
    const std::optional<QString> project = prefs ? prefs->projectURL() : std::nullopt;
    const QString agentRaw = prefs ? prefs->agentRaw() : QString();

    std::optional<ShotCard::Badge> badge;
    // The badge only shows when screenshots are saved into a project. It is green when the agent
    // has read the session, otherwise the accent colour with the agent's read command.
    if (!toChat && project) {
        if (ReadMark::isRead(here.dir))
            badge = ShotCard::Badge{text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "read by the agent")),
                                    MenuLook::isDark(palette) ? QColor(48, 209, 88) : QColor(40, 167, 69)};
        else
            badge = ShotCard::Badge{L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "waiting for %@")),
                                                 {SectionFacts::readCommand(agentRaw)}),
                                    MenuLook::accent(palette)};
    }
    // For example, a session created at 14:05 local time reads "Session since 14:05".
    card.setHeader(L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Session since %@")),
                                {here.session.createdAt.toLocalTime().toString(u"HH:mm")}),
                   badge);
    QStringList paths;
    for (const SessionEntry& entry : SectionFacts::lastShots(here.session))
        paths.append(SectionFacts::imagePath(here.dir, entry));
    card.setThumbnails(paths);
    // Counts are priced only in build mode with shots saved to a project. The rates follow the
    // stored agent, read the same way as in MenuModel.
    const bool priced = !toChat && !review;
    const TextTokens::Rates rates = TextTokens::rates(MenuModel::agentOf(agentRaw));
    card.setCounts(SectionFacts::countsLine(here.session, priced, rates),
                   priced ? text(QT_TRANSLATE_NOOP("tolvan::MenuSections",
                                                   "Pictures, notes, the text under the pictures, Tolvan's lines and "
                                                   "the instructions the agent reads once with /tolvan"))
                          : QString());
    // Button 0 opens the folder after the panel closes; any other index starts a new session in
    // place, with the panel left open.
    card.setButtons({text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Open folder")),
                     text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "New session"))},
                    text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Move the session, delete or show its last screenshot")));
    // The folder is copied so the callbacks do not refer to `here` after this call returns.
    const QString dir = here.dir;
    card.onButton = [this, dir](int index) {
        if (index == 0)
            m_closeThen([dir] { QDesktopServices::openUrl(QUrl::fromLocalFile(dir)); });
        else if (SessionStore* sessions = m_sources.sessions)
            sessions->startNew();
    };
    card.fillMenu = [this, dir](QMenu* menu) { fillSessionMenu(*menu, dir); };
}

void MenuSections::addMoveTargets(QMenu& menu, const QString& sessionDir) const
{
    // The targets come from the recent projects and the project that holds the session now. "Other
    // folder…" closes the panel before its folder dialog.
    const QStringList recents = m_sources.preferences ? m_sources.preferences->recentProjects() : QStringList();
    for (const QString& folder : SectionFacts::moveTargets(recents, MenuModel::projectOf(sessionDir)))
        menu.addAction(SectionFacts::folderName(folder), &menu, [this, folder] { m_actions.moveLastSession(folder); });
    menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Other folder…")), &menu,
                   [this] { m_closeThen([this] { m_actions.moveLastSessionToChosenFolder(); }); });
}

void MenuSections::fillSessionMenu(QMenu& menu, const QString& sessionDir) const
{
    const bool toChat = m_sources.preferences && m_sources.preferences->sendsToChat();
    ScreenshotService* service = m_sources.service;
    // Moving only applies when shots go to projects, and the submenu is disabled while a capture
    // runs.
    if (!toChat) {
        QMenu* move = menu.addMenu(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Move to another project")));
        move->setEnabled(!(service && service->isCapturing()));
        addMoveTargets(*move, sessionDir);
    }
    // The last-shot entries appear only when the service reports a last result; deleting happens
    // in place, and showing closes the panel first.
    if (service && service->lastResult()) {
        menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Delete the last screenshot")), &menu,
                       [service] { service->deleteLastShot(); });
        menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Show the last screenshot in the file manager")),
                       &menu, [this, service] { m_closeThen([service] { service->revealLastInFileManager(); }); });
    }
}

void MenuSections::moveRow(RowLabel& row, const SessionStore::Last& last) const
{
    // The detail names the project that holds the last session, or says it lies in the folder
    // without a project.
    const std::optional<QString> holder = MenuModel::projectOf(last.dir);
    row.set(Symbols::named("folder"),
            text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Move the session to another project")),
            holder ? L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "The last session is in %@")),
                                  {SectionFacts::folderName(*holder)})
                   : text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "The last session is in the folder without a project")),
            true, 1);
    // Disabled while a capture runs, as is the session menu's move submenu.
    row.setEnabled(!(m_sources.service && m_sources.service->isCapturing()));
    const QString dir = last.dir;
    pullDown(row, QStringLiteral("moveMenu"), [this, dir](QMenu& menu) { fillMoveMenu(menu, dir); });
}

void MenuSections::fillMoveMenu(QMenu& menu, const QString& sessionDir) const
{
    const std::optional<QString> holder = MenuModel::projectOf(sessionDir);
    // The first entry is a disabled label naming where the session lies now, followed by a
    // separator and the targets.
    QAction* from = menu.addAction(L10n::format(
        text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "From %@")),
        {holder ? SectionFacts::folderName(*holder)
                : text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "the folder without a project"))}));
    from->setEnabled(false);
    menu.addSeparator();
    addMoveTargets(menu, sessionDir);
}

// --- Recipient row, draft card

void MenuSections::recipientLabel(RowLabel& row) const
{
    const std::optional<Invite> current = m_sources.recipients ? m_sources.recipients->current() : std::nullopt;
    // With no current invite, the row itself becomes the add action and returns before pullDown,
    // so no menu is attached; a later call with an invite replaces this action with the pull-down.
    if (!current) {
        row.set(Symbols::named("person.crop.circle"),
                text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Add an invite…")),
                text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Ask the person whose work you check for an invite link")),
                true, 2);
        row.action = [this] { m_closeThen([this] { m_actions.addInvite(); }); };
        return;
    }
    row.set(Symbols::named("person.crop.circle"),
            L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "To %@")), {current->name}),
            L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "%@ · key %@")),
                         {current->label, SectionFacts::keyFingerprint(current->signKey)}),
            true, 1);
    pullDown(row, QStringLiteral("recipientMenu"), [this](QMenu& menu) { fillRecipientMenu(menu); });
}

void MenuSections::fillRecipientMenu(QMenu& menu) const
{
    RecipientStore* store = m_sources.recipients;
    const std::optional<Invite> current = store ? store->current() : std::nullopt;
    // The menu stays empty when the store or current invite is missing by the time of the click.
    if (!store || !current)
        return;
    for (const Invite& invite : store->recipients()) {
        QAction* entry = menu.addAction(L10n::format(QStringLiteral("%@ · %@"), {invite.name, invite.label}));
        entry->setCheckable(true);
        // Recipients are matched by id, not by name, so two invites with the same name stay apart.
        const bool chosen = invite.id() == current->id();
        entry->setChecked(chosen);
        QObject::connect(entry, &QAction::triggered, &menu, [this, store, invite, chosen] {
            if (chosen)
                return;
            store->select(invite);
            announce();
        });
    }
    menu.addSeparator();
    menu.addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Add an invite…")), &menu,
                   [this] { m_closeThen([this] { m_actions.addInvite(); }); });
    // A copy of the current invite is captured, so the remove entry still names it after the store
    // changes.
    const Invite chosen = *current;
    // Asks nothing and leaves the menu open: the row becomes the add form.
    menu.addAction(L10n::format(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Remove %@ · %@")),
                                {chosen.name, chosen.label}),
                   &menu, [this, store, chosen] {
                       store->remove(chosen);
                       announce();
                   });
}

void MenuSections::recipientList(RecipientList& list) const
{
    RecipientStore* store = m_sources.recipients;
    const std::optional<Invite> current = store ? store->current() : std::nullopt;
    QList<RecipientList::Choice> choices;
    if (store)
        for (const Invite& invite : store->recipients())
            choices.append({invite.label, invite.name, current && invite.id() == current->id()});
    list.set(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Edits go to — choose the project")), choices,
             text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Add an invite…")));
    list.onChoose = [this, store](qsizetype index) {
        // The index is checked against the store's list as it is at click time, which may have
        // changed since the list was filled.
        if (!store || index < 0 || index >= store->recipients().size())
            return;
        store->select(store->recipients().at(index));
        announce();
    };
    list.onAdd = [this] { m_closeThen([this] { m_actions.addInvite(); }); };
}

void MenuSections::draftCard(ShotCard& card, const SessionStore::Last& draft, const QPalette& palette) const
{
    // The badge counts the shots with the plural form, for example "4 edits" for four shots; the
    // counts line adds the notes.
    const QList<SessionEntry> shots = SectionFacts::shots(draft.session);
    card.setHeader(text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Draft")),
                   ShotCard::Badge{QCoreApplication::translate("tolvan::MenuSections", "%n edits", nullptr, int(shots.size())),
                                   MenuLook::accent(palette)});
    QStringList paths;
    for (const SessionEntry& entry : SectionFacts::lastShots(draft.session))
        paths.append(SectionFacts::imagePath(draft.dir, entry));
    card.setThumbnails(paths);
    card.setCounts(SectionFacts::shotsAndNotes(shots.size(), SectionFacts::notes(draft.session)));
    card.setButtons({text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Review and send…")),
                     text(QT_TRANSLATE_NOOP("tolvan::MenuSections", "Clear the draft"))});
    // Both buttons close the panel first: 0 opens the send window and any other index clears the
    // draft.
    card.onButton = [this](int index) {
        if (index == 0)
            m_closeThen([this] { m_actions.showSendWindow(); });
        else
            m_closeThen([this] { m_actions.clearDraft(); });
    };
    // A draft card has no context menu, unlike the session card.
    card.fillMenu = nullptr;
}

} // namespace tolvan
