#include "voice/NoteBar.h"

#include "capture/CaptureExclusions.h"
#include "core/Brand.h"
#include "core/Log.h"
#include "island/IslandClickView.h"
#include "island/IslandPanel.h"
#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "overlay/HUD.h"
#include "platform/WindowStates.h"
#include "speech/DictationController.h"
#include "ui/GlassCard.h"
#include "ui/IslandFont.h"
#include "ui/PanelCut.h"
#include "voice/NoteBarRules.h"
#include "voice/NoteBarField.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvan {
namespace {

ScreenFacts bare(const QRectF& frame)
{
    ScreenFacts facts;
    facts.frame = frame;
    facts.visibleFrame = frame;
    return facts;
}

QColor white(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

// The floating panel: frameless, on top, never taking the keyboard by being
// shown, off the taskbar; it takes it when clicked or made active.
QWidget* makeFloatingWindow()
{
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QCoreApplication::translate("tolvan::NoteBar", "Note"));
    return window;
}

} // namespace

NoteBar::NoteBar(DictationController& dictation, std::shared_ptr<WindowStates> states, IslandScreens screens,
                 NotchHUD* hud, Times times, QObject* parent)
    : QObject(parent), m_dictation(dictation), m_states(std::move(states)), m_screens(std::move(screens)), m_hud(hud), m_times(times),
      m_idle(new QTimer(this)), m_pendingTap(new QTimer(this))
{
    m_idle->setSingleShot(true);
    m_idle->setTimerType(Qt::CoarseTimer);
    connect(m_idle, &QTimer::timeout, this, &NoteBar::idleEnded);
    m_pendingTap->setSingleShot(true);
    connect(m_pendingTap, &QTimer::timeout, this, &NoteBar::startOrResumeVoice);
}

NoteBar::~NoteBar()
{
    if (m_panel && !m_island) {
        CaptureExclusions::windowNumbers().remove(quint64(m_panel->winId()));
        delete m_panel.data();
    }
}

bool NoteBar::isShown() const
{
    return m_panel && m_panel->isVisible();
}

NoteBarField* NoteBar::field() const
{
    return m_field.data();
}

QString NoteBar::text() const
{
    return m_field ? m_field->text() : QString();
}

bool NoteBar::isKey() const
{
    return m_panel && m_panel->isActiveWindow();
}

bool NoteBar::dictationIdle() const
{
    return !m_dictation.isDelivering() && !m_dictation.isMicrophoneOpen();
}

std::optional<ScreenFacts> NoteBar::screenAt(QPointF point) const
{
    const QList<ScreenFacts> all = m_screens.list ? m_screens.list() : QList<ScreenFacts>();
    const std::optional<qsizetype> index =
        ScreenFacts::under(all, point, m_screens.primary ? m_screens.primary() : 0);
    if (!index)
        return std::nullopt;
    return all[*index];
}

void NoteBar::begin(const std::optional<QString>& keyName, std::function<void(const QString&)> onCommit)
{
    m_onCommit = std::move(onCommit);
    m_keyName = keyName;
    m_voice = m_dictation.availability();
    m_base.clear();
    m_chunks.clear();
    m_header.reset();
}

void NoteBar::show(const QRectF& area, const std::optional<QString>& keyName,
                   std::function<void(const QString&)> onCommit)
{
    dismiss(true, false);
    if (m_finishing)
        return; // the earlier note still waits for its last phrase
    begin(keyName, std::move(onCommit));
    m_standalone = false;
    const std::optional<ScreenFacts> screen = screenAt(area.center());
    if (screen && openIsland(*screen, true)) {
        resetIdle();
        return;
    }
    buildPanel(screen.value_or(bare(area)));
    updateStatus();
    layoutNear(area);
    presentPanel();
    resetIdle();
}

void NoteBar::showStandalone(std::function<void(const QString&)> onCommit)
{
    dismiss(true, false);
    if (m_finishing)
        return;
    begin(std::nullopt, std::move(onCommit));
    m_standalone = true;
    const std::optional<ScreenFacts> screen = m_screens.underPointer();
    if (screen && openIsland(*screen, false)) {
        focusField();
    } else {
        const QRectF visible = screen ? screen->visibleFrame : QRectF(0, 0, 1280, 800);
        buildPanel(screen.value_or(bare(visible)));
        updateStatus();
        layoutNear(QRectF(visible.center().x() - NoteBarRules::panelWidth / 2, visible.bottom() - 190,
                          NoteBarRules::panelWidth, 40));
        presentPanel();
        focusField();
    }
    resetIdle();
    if (m_voice == VoiceStatus::Kind::idle)
        startOrResumeVoice();
}

