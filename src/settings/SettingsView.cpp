#include "settings/SettingsView.h"

#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "island/GlassButton.h"
#include "settings/AboutPage.h"
#include "settings/AgentPage.h"
#include "settings/CapturePage.h"
#include "settings/GeneralPage.h"
#include "settings/KeysPage.h"
#include "settings/NotchPage.h"
#include "settings/ProjectPage.h"
#include "settings/PrivacyPage.h"
#include "settings/SettingsBlocks.h"
#include "settings/StatisticsPage.h"
#include "settings/VoicePage.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tolvan {

namespace {

constexpr int windowWidth = 900;
constexpr int windowHeight = 620;
constexpr int sidebarWidth = 210; // the narrowest; wider when a title needs it
constexpr int sideInset = 10;
constexpr int pageRole = Qt::UserRole;
constexpr int dotRole = Qt::UserRole + 1;
constexpr int symbolRole = Qt::UserRole + 2;

// A sidebar row as a source list draws it: the symbol and the title on a
// rounded highlight when chosen, and the orange dot at the end of a row that
// carries one.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option.rect).adjusted(0, 1, 0, -1);
        const bool chosen = option.state.testFlag(QStyle::State_Selected);
        const QPalette& pal = option.palette;
        if (chosen) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color(QPalette::Highlight));
            painter->drawRoundedRect(r, 6, 6);
        } else if (option.state.testFlag(QStyle::State_MouseOver)) {
            QColor hover = pal.color(QPalette::WindowText);
            hover.setAlphaF(0.06f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(r, 6, 6);
        }
        const QColor ink = chosen ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage glyph = Symbols::glyph(index.data(symbolRole).toString(), 16, ink, ratio);
        painter->drawImage(QPointF(r.left() + 10, r.center().y() - 8), glyph);
        const bool dot = index.data(dotRole).toBool();
        const QRectF textRect(r.left() + textLeft, r.top(), r.width() - textLeft - (dot ? dotRoom : 10), r.height());
        painter->setPen(ink);
        painter->setFont(option.font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        int(textRect.width())));
        if (dot) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(255, 149, 0));
            painter->drawEllipse(QRectF(r.right() - 10 - 7, r.center().y() - 3.5, 7, 7));
        }
        painter->restore();
    }

    // As wide as the symbol, the whole title and the dot's room need, so a
    // sidebar made this wide shows every title uncut.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 32));
        size.setWidth(rowWidth(option.fontMetrics, index.data(Qt::DisplayRole).toString()));
        return size;
    }

    static int rowWidth(const QFontMetrics& metrics, const QString& title)
    {
        return textLeft + metrics.horizontalAdvance(title) + dotRoom;
    }

private:
    // The title starts after the symbol's 10 + 16 + 8; at its end, room for
    // the dot of a row that carries one.
    static constexpr int textLeft = 34;
    static constexpr int dotRoom = 26;
};

bool isReview(const Preferences& prefs)
{
    return prefs.mode() == AppMode::review;
}

} // namespace

QString toString(SettingsView::Page page)
{
    switch (page) {
    case SettingsView::Page::general: return QStringLiteral("general");
    case SettingsView::Page::agent: return QStringLiteral("agent");
    case SettingsView::Page::project: return QStringLiteral("project");
    case SettingsView::Page::keys: return QStringLiteral("keys");
    case SettingsView::Page::capture: return QStringLiteral("capture");
    case SettingsView::Page::voice: return QStringLiteral("voice");
    case SettingsView::Page::notch: return QStringLiteral("notch");
    case SettingsView::Page::reviewers: return QStringLiteral("reviewers");
    case SettingsView::Page::privacy: return QStringLiteral("privacy");
    case SettingsView::Page::stats: return QStringLiteral("stats");
    case SettingsView::Page::about: return QStringLiteral("about");
    }
    return {};
}

template <>
std::optional<SettingsView::Page> fromString<SettingsView::Page>(QStringView text)
{
    return caseNamed<SettingsView::Page>(text, SettingsView::allPages);
}

QString SettingsView::title(Page page, const Preferences& preferences)
{
    switch (page) {
    case Page::general: return tr("General");
    case Page::agent: return tr("Agent");
    case Page::project: return preferences.sendsToChat() ? tr("Files") : tr("Project");
    case Page::keys: return tr("Keys");
    case Page::capture: return tr("Capture");
    case Page::voice: return tr("Voice");
    case Page::notch: return tr("Island");
    case Page::reviewers: return tr("Reviewers");
    case Page::privacy: return tr("Access and privacy");
    case Page::stats: return tr("Statistics");
    case Page::about: return tr("About");
    }
    return {};
}

