#include "overlay/SelectionView.h"

#include "core/Brand.h"
#include "overlay/ElementProbeLoop.h"
#include "overlay/LoupeView.h"
#include "overlay/NoteCard.h"
#include "overlay/NoteCardPlacement.h"
#include "overlay/NoteHeader.h"
#include "overlay/VoiceTexts.h"
#include "overlay/OverlayChips.h"
#include "overlay/OverlayDrawing.h"
#include "ui/HUDPill.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScopeGuard>
#include <QTextEdit>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <utility>

namespace tolvan {

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

double scaleOf(const QSize& frame, const QImage& frozen)
{
    return frame.width() > 0 && !frozen.isNull() ? double(frozen.width()) / frame.width() : 1.0;
}

} // namespace

SelectionView::SelectionView(const QSize& frame, const QImage& frozen, const ImageBudget& budget, bool multiRegion,
                             const OverlayOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<OverlayModel>(QRectF(QPointF(0, 0), QSizeF(frame)), scaleOf(frame, frozen), budget,
                                             multiRegion, options))
    , m_frozen(frozen)
{
    m_model->setFrozen(frozen);
    resize(frame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Everything is painted here, the picture included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_toolPill = new HUDPill(this);
    m_badgePill = new HUDPill(this);
    m_hintPill = new HUDPill(this);
    m_voicePill = new HUDPill(this);
    m_hintOpacity = new QGraphicsOpacityEffect(m_hintPill);
    m_hintOpacity->setOpacity(1);
    m_hintPill->setGraphicsEffect(m_hintOpacity);
    m_voiceOpacity = new QGraphicsOpacityEffect(m_voicePill);
    m_voiceOpacity->setOpacity(1);
    m_voicePill->setGraphicsEffect(m_voiceOpacity);
    m_noteCard = new NoteCard(this);
    m_noteCard->hide();
    NoteField* field = m_noteCard->field();
    field->setFont(OverlayDrawing::viewFont(14, QFont::Normal, this));
    field->onCommand = [this](int key, Qt::KeyboardModifiers modifiers) { return noteCommand(key, modifiers); };
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_syncingField)
            return;
        apply(m_model->noteEdited(m_noteCard->field()->toPlainText()));
    });
    styleNoteField();
    // Chips and the badge are laid out before the first frame, so the chips'
    // hit areas are known from the first press on; the hint shows at once.
    layoutChips();
    layoutTexts();
}

SelectionView::~SelectionView()
{
    // The model goes before the child widgets: nothing of theirs may reach it
    // on the way out.
    delete m_probe;
    m_probe = nullptr;
    m_noteCard->field()->disconnect(this);
    m_noteCard->field()->onCommand = nullptr;
}

void SelectionView::setFrameWords(const QList<TextTokens::FrameWord>& words)
{
    m_model->setFrameWords(words);
    layoutPills();
    update();
}

void SelectionView::setElementChainSource(std::shared_ptr<ElementChainSource> source)
{
    delete m_probe;
    m_probe = nullptr;
    m_model->setSmartBox(source != nullptr);
    if (!source)
        return;
    m_probe = new ElementProbeLoop(
        std::move(source),
        [this](const std::optional<ElementChain>& chain, QPointF point) { apply(m_model->probeFinished(chain, point)); },
        this);
}

void SelectionView::setPointer(QPointF point, Qt::KeyboardModifiers modifiers)
{
    apply(m_model->pointerMoved(point, modifiers));
}

void SelectionView::fadeIn(int durationMs)
{
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    if (durationMs <= 0) {
        m_fade = 1;
        update();
        return;
    }
    m_fade = 0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade = value.toDouble();
        update();
    });
    m_fadeAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SelectionView::applyDictation(const QString& text, int chunk, const std::optional<QUuid>& area)
{
    apply(m_model->applyDictation(text, chunk, area));
}

bool SelectionView::undoLastMark()
{
    const OverlayEffects effects = m_model->undoLastMark();
    apply(effects);
    return effects.used;
}

bool SelectionView::chooseToolByKey(int index)
{
    OverlayEffects effects = m_model->chooseToolByKey(index, std::chrono::steady_clock::now());
    if (effects.used)
        effects.activity = true;
    apply(effects);
    return effects.used;
}

std::optional<QRectF> SelectionView::toolStripRect() const
{
    return m_model->toolStripRect();
}

