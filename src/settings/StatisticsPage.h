#pragma once

#include "stats/StatsCard.h"
#include "stats/StatsStore.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace tolvan {

class Preferences;

// What Tolvan saved the user over a chosen period: tiles with the totals,
// the share picture with buttons to show it in the file manager and to copy
// it, and the switch for the anonymous daily numbers. It only reads the
// counters.
//
// The tiles and the picture are drawn again when the page is shown, when the
// period changes and when the counters change while it is visible; a page
// hidden in a closed window does not paint pictures nobody sees.
class StatisticsPage : public QWidget {
    Q_OBJECT

public:
    StatisticsPage(StatsStore& store, Preferences& preferences, QWidget* parent = nullptr);

    StatsStore::Period period() const { return m_period; }
    // As choosing the period's segment.
    void setPeriod(StatsStore::Period period);

    // The picture shown now; none before the first drawing and when it could
    // not be made.
    const std::optional<StatsCard::Picture>& card() const { return m_card; }

    // The tiles shown now, in order.
    QList<QWidget*> tiles() const { return m_tiles; }
    QButtonGroup* periodButtons() const { return m_periods; }
    QLabel* preview() const { return m_preview; }
    QPushButton* shareButton() const { return m_share; }
    QPushButton* copyButton() const { return m_copy; }
    QCheckBox* shareSwitch() const { return m_shareSwitch; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void fillTiles(const StatsStore::Totals& totals);
    void showCard();
    void copy();

    StatsStore& m_store;
    Preferences& m_prefs;
    StatsStore::Period m_period = StatsStore::Period::week;
    std::optional<StatsCard::Picture> m_card;
    bool m_copied = false;
    QButtonGroup* m_periods;
    QGridLayout* m_grid;
    QList<QWidget*> m_tiles;
    QLabel* m_preview;
    QPushButton* m_share;
    QPushButton* m_copy;
    QCheckBox* m_shareSwitch;
};

} // namespace tolvan
