#pragma once

#include "page/PageCapture.h"
#include "platform/ScreenFacts.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace tolvan {

class IslandPanel;
class NotchHUD;
class PanelWindow;

// Shows that a whole-page capture runs, counts its frames and offers a way
// to stop it: in the island when the capture's screen has one, otherwise as
// a small panel near the bottom of the screen. Both forms are left out of
// the capture's grabs (the panel windows register themselves). Main thread.
class PageProgress : public QObject, public PageCapture::Progress {
    Q_OBJECT

public:
    PageProgress(const ScreenFacts& screen, bool alongPage, std::function<void()> onStop,
                 NotchHUD* hud = nullptr);
    ~PageProgress() override;

    void update(int frames) override;
    void setShown(bool shown) override;
    std::optional<QPointF> parkSpot() const override { return m_parkSpot; }
    void close() override;

    // "Capturing the page · frame 12": the island's title.
    static QString title(int frames);
    // "Capturing the page… frame 12": the panel's line.
    static QString panelLine(int frames);
    static QString subtitle(bool alongPage);

    // The island card's width for a notch `notchWidth` wide, a key hint
    // `hintWidth` wide and a title `titleWidth` wide.
    static double cardWidth(double notchWidth, double hintWidth, double titleWidth);
    // The panel's frame on a screen whose visible frame is `visible`.
    static QRectF panelFrame(const QRectF& visible);

    // The forms, for tests.
    QWidget* panel() const;
    IslandPanel* island() const { return m_island.get(); }
    QWidget* card() const { return m_card; }
    QLabel* label() const { return m_label; }
    QPushButton* stopButton() const { return m_stop; }

private:
    void showInIsland(bool alongPage);
    void showPanel(const ScreenFacts& screen);

    std::function<void()> m_onStop;
    std::unique_ptr<IslandPanel> m_island;
    QPointer<PanelWindow> m_panel;
    QWidget* m_card = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_stop = nullptr;
    QWidget* m_slide = nullptr;
    std::optional<QPointF> m_parkSpot;
    bool m_closed = false;
};

} // namespace tolvan