void SelectionView::apply(const OverlayEffects& effects)
{
    effects.writeLog();
    if (effects.activity && onActivity)
        onActivity();
    if (effects.selectionBegan && onSelectionBegan)
        onSelectionBegan();
    if (effects.areaChosen && onAreaChosen)
        onAreaChosen(*effects.areaChosen);
    if (effects.userEdit && onUserEdit)
        onUserEdit(*effects.userEdit);
    if (effects.cursor)
        setCursor(*effects.cursor);
    if (m_probe) {
        if (effects.dropProbe)
            m_probe->dropPending();
        if (effects.probe)
            m_probe->probe(*effects.probe, *effects.probe + m_model->globalOrigin());
    }
    if (!effects.dirty.isEmpty()) {
        syncNoteCard();
        showPending();
        layoutPills();
        layoutTexts();
        // Antialiased edges reach half a pixel past the rect.
        update(effects.dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    if (effects.finish && onFinish) {
        QList<SelectedRegion> areas = effects.finish->areas;
        // Every close that keeps areas hands their text estimates along, the
        // single area of a one-area overlay included.
        for (SelectedRegion& area : areas)
            area.textTokens = m_model->textTokens(area.rect);
        onFinish(areas, effects.finish->reason);
    }
}

void SelectionView::setVoiceStatus(const VoiceStatus& status)
{
    if (status == m_voiceStatus)
        return;
    m_voiceStatus = status;
    if (m_noteCard->field()->placeholderText() != VoiceTexts::noteHint(status))
        styleNoteField();
    syncNoteCard();
    showPending();
    layoutTexts();
    update();
}

void SelectionView::setTapKeyName(const QString& name)
{
    m_tapKeyName = name;
    syncNoteCard();
    layoutTexts();
}

void SelectionView::styleNoteField()
{
    styleNoteFieldFor(m_noteCard->isPlain());
}

void SelectionView::styleNoteFieldFor(bool island)
{
    NoteField* field = m_noteCard->field();
    field->setPlaceholderText(VoiceTexts::noteHint(m_voiceStatus));
    QPalette colours = field->palette();
    QColor placeholder(Qt::white);
    placeholder.setAlphaF(0.45f);
    colours.setColor(QPalette::Text, island ? Brand::text() : QColor(Qt::white));
    colours.setColor(QPalette::PlaceholderText, island ? Brand::dim() : placeholder);
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
}

bool SelectionView::noteCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Backspace deletes the area only from an empty note; with text
    // the field deletes text.
    if (key == Qt::Key_Backspace && !m_noteCard->field()->document()->isEmpty()) {
        if (onActivity)
            onActivity();
        return false;
    }
    const OverlayEffects effects = m_model->key(key, modifiers, std::chrono::steady_clock::now());
    apply(effects);
    return effects.used;
}

void SelectionView::syncNoteCard()
{
    NoteField* field = m_noteCard->field();
    if (!noteCardWanted()) {
        m_cardArea.reset();
        m_noteCard->setAnimating(false);
        if (!m_noteCard->isHidden()) {
            const bool focused = field->hasFocus();
            m_noteCard->hide();
            if (focused)
                setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const int active = *m_model->active();
    const SelectedRegion& area = m_model->regions()[active];
    const bool newArea = m_cardArea != area.id;
    const bool island = islandMode();
    if (newArea || field->toPlainText() != area.note) {
        m_syncingField = true;
        field->setPlainText(area.note);
        field->moveCursor(QTextCursor::End);
        m_syncingField = false;
        m_cardArea = area.id;
    }

    const int number = active + SelectionOverlay::firstAreaNumber;
    // On the island the island's layout places the card.
    if (!island) {
        const double minimum = NoteHeader::minCardWidth(number, m_tapKeyName, this);
        const double w = NoteCardPlacement::width(area.rect.width(), minimum);
        const double fieldHeight =
            NoteField::heightFor(area.note, w, field->font(), NoteCardPlacement::fieldCap(m_model->bounds().height()));
        const QRectF frame = NoteCardPlacement::place(area.rect, m_model->bounds(), w,
                                                      NoteCard::heightFor(fieldHeight), m_model->isMultiRegion());
        if (m_noteCard->geometry() != frame.toAlignedRect())
            m_noteCard->setGeometry(frame.toAlignedRect());
    }

    const VoiceStatus status = m_voiceStatus;
    const QString key = m_tapKeyName;
    const QColor accent = palette().color(QPalette::Highlight);
    const bool plain = m_noteCard->isPlain();
    m_noteCard->setHeader([number, status, key, accent, plain](QPainter& painter, const QRectF& rect, double phase) {
        NoteHeader::draw(painter, number, status, key, rect, phase, plain, accent);
    });
    m_noteCard->setAnimating(status.kind == VoiceStatus::Kind::hearing);
    if (m_noteCard->isHidden()) {
        m_noteCard->show();
        m_noteCard->raise();
    }
    if (newArea || !field->hasFocus()) {
        field->setFocus(Qt::OtherFocusReason);
        field->moveCursor(QTextCursor::End);
    }
}

bool SelectionView::noteCardWanted() const
{
    const std::optional<int> active = m_model->active();
    return m_model->isMultiRegion() && m_model->noteCardShown() && active && *active >= 0
           && *active < m_model->regions().size();
}

void SelectionView::showPending()
{
    NoteField* field = m_noteCard->field();
    if (m_noteCard->isHidden())
        return;
    QList<QTextEdit::ExtraSelection> dimmed;
    const int pending = m_model->pendingLength();
    const int length = int(field->document()->characterCount()) - 1;
    const bool recognising =
        m_voiceStatus.kind == VoiceStatus::Kind::hearing || m_voiceStatus.kind == VoiceStatus::Kind::transcribing;
    if (recognising && pending > 0 && pending <= length) {
        QTextEdit::ExtraSelection tail;
        tail.cursor = QTextCursor(field->document());
        tail.cursor.setPosition(length - pending);
        tail.cursor.setPosition(length, QTextCursor::KeepAnchor);
        QColor half(Qt::white);
        half.setAlphaF(0.5f);
        tail.format.setForeground(half);
        dimmed.append(tail);
    }
    field->setExtraSelections(dimmed);
}

void SelectionView::layoutChips()
{
    const OverlayChips::Layout layout = OverlayChips::layout(*m_model, this);
    m_model->setChipRects(layout.chips);
    while (m_chipPills.size() < layout.chips.size()) {
        auto* pill = new HUDPill(this);
        pill->stackUnder(m_toolPill);
        m_chipPills.append(pill);
    }
    const QColor accent = palette().color(QPalette::Highlight);
    const std::optional<int> active = m_model->active();
    for (int i = 0; i < m_chipPills.size(); ++i) {
        HUDPill* pill = m_chipPills[i];
        if (i >= layout.chips.size() || layout.chips[i].isEmpty()) {
            pill->hide();
            continue;
        }
        const OverlayPrices::ChipTexts texts = layout.texts[i];
        const int number = i + SelectionOverlay::firstAreaNumber;
        const bool isActive = active == i;
        pill->show(layout.chips[i].toAlignedRect(), OverlayChips::radius,
                   [number, texts, isActive, accent](QPainter& painter, const QRectF& bounds) {
                       OverlayChips::drawChip(painter, bounds, number, texts, isActive, accent);
                   });
    }
    if (!layout.badge) {
        m_badgePill->hide();
    } else {
        const QString text = layout.badgeText;
        m_badgePill->show(layout.badge->toAlignedRect(), OverlayChips::radius,
                          [text](QPainter& painter, const QRectF& bounds) {
                              OverlayChips::drawBadge(painter, bounds, text);
                          });
    }
}

void SelectionView::layoutPills()
{
    const std::optional<int> active = m_model->active();
    const QList<SelectedRegion>& regions = m_model->regions();
    const std::optional<QRectF> card =
        !m_noteCard->isHidden() ? std::optional(QRectF(m_noteCard->geometry())) : std::nullopt;
    const std::optional<QRectF> activeArea =
        active && *active >= 0 && *active < regions.size() ? std::optional(regions[*active].rect) : std::nullopt;
    m_model->setToolStripRect(
        OverlayDrawing::toolStripRect(m_model->isMultiRegion(), card, islandMode(), activeArea, m_model->bounds()));
    layoutChips();
    const std::optional<QRectF> strip = m_model->toolStripRect();
    if (!strip) {
        m_toolPill->hide();
        return;
    }
    const MarkTool tool = m_model->tool();
    const bool sticky = m_model->toolIsSticky();
    m_toolPill->show(strip->toAlignedRect(), 15, [tool, sticky](QPainter& painter, const QRectF& bounds) {
        OverlayDrawing::drawToolStrip(painter, bounds, tool, sticky);
    });
}

const QImage& SelectionView::pictureFor(qreal devicePixelRatio)
{
    const QSize pixels(qRound(width() * devicePixelRatio), qRound(height() * devicePixelRatio));
    if (m_picture.isNull() || m_picture.size() != pixels) {
        // Once per overlay (and per pixel ratio): a 1:1 picture in the
        // backing store's own format blits without conversion or scaling.
        QImage picture = m_frozen.size() == pixels
            ? m_frozen
            : m_frozen.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
            picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(devicePixelRatio);
        m_picture = picture;
    }
    return m_picture;
}

void SelectionView::paintEvent(QPaintEvent* event)
{
    const bool first = m_fade > 0 && !std::exchange(m_shown, true);
    // Told once the painter has ended, whichever way the frame ends.
    const auto told = qScopeGuard([this, first] {
        if (first && onFirstFrame)
            onFirstFrame();
    });
    QPainter painter(this);
    if (m_frozen.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        const QImage& picture = pictureFor(devicePixelRatioF());
        const qreal ratio = picture.devicePixelRatio();
        for (const QRect& r : event->region()) {
            const QRectF source(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
            painter.drawImage(QRectF(r), picture, source);
        }
    }
    // The first frame of the fade is the picture alone.
    if (m_fade <= 0)
        return;
    OverlayDrawing::Look look;
    look.accent = palette().color(QPalette::Highlight);
    look.opacity = m_fade;
    OverlayDrawing::paint(painter, *m_model, look);
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        apply(m_model->press(event->position(), event->modifiers(), 1));
        updateLoupe();
    } else if (event->button() == Qt::RightButton) {
        apply(m_model->rightPress());
    }
}

void SelectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        apply(m_model->press(event->position(), event->modifiers(), 2));
        updateLoupe();
    } else if (event->button() == Qt::RightButton) {
        apply(m_model->rightPress());
    }
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton) && m_model->isPressed())
        apply(m_model->drag(event->position(), event->modifiers()));
    else
        apply(m_model->pointerMoved(event->position(), event->modifiers()));
    updateNotchHover();
    updateHintZone();
    updateLoupe();
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_model->isPressed()) {
        apply(m_model->release(event->position(), event->modifiers()));
        updateLoupe();
    }
}

