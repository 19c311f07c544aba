#include "menu/MenuBarContent.h"

#include "capture/ScreenshotService.h"
#include "core/InboxCounts.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Updates.h"
#include "exchange/RecipientStore.h"
#include "menu/CaptureButton.h"
#include "menu/MenuActions.h"
#include "menu/MenuCard.h"
#include "menu/MenuHeader.h"
#include "menu/MenuLook.h"
#include "menu/MenuPlacement.h"
#include "menu/PanelRow.h"
#include "menu/QuickAction.h"
#include "menu/RecipientList.h"
#include "menu/SectionFacts.h"
#include "menu/ShotCard.h"
#include "menu/RowLabel.h"
#include "menu/TextBlock.h"
#include "menu/WindowReader.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// A thin line between groups of rows.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(9);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(8, 4, width() - 16, 1), MenuLook::primary(palette(), 0.12));
    }
};

// The quick-action tiles side by side, 6 apart, 6 below the capture button.
class QuickActionRow : public QWidget {
public:
    explicit QuickActionRow(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(6);
        for (int i = 0; i < 4; ++i) {
            tiles[i] = new QuickAction(this);
            row->addWidget(tiles[i], 1, Qt::AlignVCenter);
        }
    }
    QuickAction* tiles[4] = {};
};

// The texts are marked where they stand, so that lupdate finds them.
QString text(const char* source)
{
    return QCoreApplication::translate("tolvan::MenuBarContent", source);
}

} // namespace

MenuBarContent::MenuBarContent(MenuSources sources, MenuActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
    , m_actions(actions)
    , m_layout(new QVBoxLayout(this))
    , m_sections(m_sources, m_actions, [this](const std::function<void()>& action) { closeThen(action); })
{
    setFixedWidth(contentWidth);
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(2);
    new WindowReader([this](QWidget* window) { windowReported(window); }, this);

    const auto later = [this] { scheduleRebuild(); };
    if (Preferences* prefs = m_sources.preferences)
        connect(prefs, &Preferences::changed, this, later);
    if (SessionStore* sessions = m_sources.sessions) {
        connect(sessions, &SessionStore::changed, this, later);
        connect(sessions, &SessionStore::currentChanged, this, later);
    }
    if (PermissionWatcher* permissions = m_sources.permissions) {
        connect(permissions, &PermissionWatcher::accessibilityChanged, this, later);
        connect(permissions, &PermissionWatcher::screenRecordingChanged, this, later);
    }
    if (RecipientStore* recipients = m_sources.recipients)
        connect(recipients, &RecipientStore::changed, this, later);
    if (InboxCounts* counts = m_sources.counts)
        connect(counts, &InboxCounts::changed, this, later);
    if (Updates* updates = m_sources.updates)
        connect(updates, &Updates::waitingChanged, this, later);
    if (ScreenshotService* service = m_sources.service) {
        connect(service, &ScreenshotService::lastErrorChanged, this, later);
        connect(service, &ScreenshotService::isCapturingChanged, this, later);
        connect(service, &ScreenshotService::lastResultChanged, this, later);
    }

    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settings, &QShortcut::activated, this, [this] { closeThen([this] { m_actions.showSettings(); }); });
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, [this] { m_actions.quit(); });

    rebuild();
}

MenuBarContent::~MenuBarContent() = default;

MenuInput MenuBarContent::read(std::optional<SessionStore::Last>* hereOut,
                               std::optional<SessionStore::Last>* lastOut) const
{
    MenuInput in;
    if (const Preferences* prefs = m_sources.preferences) {
        in.modeRaw = prefs->modeRaw();
        in.agentRaw = prefs->agentRaw();
        in.sendsToChat = prefs->sendsToChat();
        in.project = prefs->projectURL();
        in.pinned = prefs->pinnedArea().has_value();
    }
    in.preparing = m_sources.preparing && m_sources.preparing();
    if (const Updates* updates = m_sources.updates)
        in.waitingVersion = updates->waiting();
    if (SessionStore* sessions = m_sources.sessions) {
        if (const std::optional<SessionStore::Last> here = sessions->sessionHere()) {
            in.sessionHereDir = here->dir;
            in.sessionHereCreated = here->session.createdAt;
            in.sessionHereShots = SectionFacts::shots(here->session).size();
            in.sessionHereNotes = SectionFacts::notes(here->session);
            if (hereOut)
                *hereOut = here;
        }
        if (const std::optional<SessionStore::Last> last = sessions->lastSession()) {
            in.lastSessionDir = last->dir;
            if (lastOut)
                *lastOut = last;
        }
        if (const std::optional<SessionStore::Waiting> waiting = sessions->unaddressed()) {
            in.hasUnaddressed = true;
            in.unaddressedShots = waiting->shots;
            in.unaddressedNotes = waiting->notes;
        }
    }
    if (const RecipientStore* recipients = m_sources.recipients)
        if (const std::optional<Invite> current = recipients->current())
            in.recipientName = current->name;
    if (const InboxCounts* counts = m_sources.counts) {
        in.sentDone = counts->sentDone();
        in.inbox = counts->inbox();
    }
    if (const ScreenshotService* service = m_sources.service)
        in.lastError = service->lastError();
    if (const PermissionWatcher* permissions = m_sources.permissions) {
        in.needsRelaunch = permissions->needsRelaunch();
        in.allGranted = permissions->allGranted();
    }
    return in;
}

