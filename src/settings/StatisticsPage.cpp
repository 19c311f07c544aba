#include "settings/StatisticsPage.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/FileManager.h"
#include "session/PasteboardWriter.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "stats/StatsFormat.h"
#include "ui/SegmentedPicker.h"
#include "ui/Symbols.h"
#include "ui/Toggle.h"

#include <QButtonGroup>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// The preview: the picture's 1200 : 630 at most 520 wide.
constexpr QSize previewSize{520, 273};
// Pictures larger than this are not ours to put on the clipboard.
constexpr qint64 largestPicture = 64 * 1024 * 1024;

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* secondary(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(sized(label->font(), 12));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// One total: the number large, its title, and what it means. The number
// keeps to one line: too wide for the column it is set smaller, down to 60 %
// of its size, and only then cut short.
class Tile final : public QWidget {
public:
    Tile(const QString& value, const QString& title, const QString& detail)
        : m_full(value), m_value(new QLabel)
    {
        setObjectName(QStringLiteral("statsTile"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->setSpacing(4);
        m_value->setObjectName(QStringLiteral("tileValue"));
        m_value->setFont(sized(font(), largest, QFont::DemiBold));
        // The column decides the width; the number fits itself into it.
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_value->setText(value);
        auto* heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("tileTitle"));
        heading->setFont(sized(font(), 13, QFont::Medium));
        heading->setWordWrap(true);
        QLabel* meaning = secondary(detail);
        meaning->setObjectName(QStringLiteral("tileDetail"));
        layout->addWidget(m_value);
        layout->addWidget(heading);
        layout->addWidget(meaning);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        SettingsBlocks::paintCard(p, *this, 12, QPalette::Base, 0.08f);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitValue();
    }

private:
    static constexpr int inset = 14;
    static constexpr int largest = 30;
    static constexpr int smallest = 18;

    void fitValue()
    {
        const int room = width() - 2 * inset;
        QFont font = m_value->font();
        for (int size = largest; size >= smallest; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(m_full) <= room)
                break;
        }
        const QFontMetrics metrics(font);
        const bool fits = metrics.horizontalAdvance(m_full) <= room;
        m_value->setFont(font);
        m_value->setText(fits ? m_full : metrics.elidedText(m_full, Qt::ElideRight, room));
        m_value->setToolTip(fits ? QString() : m_full);
    }

    QString m_full;
    QLabel* m_value;
};

// The picture scaled into the preview's size with rounded corners.
QPixmap roundedPreview(const QImage& picture, qreal ratio)
{
    QPixmap pixmap(previewSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(previewSize));
    p.drawImage(area, picture);
    QPainterPath corners;
    corners.addRoundedRect(area, 10, 10);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillPath(corners, Qt::black);
    return pixmap;
}

} // namespace

StatisticsPage::StatisticsPage(StatsStore& store, Preferences& preferences, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_prefs(preferences),
      m_periods(new QButtonGroup(this)),
      m_grid(new QGridLayout),
      m_preview(new QLabel),
      m_share(new QPushButton(Symbols::icon(Symbols::named("tray.and.arrow.up")), tr("Share…"))),
      m_copy(new QPushButton(tr("Copy picture"))),
      m_shareSwitch(new Toggle)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    QList<std::pair<QString, int>> periods;
    for (const StatsStore::Period period : StatsStore::allPeriods)
        periods.append({StatsCard::periodTitle(period), int(period)});
    auto* picker = new SegmentedPicker(m_periods, periods);
    picker->setObjectName(QStringLiteral("statsPeriod"));
    picker->setAccessibleName(tr("Period"));
    m_periods->button(int(m_period))->setChecked(true);
    connect(m_periods, &QButtonGroup::idClicked, this,
            [this](int id) { setPeriod(static_cast<StatsStore::Period>(id)); });
    layout->addWidget(picker, 0, Qt::AlignLeft);

    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnMinimumWidth(0, 10);
    m_grid->setColumnMinimumWidth(1, 10);
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("statsTiles"));
    tiles->setLayout(m_grid);
    layout->addWidget(tiles);
    layout->addWidget(secondary(tr("Counted on this computer.")));

    auto* share = new SettingsGroup(tr("Share"));
    auto* shareContent = new QWidget;
    auto* shareLayout = new QVBoxLayout(shareContent);
    shareLayout->setContentsMargins(0, 12, 0, 12);
    shareLayout->setSpacing(12);
    m_preview->setObjectName(QStringLiteral("statsPreview"));
    m_preview->setFixedSize(previewSize);
    shareLayout->addWidget(m_preview, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // No share sheet here: the file manager shows the picture, from where it
    // goes wherever the user drags or sends it.
    m_share->setObjectName(QStringLiteral("statsShare"));
    connect(m_share, &QPushButton::clicked, this, [this] {
        if (m_card)
            FileManager::reveal(m_card->path);
    });
    m_copy->setObjectName(QStringLiteral("statsCopy"));
    connect(m_copy, &QPushButton::clicked, this, &StatisticsPage::copy);
    buttons->addWidget(m_share);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    shareLayout->addLayout(buttons);
    shareLayout->addWidget(
        secondary(tr("The picture holds only these numbers — paste it into Telegram or a chat.")));
    share->setRows({shareContent});
    layout->addWidget(share);

    auto* users = new SettingsGroup(tr("All Tolvan users"));
    m_shareSwitch->setObjectName(QStringLiteral("shareStats"));
    m_shareSwitch->setAccessibleName(tr("Share anonymous numbers"));
    m_shareSwitch->setChecked(m_prefs.shareStats());
    connect(m_shareSwitch, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setShareStats(on); });
    users->setRows({new SettingsRow(tr("Share anonymous numbers"),
                                    tr("Once a day, five numbers for yesterday — screenshots, areas, characters said, "
                                       "tokens and time saved — go to the total of all users. Nothing else leaves "
                                       "this computer."),
                                    m_shareSwitch)});
    layout->addWidget(users);

    m_prefs.onChanged(Preferences::Setting::shareStats, this, [this] {
        const QSignalBlocker quiet(m_shareSwitch);
        m_shareSwitch->setChecked(m_prefs.shareStats());
    });
    connect(&m_store, &StatsStore::daysChanged, this, [this] {
        if (isVisible())
            redraw();
    });
    showCard();
}

