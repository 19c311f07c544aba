/*
 * Builds the card of a series of shots and updates it in place. The constructor lays out one fixed
 * column of header, thumbnail row, counts line and button row, and the setters then change only
 * those pieces. setThumbnails reuses Thumbnail widgets so unchanged files keep their decoded
 * images. setButtons rebuilds buttons only when their titles change. The "…" button refills one
 * kept QMenu through fillMenu at each click. paintEvent draws the rounded surface that the layout
 * margins sit inside.
 */
#include "menu/ShotCard.h"

#include "island/GlassButton.h"
#include "menu/MenuLook.h"
#include "menu/MenuPlacement.h"
#include "menu/Thumbnail.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// The surface is inset by insetX and insetY from the widget's edges. The layout adds padding on
// top of that, so content sits 14 px in from the sides and 12 px from the top and bottom.
constexpr int insetX = 4;
constexpr int insetY = 2;
constexpr int padding = 10;
constexpr int radius = 10;

// Text on a capsule of its own colour at 0.12.
class BadgeView : public QWidget {
public:
    explicit BadgeView(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void set(const ShotCard::Badge& badge)
    {
        // updateGeometry is needed because the fixed size policy takes its size from sizeHint, and
        // sizeHint depends on the text.
        m_badge = badge;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(MenuLook::font(11, QFont::DemiBold));
        // Adds 8 px either side of the text and 2 px above and below, in the same font that
        // paintEvent draws with.
        return {metrics.horizontalAdvance(m_badge.text) + 16, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_badge.colour;
        fill.setAlphaF(0.12f);
        // A radius of half the height makes both ends full semicircles.
        MenuLook::fillRounded(p, QRectF(rect()), height() / 2.0, fill);
        p.setFont(MenuLook::font(11, QFont::DemiBold));
        p.setPen(m_badge.colour);
        p.drawText(rect(), Qt::AlignCenter, m_badge.text);
    }

private:
    ShotCard::Badge m_badge;
};

} // namespace

ShotCard::ShotCard(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_badgeView(new BadgeView(this))
    , m_thumbRow(new QWidget(this))
    , m_thumbLayout(new QHBoxLayout(m_thumbRow))
    , m_counts(new QLabel(this))
    , m_buttonRow(new QWidget(this))
    , m_buttonLayout(new QHBoxLayout(m_buttonRow))
{
    // With a fixed vertical policy, the card's height is its layout's hint and it never stretches
    // inside the menu.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(insetX + padding, insetY + padding, insetX + padding, insetY + padding);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_title->setFont(MenuLook::font(12, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_badgeView, 0, Qt::AlignVCenter);
    // Stays hidden until setHeader passes a badge.
    m_badgeView->hide();
    column->addLayout(header);

    m_thumbLayout->setContentsMargins(0, 0, 0, 0);
    m_thumbLayout->setSpacing(6);
    // The stretch stays last, and setThumbnails inserts each thumbnail before it, keeping them
    // packed at the left.
    m_thumbLayout->addStretch(1);
    column->addWidget(m_thumbRow);

    m_counts->setFont(MenuLook::font(11));
    m_counts->setTextFormat(Qt::PlainText);
    column->addWidget(m_counts);

    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(6);
    glassButton(m_buttonRow);
    column->addWidget(m_buttonRow);
    // Applies the secondary colour for the starting palette. Later palette changes arrive through
    // changeEvent.
    recolour();
}

void ShotCard::setHeader(const QString& title, const std::optional<Badge>& badge)
{
    m_title->setText(MenuLook::oneLine(title));
    m_badge = badge;
    // The cast relies on m_badgeView being created as a BadgeView in the constructor. With no
    // badge, the view keeps its old badge and is only hidden.
    if (badge)
        static_cast<BadgeView*>(m_badgeView)->set(*badge);
    m_badgeView->setVisible(badge.has_value());
}

void ShotCard::setThumbnails(const QStringList& paths)
{
    // Surplus thumbnails are removed from the end, so the first ones keep their widgets and
    // images. Deleting a widget also removes it from the layout.
    while (m_thumbs.size() > paths.size())
        delete m_thumbs.takeLast();
    while (m_thumbs.size() < paths.size()) {
        auto* thumb = new Thumbnail(m_thumbRow);
        // Index m_thumbs.size() places the new thumbnail just before the trailing stretch.
        m_thumbLayout->insertWidget(int(m_thumbs.size()), thumb, 0, Qt::AlignVCenter);
        m_thumbs.append(thumb);
    }
    // setPath ignores an unchanged file, so refreshing with the same paths starts no new decode.
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_thumbs[i]->setPath(paths[i]);
    m_thumbRow->setVisible(!paths.isEmpty());
}

void ShotCard::setCounts(const QString& line, const QString& tooltip)
{
    m_counts->setText(line);
    m_counts->setToolTip(tooltip);
}

void ShotCard::setButtons(const QStringList& titles, const QString& menuTooltip)
{
    // When the titles equal the last set, the existing buttons and their connections are kept.
    if (titles != m_buttonTitles) {
        m_buttonTitles = titles;
        qDeleteAll(m_buttons);
        m_buttons.clear();
        // Empties the layout, including the stretch and the menu button's item. The menu button
        // widget itself survives and is re-added after the new stretch.
        while (QLayoutItem* item = m_buttonLayout->takeAt(0))
            delete item;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            auto* button = new QPushButton(titles[i], m_buttonRow);
            button->setFont(MenuLook::font(12));
            button->setFocusPolicy(Qt::NoFocus);
            // Each lambda captures its own index, so the leftmost button reports 0. onButton is
            // checked at click time, so the callback may be assigned after this call.
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (onButton)
                    onButton(int(i));
            });
            m_buttonLayout->addWidget(button, 0, Qt::AlignVCenter);
            m_buttons.append(button);
        }
        m_buttonLayout->addStretch(1);
        if (m_menuButton)
            m_buttonLayout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    }
    // The menu button exists exactly while menuTooltip is non-empty. When created here it is added
    // after the stretch, at the far right.
    if (!menuTooltip.isEmpty() && !m_menuButton) {
        // The three dots of a "more" button.
        m_menuButton = new QPushButton(QStringLiteral("\u2026"), m_buttonRow);
        m_menuButton->setFont(MenuLook::font(12));
        m_menuButton->setFocusPolicy(Qt::NoFocus);
        m_buttonLayout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
        connect(m_menuButton, &QPushButton::clicked, this, [this] { openMenu(); });
    } else if (menuTooltip.isEmpty() && m_menuButton) {
        delete m_menuButton;
        m_menuButton = nullptr;
    }
    if (m_menuButton)
        m_menuButton->setToolTip(menuTooltip);
}