void MenuBarContent::opened()
{
    if (SessionStore* sessions = m_sources.sessions)
        emit sessions->changed();
    if (Updates* updates = m_sources.updates)
        updates->menuOpened();
}

void MenuBarContent::scheduleRebuild()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            rebuild();
    });
}

void MenuBarContent::showEvent(QShowEvent* event)
{
    if (m_stale)
        rebuild();
    QWidget::showEvent(event);
}

void MenuBarContent::closeThen(const std::function<void()>& action)
{
    if (m_window)
        m_window->close();
    action();
}

void MenuBarContent::windowReported(QWidget* window)
{
    m_window = window;
    if (onWindow)
        onWindow(window);
}

template <typename Widget>
Widget* MenuBarContent::take(const QString& key, QHash<QString, QWidget*>& old)
{
    if (QWidget* existing = old.value(key)) {
        if (auto* same = dynamic_cast<Widget*>(existing)) {
            old.remove(key);
            return same;
        }
    }
    auto* made = new Widget(this);
    return made;
}

QWidget* MenuBarContent::rowFor(const MenuItem& item, QHash<QString, QWidget*>& old)
{
    const QPalette& pal = palette();
    switch (item.row) {
    case MenuRow::header: {
        auto* header = take<MenuHeader>(item.key, old);
        header->set(m_content.review ? AppMode::review : AppMode::build, m_content.agent, m_content.agentMenu);
        header->onMode = [this](AppMode mode) {
            if ((mode == AppMode::review) != m_content.review)
                m_actions.setMode(mode);
        };
        header->onAgent = [this](Agent agent) { pickAgent(agent); };
        return header;
    }
    case MenuRow::speechNotice: {
        auto* notice = take<TextBlock>(item.key, old);
        notice->set({{item.title, MenuLook::font(12), MenuLook::secondary(pal)}}, QMargins(10, 6, 10, 6), 0, true);
        return notice;
    }
    case MenuRow::errorText: {
        auto* error = take<TextBlock>(item.key, old);
        error->set({{item.title, MenuLook::font(12), MenuLook::warning(pal)}}, QMargins(10, 4, 10, 4), 0);
        return error;
    }
    case MenuRow::earlierShotsRow: {
        auto* earlier = take<TextBlock>(item.key, old);
        earlier->set({{item.title, MenuLook::font(13), MenuLook::primary(pal)},
                      {item.detail, MenuLook::font(11), MenuLook::secondary(pal)}},
                     QMargins(10, 5, 10, 5), 2);
        earlier->action = [this] { closeThen([this] { m_actions.addEarlierShots(); }); };
        return earlier;
    }
    case MenuRow::separator: return take<Separator>(item.key, old);
    case MenuRow::captureButton: {
        auto* capture = take<CaptureButton>(item.key, old);
        m_sections.captureButton(*capture);
        return capture;
    }
    case MenuRow::quickActions: {
        auto* row = take<QuickActionRow>(item.key, old);
        m_sections.quickActions(row->tiles);
        return row;
    }
    case MenuRow::projectRow: {
        auto* label = take<RowLabel>(item.key, old);
        m_sections.projectRow(*label);
        return label;
    }
    case MenuRow::moveRow: {
        auto* label = take<RowLabel>(item.key, old);
        if (m_last)
            m_sections.moveRow(*label, *m_last);
        return label;
    }
    case MenuRow::recipientRow: {
        const RecipientStore* store = m_sources.recipients;
        const qsizetype count = store ? store->recipients().size() : 0;
        const bool hasCurrent = store && store->current().has_value();
        if (SectionFacts::recipientForm(count, hasCurrent) == SectionFacts::RecipientForm::list) {
            auto* list = take<RecipientList>(item.key, old);
            m_sections.recipientList(*list);
            return list;
        }
        auto* label = take<RowLabel>(item.key, old);
        m_sections.recipientLabel(*label);
        return label;
    }
    case MenuRow::sessionCard:
    case MenuRow::draftCard: {
        if (!m_here)
            break;
        auto* card = take<ShotCard>(item.key, old);
        if (item.row == MenuRow::sessionCard)
            m_sections.sessionCard(*card, *m_here, pal);
        else
            m_sections.draftCard(*card, *m_here, pal);
        return card;
    }
    case MenuRow::noSessionCard:
    case MenuRow::emptyDraftCard: {
        auto* card = take<MenuCard>(item.key, old);
        card->set(item.title, item.detail);
        return card;
    }
    case MenuRow::updateRow:
    case MenuRow::editsRow:
    case MenuRow::myEditsRow:
    case MenuRow::showLog:
    case MenuRow::restartRow:
    case MenuRow::permissionsRow:
    case MenuRow::settings:
    case MenuRow::help:
    case MenuRow::quit: {
        auto* row = take<PanelRow>(item.key, old);
        row->set(item.title, item.detail);
        row->setTitleColour(item.row == MenuRow::updateRow ? std::optional<QColor>(MenuLook::accent(pal))
                                                           : std::nullopt);
        row->setChevron(item.row == MenuRow::help);
        switch (item.row) {
        case MenuRow::updateRow: row->action = [this] { closeThen([this] { m_actions.checkForUpdates(); }); }; break;
        case MenuRow::editsRow: row->action = [this] { closeThen([this] { m_actions.showInbox(); }); }; break;
        case MenuRow::myEditsRow: row->action = [this] { closeThen([this] { m_actions.showMyEdits(); }); }; break;
        case MenuRow::showLog:
            // The menu stays open: the log is something to look at beside it.
            row->action = [] { QDesktopServices::openUrl(QUrl::fromLocalFile(LogFile::shared().path())); };
            break;
        case MenuRow::restartRow: row->action = [this] { m_actions.relaunch(); }; break;
        case MenuRow::permissionsRow:
            row->action = [this] {
                const bool seen = m_sources.preferences && m_sources.preferences->hasSeenWelcome();
                closeThen([this, seen] {
                    m_actions.showWelcome(seen ? std::optional<QString>(QStringLiteral("permissions")) : std::nullopt);
                });
            };
            break;
        case MenuRow::settings: row->action = [this] { closeThen([this] { m_actions.showSettings(); }); }; break;
        case MenuRow::help:
            row->action = [this, row] {
                auto* menu = row->findChild<QMenu*>(QStringLiteral("helpMenu"));
                if (!menu) {
                    menu = new QMenu(row);
                    menu->setObjectName(QStringLiteral("helpMenu"));
                    menu->addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuBarContent", "First steps…")), this,
                                    [this] { closeThen([this] { m_actions.showWelcome(std::nullopt); }); });
                    if (m_sources.developerFeedback)
                        menu->addAction(
                            text(QT_TRANSLATE_NOOP("tolvan::MenuBarContent", "Write to the developer…")), this,
                            [this] { closeThen([this] { m_actions.showDeveloperFeedback(); }); });
                    menu->addAction(text(QT_TRANSLATE_NOOP("tolvan::MenuBarContent", "Check for updates…")), this,
                                    [this] { closeThen([this] { m_actions.checkForUpdates(); }); });
                }
                // Beside the row, as a submenu opens: to the left when the
                // panel sits against the screen's right edge.
                MenuPlacement::popupBeside(*menu, *row);
            };
            break;
        case MenuRow::quit: row->action = [this] { m_actions.quit(); }; break;
        default: break;
        }
        return row;
    }
    }
    return take<Separator>(item.key, old);
}