void SelectionView::leaveEvent(QEvent*)
{
    apply(m_model->pointerLeft());
    updateNotchHover();
    updateLoupe();
}

void SelectionView::attachLoupe()
{
    if (m_loupe || m_frozen.isNull())
        return;
    m_loupe = new LoupeView(m_frozen, pixelScale(), this);
    m_loupe->hide();
}

void SelectionView::updateLoupe()
{
    if (!m_loupe)
        return;
    Loupe::Situation situation;
    situation.pointer = m_model->lastPointer();
    situation.markHeld = m_model->holdsMark();
    situation.chipHeld = m_model->holdsChip();
    if (const std::optional<OverlayEdit> edit = m_model->pressedEdit())
        situation.editHeld = edit->grip.kind;
    if (!m_noteCard->isHidden())
        situation.controls.append(QRectF(m_noteCard->geometry()));
    if (!m_toolPill->isHidden())
        situation.controls.append(QRectF(m_toolPill->geometry()));
    if (!m_hintPill->isHidden())
        situation.controls.append(QRectF(m_hintPill->geometry()));
    situation.islandOpen = m_notchOpen;
    if (Loupe::hidden(situation)) {
        m_loupe->hide();
        return;
    }
    // Never over the controls the user reads: it flips to the pointer's
    // other side instead.
    m_loupe->showAt(*situation.pointer, m_model->bounds(), situation.controls);
}

void SelectionView::wheelEvent(QWheelEvent* event)
{
    // A trackpad gives pixels, a wheel notches of 120; some devices say that
    // their direction is the other way round.
    const bool precise = !event->pixelDelta().isNull();
    double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (event->inverted())
        delta = -delta;
    const OverlayEffects effects = m_model->scroll(delta, precise);
    apply(effects);
    if (!effects.used)
        event->ignore();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) {
        apply(m_model->modifiersChanged(event->modifiers()));
        event->ignore();
        return;
    }
    const OverlayEffects effects = m_model->key(event->key(), event->modifiers(), std::chrono::steady_clock::now());
    apply(effects);
    if (!effects.used)
        event->ignore();
}

void SelectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key()))
        apply(m_model->modifiersChanged(event->modifiers()));
    event->ignore();
}

bool SelectionView::focusNextPrevChild(bool)
{
    return false;
}

} // namespace tolvan