QString ShotCard::title() const
{
    return m_title->text();
}

QString ShotCard::counts() const
{
    return m_counts->text();
}

void ShotCard::openMenu()
{
    // The menu is made on the first click and kept, then cleared and refilled each time, so its
    // items reflect what fillMenu adds at that moment.
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    if (fillMenu)
        fillMenu(m_menu);
    // With no fillMenu, or one that adds nothing, no empty menu pops up.
    if (m_menu->isEmpty())
        return;
    MenuPlacement::popupUnder(*m_menu, *m_menuButton);
}

void ShotCard::recolour()
{
    const QPalette& pal = palette();
    // Only WindowText is changed in a copy of the label's own palette. Its value is the secondary
    // colour derived from the card's palette.
    QPalette secondary = m_counts->palette();
    secondary.setColor(QPalette::WindowText, MenuLook::secondary(pal));
    m_counts->setPalette(secondary);
}

void ShotCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        recolour();
    QWidget::changeEvent(event);
}

void ShotCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The surface is the widget rectangle shrunk by insetX and insetY, filled with the primary
    // colour at 0.035.
    MenuLook::fillRounded(p, QRectF(rect()).adjusted(insetX, insetY, -insetX, -insetY), radius,
                          MenuLook::primary(palette(), 0.035));
}

} // namespace tolvan
