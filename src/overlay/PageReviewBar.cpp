#include "overlay/PageReviewBar.h"

#include "island/PanelWindow.h"
#include "ui/GlassCard.h"
#include "ui/PanelCut.h"
#include "ui/IslandFont.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace tolvan {

namespace {

constexpr int cancelRightEdge = 646;
constexpr int buttonSpacing = 6;

} // namespace

QString PageReviewBar::labelText(int places)
{
    return tr("Edits along the page · places: %n", nullptr, places);
}

QRectF PageReviewBar::frame(const QRectF& visible)
{
    return QRectF(visible.center().x() - width / 2, visible.bottom() - 24 - height, width, height);
}

PageReviewBar::PageReviewBar(const ScreenFacts& screen, std::function<void()> onUndo, std::function<void()> onDone,
                             std::function<void()> onCancel)
{
    // Level 25, the toast's: above the page and on every workspace. It may
    // take the keyboard when clicked, so that Return reaches Done.
    m_panel = new PanelWindow(25, true);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setGeometry(frame(screen.visibleFrame.isEmpty() ? screen.frame : screen.visibleFrame).toRect());
    auto* card = new GlassCard(24, m_panel);
    card->setGeometry(0, 0, int(width), int(height));
    m_panel->setPaintedRegion(PanelCut::rounded(QRectF(card->geometry()), 24));
    QWidget* body = card->body();

    m_cancel = new QPushButton(tr("Cancel"), body);
    m_done = new QPushButton(tr("Done"), body);
    m_undo = new QPushButton(tr("Undo the last place"), body);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_done->setObjectName(QStringLiteral("done"));
    m_undo->setObjectName(QStringLiteral("undo"));
    m_done->setDefault(true);
    // Laid out from the right, each sized to its title and centred in height.
    int right = cancelRightEdge;
    for (QPushButton* button : {m_cancel, m_done, m_undo}) {
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), (int(height) - size.height()) / 2, size.width(), size.height());
        right -= size.width() + buttonSpacing;
    }

    m_label = new QLabel(body);
    m_label->setObjectName(QStringLiteral("places"));
    m_label->setFont(islandFont(13, QFont::Medium));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    m_label->setGeometry(20, 15, std::max(m_undo->x() - 32, 80), 18);

    const auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    // Queued: Done and Cancel end the review, and the bar with it.
    connect(m_undo, &QPushButton::clicked, this, call(onUndo), Qt::QueuedConnection);
    connect(m_done, &QPushButton::clicked, this, call(onDone), Qt::QueuedConnection);
    connect(m_cancel, &QPushButton::clicked, this, call(onCancel), Qt::QueuedConnection);
    // A default button answers Return only inside a dialog; the bar is none.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, m_panel);
        connect(shortcut, &QShortcut::activated, m_done, &QPushButton::animateClick);
    }
    update(0);
    m_panel->present();
}

PanelWindow* PageReviewBar::panel() const
{
    return m_panel.data();
}

PageReviewBar::~PageReviewBar()
{
    close();
}

void PageReviewBar::update(int places)
{
    if (!m_label)
        return;
    const QString text = labelText(places);
    m_label->setToolTip(text);
    m_label->setText(m_label->fontMetrics().elidedText(text, Qt::ElideRight, m_label->width()));
    m_undo->setEnabled(places > 0);
}

void PageReviewBar::close()
{
    if (!m_panel)
        return;
    // Hiding takes the window out of the capture exclusions.
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    m_label = nullptr;
    m_undo = m_done = m_cancel = nullptr;
}

} // namespace tolvan