void NoteBar::makeField(QWidget* parent, bool island)
{
    m_status = new QLabel(parent);
    m_status->setFont(islandFont(11.5, QFont::Medium));
    m_status->setTextFormat(Qt::PlainText);
    setLabelColor(m_status, island ? Brand::muted() : white(0.65));
    m_field = new NoteBarField(parent);
    m_field->setFont(islandFont(14));
    if (island)
        m_field->setColors(Brand::text(), Brand::dim(), Brand::violet());
    else
        m_field->setColors(Qt::white, white(0.4), Qt::white);
    connect(m_field, &NoteBarField::submitted, this, [this] { dismiss(true, true); });
    connect(m_field, &NoteBarField::cancelled, this, [this] { dismiss(false, false); });
    connect(m_field, &QPlainTextEdit::textChanged, this, &NoteBar::textEdited);
}

void NoteBar::buildPanel(const ScreenFacts& screen)
{
    QWidget* window = makeFloatingWindow();
    auto* card = new GlassCard(14, window);
    m_body = card->body();
    makeField(m_body, false);
    window->installEventFilter(this);
    m_panel = window;
    m_visible = screen.visibleFrame;
    // The card fills the window; the window's size follows the field.
    window->resize(int(NoteBarRules::panelWidth), int(NoteBarRules::minField + 44));
    card->setGeometry(window->rect());
}

void NoteBar::presentPanel()
{
    // Left out of captures before it is mapped: what lies below it is made
    // ready for a freeze before the bar covers it.
    CaptureExclusions::windowNumbers().insert(quint64(m_panel->winId()));
    m_panel->show();
    if (m_states)
        m_states->keepAboveOnAllDesktops(quint64(m_panel->winId()));
}

bool NoteBar::openIsland(const ScreenFacts& screen, bool keepMessage)
{
    std::unique_ptr<IslandPanel> island = IslandPanel::make(screen, true, m_hud ? *m_hud : NotchHUD::shared());
    if (!island)
        return false;
    m_island = std::move(island);
    m_header.reset();
    m_card = new IslandClickView(m_island->canvas());
    m_headerView = new IslandClickView(m_card);
    m_dots = new IslandClickView(m_card);
    makeField(m_card, true);
    m_card->action = [this] { focusField(); };
    m_headerView->action = [this] { focusField(); };
    m_dots->action = [this] { focusField(); };
    m_headerView->painter = [this](QPainter& painter, const QRectF& bounds) { drawHeader(painter, bounds); };
    m_dots->painter = [](QPainter& painter, const QRectF& bounds) {
        painter.setRenderHint(QPainter::Antialiasing);
        HUD::drawVoiceBars(painter, bounds.left(), bounds.center().y());
    };
    m_panel = m_island->window();
    m_panel->installEventFilter(this);
    updateStatus();
    m_island->open([this, keepMessage](const std::optional<NotchMessage>& taken) {
        if (keepMessage)
            m_header = taken;
        return layoutIsland();
    });
    m_card->show();
    return true;
}

void NoteBar::layoutNear(const QRectF& area)
{
    if (!m_panel || m_island)
        return;
    const double field = NoteBarRules::fieldHeight(m_field->fittingHeight(NoteBarRules::fieldWidth));
    const double height = field + 44;
    const NoteBarRules::PanelLayout parts = NoteBarRules::panelLayout(field);
    m_status->setGeometry(parts.status.toRect());
    m_field->setGeometry(parts.field.toRect());
    const QRectF visible = m_visible.isEmpty() ? area : m_visible;
    m_panel->setGeometry(NoteBarRules::panelFrame(area, visible, height).toRect());
    if (QWidget* card = m_body ? m_body->parentWidget() : nullptr)
        card->setGeometry(m_panel->rect());
    // Without a compositor the clear corners would show black: cut them.
    PanelCut::apply(*m_panel, PanelCut::rounded(QRectF(m_panel->rect()), 14));
    m_anchor = area;
    showStatusText();
}