QString SettingsView::symbol(Page page)
{
    switch (page) {
    case Page::general: return Symbols::named("slider.horizontal.3");
    case Page::agent: return Symbols::named("terminal");
    case Page::project: return Symbols::named("folder");
    case Page::keys: return Symbols::named("keyboard");
    case Page::capture: return Symbols::named("viewfinder");
    case Page::voice: return Symbols::named("mic");
    case Page::notch: return Symbols::named("rectangle.topthird.inset.filled");
    case Page::reviewers: return Symbols::named("person.2");
    case Page::privacy: return Symbols::named("hand.raised");
    case Page::stats: return Symbols::named("chart.bar");
    case Page::about: return Symbols::named("info.circle");
    }
    return {};
}

SettingsView::SettingsView(Sources sources, std::optional<Page> first, QWidget* parent)
    : QWidget(parent),
      m_prefs(sources.preferences),
      m_permissions(sources.permissions),
      m_launcherSlots(sources.launcherSlots),
      m_dictation(sources.dictation),
      m_notify(sources.notify),
      m_stats(sources.stats),
      m_applyIconPlace(std::move(sources.applyIconPlace)),
      m_iconHidden(std::move(sources.iconHidden)),
      m_actions(std::move(sources.actions)),
      m_chooseFolder(std::move(sources.chooseFolder)),
      m_updates(sources.updates),
      m_removeProgram(std::move(sources.removeProgram)),
      m_trash(sources.trash),
      m_mode(sources.preferences->mode()),
      m_sidebar(new QListWidget),
      m_detail(new QScrollArea),
      m_pane(new QWidget),
      m_paneLayout(new QVBoxLayout(m_pane)),
      m_header(new QLabel)
{
    m_state.openAtLogin = sources.openAtLogin;
    m_state.language = currentAppLanguage(*m_prefs);
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    // The sidebar is as wide as its longest title needs (some languages'
    // titles are longer than others'); the window grows by as much, so the
    // pages keep their width.
    int sideWidth = sidebarWidth;
    const QFontMetrics rowMetrics(m_sidebar->font());
    QStringList titles{tr("Project"), tr("Files")};
    for (const Page page : allPages)
        titles.append(title(page, *m_prefs));
    for (const QString& text : std::as_const(titles))
        sideWidth = std::max(sideWidth, SidebarDelegate::rowWidth(rowMetrics, text) + 2 * sideInset + 2);
    setFixedSize(windowWidth + sideWidth - sidebarWidth, windowHeight);
    auto* side = new QWidget;
    side->setFixedWidth(sideWidth);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(sideInset, 12, sideInset, 12);
    sideLayout->addWidget(m_sidebar);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setMouseTracking(true);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setFocusPolicy(Qt::StrongFocus);
    // The sidebar sits on the window's colour, as a source list does.
    m_sidebar->viewport()->setBackgroundRole(QPalette::Window);
    m_sidebar->setBackgroundRole(QPalette::Window);
    split->addWidget(side);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setForegroundRole(QPalette::Mid);
    split->addWidget(line);

    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_paneLayout->setContentsMargins(28, 22, 28, 22);
    m_paneLayout->setSpacing(18);
    QFont headerFont = m_header->font();
    headerFont.setPixelSize(20);
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    m_header->setObjectName(QStringLiteral("settingsTitle"));
    m_paneLayout->addWidget(m_header);
    // The page stands at the top over a stretch, not by aligning the layout:
    // an aligned layout is given its preferred height, which for a page of
    // wrapping texts is a line or two short of what they need at its width.
    m_paneLayout->addStretch(1);
    // Once for the whole pane: every plain button of every page gets the
    // app's look, a button with a style of its own keeps it.
    glassButton(m_pane, false);
    m_detail->setWidget(m_pane);
    split->addWidget(m_detail, 1);

    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_listing)
            return;
        if (!item) {
            relist(); // the selection cannot be cleared
            return;
        }
        setPage(static_cast<Page>(item->data(pageRole).toInt()));
    });
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_listing && m_sidebar->selectedItems().isEmpty())
            relist();
    });
    m_prefs->onChanged(Preferences::Setting::mode, this, [this] {
        if (m_prefs->mode() != m_mode) {
            m_mode = m_prefs->mode();
            modeChanged();
        } else {
            relist();
        }
    });
    connect(m_prefs, &Preferences::changed, this, [this](Preferences::Setting setting) {
        if (setting != Preferences::Setting::modeRaw)
            relist(); // a title may follow the setting (Project or Files)
    });
    if (m_permissions) {
        connect(m_permissions, &PermissionWatcher::accessibilityChanged, this, [this] { relist(); });
        connect(m_permissions, &PermissionWatcher::screenRecordingChanged, this, [this] { relist(); });
    }

    // The opener's page, when this mode lists it.
    const Page start = first.value_or(Page::general);
    m_page = pages().contains(start) ? start : Page::general;
    relist();
    buildContent();
}

