#pragma once

#include "core/Clock.h"
#include "island/IslandScreens.h"
#include "island/LauncherItem.h"
#include "island/LauncherLayout.h"
#include "island/LauncherNews.h"
#include "island/LauncherProjectMenu.h"
#include "island/LauncherSeries.h"
#include "island/LauncherSlots.h"
#include "island/LauncherTipPanel.h"
#include "island/NotchLauncherSeam.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "platform/PointerWatch.h"
#include "session/SessionStore.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

class InboxCounts;
class LauncherTip;
class LauncherView;
class Preferences;

// The island of quick actions that opens when the pointer rests at the top
// centre of a screen (the notch, or a virtual one). It keeps a small resting
// island with a status dot on the home screen, opens after a short dwell,
// closes 0.3 s after the pointer left its body (plus 10) or at once after a
// click, and steps aside while the HUD or an island panel holds the notch.
// Main thread only.
class NotchLauncher : public QObject, public NotchLauncherSeam {
    Q_OBJECT

public:
    using Item = LauncherItem;
    using News = LauncherNews;
    using Layout = LauncherLayout;

    NotchLauncher(Preferences& preferences, Clock& clock, IslandScreens screens,
                  QObject* parent = nullptr);
    ~NotchLauncher() override;

    // What the application fills in before start().
    std::function<void(Item)> perform;
    std::function<void(const News&)> openNews;
    std::function<void(const QString& folder)> openSeries;
    std::function<bool()> isBusy = [] { return false; };
    std::function<bool()> canCapture = [] { return true; };
    std::function<std::optional<QString>()> blockedReason = [] { return std::nullopt; };
    // The version of an update that waits (unset: none).
    std::function<std::optional<QString>()> waitingUpdate;
    // The counts of edits that wait (unset: all 0). Read at every refresh;
    // a change schedules one.
    QPointer<InboxCounts> inboxCounts;
    // Whether the reviewer holds an invite (unset: no).
    std::function<bool()> hasRecipients;
    std::function<void(const std::optional<QString>& folder)> switchProject;
    std::function<void()> chooseProject;
    std::function<void(const std::optional<QString>& folder)> moveSeries;
    // Pops the menu up at a global point and answers the row picked (an
    // index into the rows), none when dismissed. QMenu::exec by default;
    // tests swap it.
    std::function<std::optional<qsizetype>(const QList<ProjectChoice>& rows, QPoint at)> menuRunner;
    // The session store the series comes from (unset: no series).
    QPointer<SessionStore> sessions;

    // Starts following the pointer through `watch` (none: positions come
    // only through pointerMoved()) and the settings, then refreshes; a
    // second call only refreshes.
    void start(std::unique_ptr<PointerWatch> watch);
    void refresh();
    // One pointer position, global, y down.
    void pointerMoved(QPointF position);
    // A click at `point` in panel coordinates.
    void click(QPointF point);

    // NotchLauncherSeam
    std::optional<Notch::Form> closedForm(const ScreenFacts& screen) override;
    void setSuspended(bool suspended) override;

    QList<Item> currentItems() const { return m_slots.currentItems(); }
    void used(const QString& kind) const { m_slots.used(kind); }
    const LauncherSlots& slotOrder() const { return m_slots; }

    // State, for the view and tests.
    bool isOpen() const { return m_open; }
    bool isReady() const { return m_ready; }
    bool isSuspended() const { return m_suspended; }
    bool menuShown() const { return m_menuShown; }
    bool dwelling() const { return bool(m_openTask); }
    bool closing() const { return bool(m_closeTask); }
    const QList<Item>& items() const { return m_items; }
    const std::optional<News>& news() const { return m_news; }
    const std::optional<Layout>& layout() const { return m_layout; }
    std::optional<qsizetype> hovered() const { return m_hovered; }
    bool projectHovered() const { return m_projectHovered; }
    bool editsWaiting() const { return m_editsWaiting; }
    const LauncherSeries& series() const { return m_series; }
    std::optional<NotchShapeView::Mark> mark() const;
    PanelWindow* panel() const { return m_panel; }
    NotchShapeView* shapeView() const { return m_shapeView; }
    LauncherView* view() const { return m_view; }
    // The tip panel, made on first use; shown under the hovered icon or chip.
    PanelWindow* tipPanel() const { return m_tips->panel(); }
    LauncherTip* tip() const { return m_tips->tip(); }
    std::optional<QRectF> notch() const { return m_notch; }
    // The zones the pointer watch reports from now; global.
    QList<QRectF> zones() const;
    // The x of the notch's centre inside the panel placed for it.
    std::optional<double> roomCenter() const;

signals:
    // Anything the view draws changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Home {
        ScreenFacts screen;
        QRectF notch;
    };
    std::optional<Home> home() const;
    std::optional<QRectF> rectOn(const ScreenFacts& screen) const;
    bool resting(const ScreenFacts& screen, const QRectF& island) const;
    void open();
    void close();
    void snapClosed();
    void placeClosed();
    void takeDown();
    void placePanel(const QSizeF& size);
    PanelWindow* ensurePanel();
    Notch::Form bareNotch() const;
    QRectF bodyOnScreen() const;
    void setClickable(bool clickable);
    void updateHover(QPointF position);
    void updateZones();
    std::optional<News> currentNews();
    void refreshSoon();
    void showProjectMenu(const QRectF& under);
    void showTip(const QString& title, const QString& text, const QRectF& under);
    void hideTip();

    Preferences& m_prefs;
    Clock& m_clock;
    IslandScreens m_screens;
    LauncherSlots m_slots;
    std::unique_ptr<PointerWatch> m_watch;
    bool m_started = false;

    QList<Item> m_items;
    std::optional<News> m_news;
    LauncherSeries m_series;
    std::shared_ptr<ThumbnailCache> m_thumbs = std::make_shared<ThumbnailCache>();
    QFuture<void> m_warming;
    bool m_editsWaiting = false;
    std::optional<qsizetype> m_hovered;
    bool m_projectHovered = false;
    bool m_ready = false;
    int m_openTurn = 0;
    bool m_suspended = false;
    std::optional<Layout> m_layout;
    QPointer<PanelWindow> m_panel;
    NotchShapeView* m_shapeView = nullptr;
    LauncherView* m_view = nullptr;
    LauncherTipPanel* m_tips;
    std::unique_ptr<Clock::Timer> m_openTask;
    std::unique_ptr<Clock::Timer> m_closeTask;
    std::unique_ptr<Clock::Timer> m_readyTask;
    std::unique_ptr<Clock::Timer> m_fadeTask;
    bool m_restHot = false;
    bool m_open = false;
    std::optional<ScreenFacts> m_screen;
    std::optional<QRectF> m_notch;
    bool m_refreshQueued = false;
    bool m_menuShown = false;
};

} // namespace tolvan
