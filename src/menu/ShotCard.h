#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QMenu;
class QPushButton;

namespace tolvan {

class Thumbnail;

// The card of a series of shots (the session card, the draft card): a
// header with a title and an optional badge, the last shots as thumbnails,
// a counts line and a row of small bordered buttons, on a faint rounded
// surface inset from the menu's edges. Updated in place, so thumbnails that
// show the same files keep their pictures.
class ShotCard : public QWidget {
    Q_OBJECT

public:
    struct Badge {
        QString text;
        QColor colour;
        bool operator==(const Badge&) const = default;
    };

    explicit ShotCard(QWidget* parent = nullptr);

    void setHeader(const QString& title, const std::optional<Badge>& badge);
    // Image files, oldest first; an empty path shows the placeholder.
    void setThumbnails(const QStringList& paths);
    void setCounts(const QString& line, const QString& tooltip = {});
    // The buttons, left to right; with `menuTooltip` set, a "…" button at the
    // far right opens a menu that `fillMenu` fills at each click.
    void setButtons(const QStringList& titles, const QString& menuTooltip = {});

    QString title() const;
    std::optional<Badge> badge() const { return m_badge; }
    QString counts() const;
    QList<Thumbnail*> thumbnails() const { return m_thumbs; }
    QList<QPushButton*> buttons() const { return m_buttons; }
    QPushButton* menuButton() const { return m_menuButton; }
    // The menu the "…" button opened last (kept for reuse).
    QMenu* menu() const { return m_menu; }

    // The index of the button clicked.
    std::function<void(int)> onButton;
    std::function<void(QMenu*)> fillMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openMenu();
    void recolour();

    QLabel* m_title;
    QWidget* m_badgeView;
    std::optional<Badge> m_badge;
    QWidget* m_thumbRow;
    QHBoxLayout* m_thumbLayout;
    QList<Thumbnail*> m_thumbs;
    QLabel* m_counts;
    QWidget* m_buttonRow;
    QHBoxLayout* m_buttonLayout;
    QList<QPushButton*> m_buttons;
    QPushButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_buttonTitles;
};

} // namespace tolvan