QRectF NoteBar::layoutIsland()
{
    if (!m_island || !m_card)
        return {};
    const QRectF notch = m_island->notch();
    const bool hearing = m_voice == VoiceStatus::Kind::hearing;
    const double field =
        NoteBarRules::fieldHeight(m_field->fittingHeight(NoteBarRules::islandFieldWidth(notch.width())));
    const NoteBarRules::IslandLayout parts = NoteBarRules::islandLayout(notch, bool(m_header), hearing, field);
    m_headerView->setVisible(bool(m_header));
    if (m_header) {
        m_headerView->setGeometry(parts.header.toRect());
        m_headerView->update();
    }
    m_dots->setVisible(hearing);
    if (hearing)
        m_dots->setGeometry(parts.dots.toRect());
    m_status->setGeometry(parts.status.toRect());
    showStatusText();
    m_field->setGeometry(parts.field.toRect());
    m_card->setGeometry(parts.card.toRect());
    return parts.card;
}

void NoteBar::relayout()
{
    if (!m_island) {
        layoutNear(m_anchor);
        return;
    }
    const QRectF frame = layoutIsland();
    NotchShapeView* view = m_island->shapeView();
    if (view && frame != view->body() && !m_island->isClosing()) {
        view->setShape(Notch::Form{frame, 18, 8, Notch::Edge::top}, std::nullopt, NotchShapeView::Motion::settle);
        m_island->follow();
    }
}

void NoteBar::updateStatus()
{
    const bool active = isKey() || (m_field && !m_field->text().isEmpty());
    m_statusText = NoteBarRules::status(m_voice, m_standalone, active, m_keyName);
    showStatusText();
}

void NoteBar::showStatusText()
{
    if (m_status)
        m_status->setText(m_status->fontMetrics().elidedText(m_statusText, Qt::ElideRight, qMax(m_status->width(), 1)));
}