void StatisticsPage::setPeriod(StatsStore::Period period)
{
    if (QAbstractButton* button = m_periods->button(int(period)))
        button->setChecked(true);
    if (period == m_period)
        return;
    m_period = period;
    redraw();
}

void StatisticsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    redraw();
}

void StatisticsPage::redraw()
{
    m_copied = false;
    const StatsStore::Totals totals = m_store.totals(m_period);
    fillTiles(totals);
    const QImage sign =
        Symbols::glyph(Symbols::named("viewfinder"), StatsCard::iconSide, Qt::white, StatsCard::scale);
    m_card = StatsCard::render(totals, m_period, sign);
    showCard();
}

void StatisticsPage::fillTiles(const StatsStore::Totals& totals)
{
    for (QWidget* tile : std::as_const(m_tiles))
        SettingsBlocks::discard(tile);
    m_tiles = {
        new Tile(StatsFormat::count(totals.shots), tr("Screenshots"),
                 L10n::format(tr("Areas: %lld"), {qlonglong(totals.areas)})),
        new Tile(StatsFormat::count(totals.chars), tr("Characters said"), tr("Dictated into notes")),
        new Tile(QStringLiteral("≈ ") + StatsFormat::compact(totals.tokensSaved), tr("Tokens saved"),
                 tr("Against a picture of the whole screen, with the text and lines Tolvan adds")),
        new Tile(QStringLiteral("≈ ") + StatsFormat::duration(totals.seconds), tr("Time saved"),
                 tr("An estimate from what you did")),
    };
    if (totals.secrets >= 1)
        m_tiles.append(new Tile(StatsFormat::count(totals.secrets), tr("Keys and passwords hidden"),
                                tr("Found on the screenshots and painted over before they left")));
    if (totals.series >= 1)
        m_tiles.append(new Tile(StatsFormat::count(totals.series), tr("Series sent to the agent"),
                                tr("Read by the agent with one command each")));
    if (totals.edits >= 1)
        m_tiles.append(
            new Tile(StatsFormat::count(totals.edits), tr("Edits from reviewers"), tr("Accepted into your projects")));
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        // Tiles of a row share its height, as cards side by side do.
        m_grid->addWidget(m_tiles[i], int(i / 2), int(i % 2));
}

void StatisticsPage::showCard()
{
    m_preview->setVisible(m_card.has_value());
    m_share->setVisible(m_card.has_value());
    m_copy->setEnabled(m_card.has_value());
    m_copy->setText(m_copied ? tr("Copied") : tr("Copy picture"));
    if (m_card)
        m_preview->setPixmap(roundedPreview(m_card->image, devicePixelRatioF()));
    else
        m_preview->clear();
}

void StatisticsPage::copy()
{
    if (!m_card)
        return;
    QFile file(m_card->path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestPicture)
        return;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return;
    PasteboardWriter::writeImage(bytes, ImageFormat::png);
    m_copied = true;
    showCard();
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("stats picture copied"));
}

} // namespace tolvan