void MenuBarContent::pickAgent(Agent agent)
{
    Preferences* prefs = m_sources.preferences;
    // The one shown as current (also for a stored value that names none)
    // stays as stored.
    if (!prefs || agent == m_content.agent)
        return;
    prefs->setAgentRaw(toString(agent));
    Log::write(Log::Level::info, Log::Category::settings,
               QStringLiteral("agent → ") + toString(agent) + QStringLiteral(" (menu)"));
}

void MenuBarContent::rebuild()
{
    m_pending = false;
    m_stale = false;
    ++m_rebuilds;
    m_here.reset();
    m_last.reset();
    m_content = MenuModel::build(read(&m_here, &m_last));

    QHash<QString, QWidget*> old = m_rows;
    m_rows.clear();
    QList<QWidget*> order;
    for (const MenuItem& item : m_content.items) {
        QWidget* widget = rowFor(item, old);
        m_rows.insert(item.key, widget);
        order.append(widget);
    }
    // Take every row out and put them back in order: widgets that stay keep
    // their state, those no longer shown go.
    while (QLayoutItem* taken = m_layout->takeAt(0))
        delete taken;
    for (QWidget* widget : order) {
        m_layout->addWidget(widget);
        widget->show();
    }
    // Later, not now: a row's own click may be what led here.
    for (QWidget* gone : std::as_const(old)) {
        gone->hide();
        gone->deleteLater();
    }
    fitHeight();
}

void MenuBarContent::fitHeight()
{
    m_layout->activate();
    const int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(contentWidth)
                                                      : m_layout->totalSizeHint().height();
    if (height == this->height() && minimumHeight() == height)
        return;
    setFixedHeight(height);
    emit heightChanged(height);
}

} // namespace tolvan