void NoteBar::drawHeader(QPainter& painter, const QRectF& bounds) const
{
    if (!m_header)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    double x = bounds.left();
    if (!m_header->thumbnail.isNull()) {
        const QRectF frame(x, bounds.center().y() - 13, 40, 26);
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(frame, 5, 5);
        painter.setClipPath(clip);
        const QImage& image = m_header->thumbnail;
        const double scale = std::max(40.0 / image.width(), 26.0 / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        painter.drawImage(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
        painter.restore();
        x = frame.right() + 10;
    }
    if (m_header->check)
        Brand::drawCheck(painter, QPointF(bounds.right() - 10, bounds.center().y()));
    const QFont titleFont = islandFont(13, QFont::Medium);
    const double right = bounds.right() - (m_header->check ? 24 : 0);
    painter.setFont(titleFont);
    painter.setPen(Brand::text());
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(m_header->title, Qt::ElideRight, right - x);
    if (!m_header->detail) {
        painter.drawText(QPointF(x, bounds.center().y() - titleMetrics.height() / 2 + titleMetrics.ascent()), title);
        return;
    }
    painter.drawText(QPointF(x, bounds.top() - 1 + titleMetrics.ascent()), title);
    const QFont detailFont = islandFont(11.5);
    const QFontMetricsF detailMetrics(detailFont);
    const QString detail = detailMetrics.elidedText(*m_header->detail, Qt::ElideRight, right - x);
    painter.setFont(detailFont);
    const double baseline = bounds.top() + 14 + detailMetrics.ascent();
    const QRegularExpressionMatch token = NoteBarRules::tokenPattern().match(detail);
    if (!token.hasMatch()) {
        painter.setPen(Brand::muted());
        painter.drawText(QPointF(x, baseline), detail);
        return;
    }
    const QString parts[] = {detail.left(token.capturedStart()), token.captured(),
                             detail.mid(token.capturedEnd())};
    const QColor colors[] = {Brand::muted(), Brand::violet(), Brand::muted()};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(colors[i]);
        painter.drawText(QPointF(x, baseline), parts[i]);
        x += detailMetrics.horizontalAdvance(parts[i]);
    }
}

void NoteBar::startOrResumeVoice()
{
    if (!isShown())
        return;
    if (!isKey())
        focusField();
    if (m_dictation.isDelivering()) {
        if (!m_dictation.isMicrophoneOpen())
            m_dictation.openMicrophone();
        return;
    }
    const VoiceStatus available = m_dictation.availability();
    if (available != VoiceStatus::Kind::idle) {
        m_voice = available;
        updateStatus();
        return;
    }
    m_base = text();
    m_chunks.clear();
    const QPointer<NoteBar> self(this);
    const QUuid id = m_id;
    m_dictation.start([id] { return std::optional<QUuid>(id); },
                      [self](const std::optional<QUuid>&, int chunk, const QString& piece) {
                          if (self)
                              self->apply(piece, chunk);
                      },
                      [self](VoiceStatus status) {
                          if (!self)
                              return;
                          self->m_voice = status;
                          self->updateStatus();
                          if (self->m_island)
                              self->relayout();
                      });
}

void NoteBar::apply(const QString& piece, int chunk)
{
    const QString trimmed = piece.trimmed();
    if (trimmed.isEmpty() || !isShown() || !m_field)
        return;
    m_chunks[chunk] = trimmed;
    const QSignalBlocker quiet(m_field); // not the user's typing
    m_field->setText(NoteBarRules::merged(m_base, m_chunks));
    relayout();
    updateStatus();
    resetIdle();
}

void NoteBar::textEdited()
{
    if (!m_field)
        return;
    resetIdle();
    if (m_dictation.isDelivering())
        m_dictation.restart(m_id);
    m_base = m_field->text();
    m_chunks.clear();
    relayout();
    updateStatus();
}

void NoteBar::tapped()
{
    if (!isShown() || !m_keyName)
        return;
    m_pendingTap->stop();
    resetIdle();
    if (m_dictation.isDelivering() && m_dictation.isMicrophoneOpen()) {
        m_dictation.pause();
        return;
    }
    m_pendingTap->start(m_times.tapDelay);
}

void NoteBar::focusField()
{
    if (!isShown() || m_finishing || !m_field)
        return;
    m_panel->activateWindow();
    m_panel->raise();
    m_field->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_field->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_field->setTextCursor(cursor);
    resetIdle();
}

void NoteBar::resetIdle()
{
    m_idle->start(m_times.idle);
}

void NoteBar::idleEnded()
{
    if (!m_panel)
        return;
    // A phrase still being written down belongs in the note: wait for it.
    if (m_dictation.isMicrophoneOpen() || isKey() || m_dictation.isBusy()) {
        resetIdle();
        return;
    }
    dismiss(true, false);
}

void NoteBar::dismiss(bool commit, bool flush)
{
    if (!m_panel || m_finishing)
        return;
    m_finishing = true;
    m_pendingTap->stop();
    m_idle->stop();
    std::function<void(const QString&)> onCommit = std::exchange(m_onCommit, nullptr);
    const QPointer<NoteBar> self(this);
    const QPointer<QWidget> window = m_panel;
    const auto finish = [self, window, commit, onCommit] {
        if (!self)
            return;
        const QString note = self->text().trimmed();
        self->close(window, commit && !note.isEmpty());
        if (commit && !note.isEmpty() && onCommit)
            onCommit(note);
    };
    if (dictationIdle())
        return finish();
    if (commit && flush) {
        m_statusText = NoteBarRules::status(VoiceStatus::Kind::finishing, m_standalone, true, m_keyName);
        if (m_status)
            m_status->setText(m_statusText);
        m_dictation.stop(true).then(this, finish);
        return;
    }
    if (!commit)
        close(window, false);
    m_dictation.stop(false).then(this, finish);
}

void NoteBar::close(QWidget* window, bool messageFollows)
{
    if (!window || window != m_panel) {
        // Already closed (an Escape closes at once, before the stop ends).
        if (!m_panel)
            m_finishing = false;
        return;
    }
    window->removeEventFilter(this);
    if (m_island) {
        m_island->close(messageFollows);
        // The close may come from inside the island window's own events (it
        // lost the keyboard, Return in its field), which Qt still delivers
        // to that window once this returns: the island goes, and takes its
        // window along, from the event loop.
        m_island.release()->deleteLater();
    } else {
        CaptureExclusions::windowNumbers().remove(quint64(window->winId()));
        window->hide();
        window->deleteLater();
    }
    m_panel.clear();
    m_header.reset();
    m_standalone = false;
    m_finishing = false;
}

bool NoteBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::WindowActivate)
            becameKey();
        else if (event->type() == QEvent::WindowDeactivate)
            resignedKey();
    }
    return QObject::eventFilter(watched, event);
}

void NoteBar::becameKey()
{
    updateStatus();
}

void NoteBar::resignedKey()
{
    if (!isShown() || m_finishing)
        return;
    if (!text().isEmpty()) {
        dismiss(true, false);
    } else if (m_standalone && !m_dictation.isMicrophoneOpen()) {
        dismiss(false, false);
    } else {
        updateStatus();
    }
}

} // namespace tolvan