SettingsView::~SettingsView() = default;

QList<SettingsView::Page> SettingsView::pages() const
{
    const bool review = isReview(*m_prefs);
    QList<Page> listed;
    for (Page page : allPages) {
        if (review && (page == Page::agent || page == Page::project || page == Page::reviewers))
            continue;
        if (page == Page::reviewers && !m_factories.contains(int(page)))
            continue;
        listed.append(page);
    }
    return listed;
}

void SettingsView::showPage(const QString& raw)
{
    const std::optional<Page> page = fromString<Page>(raw);
    if (!page || !pages().contains(*page))
        return;
    setPage(*page);
}

void SettingsView::setPageFactory(Page page, PageFactory factory)
{
    if (factory)
        m_factories.insert(int(page), std::move(factory));
    else
        m_factories.remove(int(page));
    if (!pages().contains(m_page))
        m_page = Page::general;
    relist();
    buildContent();
}

bool SettingsView::showsPermissionDot() const
{
    return m_permissions && !m_permissions->allGranted();
}

void SettingsView::setPage(Page page)
{
    if (page == m_page) {
        relist();
        return;
    }
    m_page = page;
    relist();
    buildContent();
    emit pageChanged(page);
}

void SettingsView::modeChanged()
{
    if (pages().contains(m_page)) {
        relist();
        return;
    }
    setPage(Page::general);
}

void SettingsView::relist()
{
    m_listing = true;
    const QList<Page> listed = pages();
    const bool dot = showsPermissionDot();
    // Rows are reused where they are, so a plain change of a title does not
    // reset the list's scrolling.
    while (m_sidebar->count() > listed.size())
        delete m_sidebar->takeItem(m_sidebar->count() - 1);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        QListWidgetItem* item = m_sidebar->item(int(i));
        if (!item)
            item = new QListWidgetItem(m_sidebar);
        const Page page = listed[i];
        item->setData(pageRole, int(page));
        item->setData(symbolRole, symbol(page));
        item->setText(title(page, *m_prefs));
        const bool withDot = page == Page::privacy && dot;
        item->setData(dotRole, withDot);
        item->setToolTip(withDot ? tr("A permission is missing") : QString());
    }
    m_sidebar->setCurrentRow(int(listed.indexOf(m_page)));
    m_header->setText(title(m_page, *m_prefs));
    m_sidebar->viewport()->update();
    m_listing = false;
}

void SettingsView::buildContent()
{
    SettingsBlocks::discard(m_content);
    m_content = makeContent(m_page);
    m_content->setObjectName(QStringLiteral("settingsPage"));
    m_paneLayout->insertWidget(m_paneLayout->count() - 1, m_content);
    m_header->setText(title(m_page, *m_prefs));
    m_detail->verticalScrollBar()->setValue(0);
}

QWidget* SettingsView::makeContent(Page page)
{
    if (const auto factory = m_factories.find(int(page)); factory != m_factories.end())
        if (QWidget* made = (*factory)(*this))
            return made;
    switch (page) {
    case Page::capture: return new CapturePage(*m_prefs, m_actions.onTriggerChanged);
    case Page::voice: return new VoicePage(*m_prefs, m_dictation);
    case Page::general: return new GeneralPage(*this, m_notify, {m_applyIconPlace, m_iconHidden});
    case Page::privacy: return new PrivacyPage(*this);
    case Page::keys: return new KeysPage(*this);
    case Page::agent: return new AgentPage(*this);
    case Page::project: return new ProjectPage(*this, m_chooseFolder);
    case Page::about: return new AboutPage(*this);
    case Page::stats:
        if (m_stats)
            return new StatisticsPage(*m_stats, *m_prefs);
        break;
    case Page::notch:
        if (m_launcherSlots)
            return new NotchPage(*m_prefs, *m_launcherSlots);
        break;
    default: break;
    }
    // A page whose content is not built yet shows nothing under its title.
    return new QWidget;
}

} // namespace tolvan
