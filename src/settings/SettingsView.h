#pragma once

#include "core/AppLanguage.h"
#include "core/AppMode.h"
#include "core/EnumText.h"
#include "settings/SettingsActions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace tolvan {

class DictationController;
class LauncherSlots;
class Notify;
class PermissionWatcher;
class StatsStore;
class Preferences;
class Trash;
class Updates;

// The content of the settings window: a sidebar listing the pages for the
// current mode and, beside it, the chosen page under its title. It is the
// one place every setting is reached from; the page list follows the mode
// live, and requests from elsewhere to show a page arrive at showPage().
class SettingsView : public QWidget {
    Q_OBJECT

public:
    // The pages in sidebar order; the raw values are the case names.
    enum class Page { general, agent, project, keys, capture, voice, notch, reviewers, privacy, stats, about };
    static constexpr std::array<Page, 11> allPages{Page::general, Page::agent,     Page::project, Page::keys,
                                                   Page::capture, Page::voice,     Page::notch,   Page::reviewers,
                                                   Page::privacy, Page::stats,     Page::about};

    // The page's name, read from the settings at each call: the project page
    // is "Files" while shots go to a chat.
    static QString title(Page page, const Preferences& preferences);
    static QString symbol(Page page);

    // What the view shows and calls. `permissions` drives the warning dot on
    // the privacy row (none: no dot); `launcherSlots` feeds the island page.
    struct Sources {
        Preferences* preferences = nullptr;
        PermissionWatcher* permissions = nullptr;
        const LauncherSlots* launcherSlots = nullptr;
        // The speech model shown on the voice page; none: no model control.
        DictationController* dictation = nullptr;
        // The notification service of the general page; none: no such group.
        Notify* notify = nullptr;
        // The counters of the statistics page; none: the page stays empty.
        StatsStore* stats = nullptr;
        // Puts the icon where the settings say, and whether the tray icon is
        // hidden now; unset: nothing to do, not hidden.
        std::function<void()> applyIconPlace;
        std::function<bool()> iconHidden;
        SettingsActions actions;
        // Runs the program's folder panel starting in the given folder and
        // hands back the folder chosen, none when cancelled; unset: the save
        // folder cannot be changed.
        std::function<void(const QString& startIn, std::function<void(const std::optional<QString>&)> done)>
            chooseFolder;
        // Whether the program opens at login, as the opener found it.
        bool openAtLogin = false;
        // The update service of the about page; none: its controls are off.
        Updates* updates = nullptr;
        // Asks, then removes the program's data and quits; unset: nothing.
        std::function<void()> removeProgram;
        // The user's Trash, where the project page moves what the agent has
        // read; none: that button moves nothing.
        const Trash* trash = nullptr;
    };

    // The state the pages share while the window lives; a closed and
    // reopened window keeps it.
    struct State {
        AppLanguage language = AppLanguage::system;
        bool checking = false;
        bool refresh = false;
        bool confirmSecretsOff = false;
        bool openAtLogin = false;
        bool iconHidden = false;
        std::optional<QString> cleanedNote;
    };

    // Builds a page's content; called each time the page is shown.
    using PageFactory = std::function<QWidget*(SettingsView& view)>;

    // Opens on `first`, or General when none is given or the mode does not
    // list it.
    SettingsView(Sources sources, std::optional<Page> first, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The pages listed now: all of them in build mode, fewer in review mode;
    // a page whose content comes from elsewhere is listed once its factory
    // is set.
    QList<Page> pages() const;
    Page page() const { return m_page; }
    // A request to show the page with this raw value; dropped when the value
    // names no page or the page is not listed now.
    void showPage(const QString& raw);
    // Content for a page from elsewhere (the reviewers page, the later
    // pages); replaces this view's own.
    void setPageFactory(Page page, PageFactory factory);

    Preferences& preferences() const { return *m_prefs; }
    PermissionWatcher* permissions() const { return m_permissions; }
    DictationController* dictation() const { return m_dictation; }
    const SettingsActions& actions() const { return m_actions; }
    Updates* updates() const { return m_updates; }
    const std::function<void()>& removeProgram() const { return m_removeProgram; }
    const Trash* trash() const { return m_trash; }
    State& state() { return m_state; }

    QListWidget* sidebar() const { return m_sidebar; }
    QLabel* header() const { return m_header; }
    QScrollArea* detail() const { return m_detail; }
    // The current page's content.
    QWidget* content() const { return m_content; }
    // Whether the privacy row shows its warning dot now.
    bool showsPermissionDot() const;

signals:
    void pageChanged(tolvan::SettingsView::Page page);

private:
    void setPage(Page page);
    void relist();
    void modeChanged();
    void buildContent();
    QWidget* makeContent(Page page);

    Preferences* m_prefs;
    PermissionWatcher* m_permissions;
    const LauncherSlots* m_launcherSlots;
    DictationController* m_dictation;
    Notify* m_notify;
    StatsStore* m_stats;
    std::function<void()> m_applyIconPlace;
    std::function<bool()> m_iconHidden;
    SettingsActions m_actions;
    std::function<void(const QString&, std::function<void(const std::optional<QString>&)>)> m_chooseFolder;
    Updates* m_updates;
    std::function<void()> m_removeProgram;
    const Trash* m_trash;
    State m_state;
    QHash<int, PageFactory> m_factories;
    Page m_page = Page::general;
    AppMode m_mode;
    QListWidget* m_sidebar;
    QScrollArea* m_detail;
    QWidget* m_pane;
    QVBoxLayout* m_paneLayout;
    QLabel* m_header;
    QWidget* m_content = nullptr;
    bool m_listing = false;
};

QString toString(SettingsView::Page page);
template <>
std::optional<SettingsView::Page> fromString<SettingsView::Page>(QStringView text);

} // namespace tolvan
