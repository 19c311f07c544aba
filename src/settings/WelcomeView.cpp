#include "settings/WelcomeView.h"

#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "island/GlassButton.h"
#include "island/NotchHUD.h"
#include "settings/WelcomeFirstShot.h"
#include "settings/WelcomePages.h"
#include "speech/DictationController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvan {

namespace {

constexpr int dotHeight = 7;
constexpr int dotWidth = 7;
constexpr int currentDotWidth = 22;
constexpr int dotGap = 7;

// The row of step dots: the current one a wide accent capsule, earlier ones
// stronger than later ones so the way already gone reads at a glance.
class StepDots : public QWidget {
public:
    explicit StepDots(QWidget* parent) : QWidget(parent) { setFixedHeight(dotHeight); }

    void setSteps(qsizetype count, qsizetype current)
    {
        m_count = count;
        m_current = current;
        const int width = m_count == 0 ? 0 : int(m_count - 1) * (dotWidth + dotGap) + currentDotWidth;
        setFixedWidth(width);
        update();
    }

    QList<QRect> rects() const
    {
        QList<QRect> rects;
        int x = 0;
        for (qsizetype i = 0; i < m_count; ++i) {
            const int width = i == m_current ? currentDotWidth : dotWidth;
            rects.append(QRect(x, 0, width, dotHeight));
            x += width + dotGap;
        }
        return rects;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QList<QRect> all = rects();
        for (qsizetype i = 0; i < all.size(); ++i) {
            QColor fill = palette().color(QPalette::Highlight);
            if (i != m_current) {
                fill = palette().color(QPalette::WindowText);
                fill.setAlphaF(i < m_current ? 0.35f : 0.14f);
            }
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(all.at(i)), dotHeight / 2.0, dotHeight / 2.0);
        }
    }

private:
    qsizetype m_count = 0;
    qsizetype m_current = 0;
};

} // namespace

WelcomeView::WelcomeView(Sources sources, std::optional<OnboardingStep> start, QWidget* parent)
    : QWidget(parent),
      m_prefs(sources.preferences),
      m_permissions(sources.permissions),
      m_dictation(sources.dictation),
      m_hud(sources.hud),
      m_currentRecipient(std::move(sources.currentRecipient)),
      m_actions(std::move(sources.actions)),
      m_step(start.value_or(storedOnboardingStep(m_prefs->onboardingStep())))
{
    setFixedSize(contentWidth, contentHeight);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 34, 30, 22);
    column->setSpacing(0);

    auto* dotsRow = new QHBoxLayout;
    dotsRow->setSpacing(dotGap);
    m_dots = new StepDots(this);
    dotsRow->addWidget(m_dots, 0, Qt::AlignVCenter);
    dotsRow->addStretch(1);
    m_counter = new QLabel(this);
    QFont small = m_counter->font();
    small.setPixelSize(12);
    m_counter->setFont(small);
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    dotsRow->addWidget(m_counter, 0, Qt::AlignVCenter);
    column->addLayout(dotsRow);
    column->addSpacing(22);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    column->addSpacing(16);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    m_back = new QPushButton(QCoreApplication::translate("WelcomeView", "Back"), this);
    m_back->setAutoDefault(false);
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_next = new QPushButton(this);
    m_next->setDefault(true);
    bar->addWidget(m_next);
    column->addLayout(bar);

    glassButton(this, false);
    glassButton(m_next, true);

    connect(m_back, &QPushButton::clicked, this, [this] { go(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_step == OnboardingStep::firstShot)
            done();
        else
            go(+1);
    });
    // The list follows the mode and the agent; the pages follow every
    // setting they show.
    connect(m_prefs, &Preferences::changed, this, [this](Preferences::Setting setting) {
        // The step is this view's own; the name is typed on the name page,
        // which must not be rebuilt under the user's fingers.
        if (setting == Preferences::Setting::onboardingStep || setting == Preferences::Setting::reviewerName)
            return;
        refresh();
        rebuildLater();
    });
    // The permission and speech-model pages follow what their owners
    // publish; a rebuild of another page costs little.
    if (m_permissions) {
        for (auto signal : {&PermissionWatcher::accessibilityChanged, &PermissionWatcher::screenRecordingChanged,
                            &PermissionWatcher::microphoneChanged})
            connect(m_permissions, signal, this, [this] {
                if (m_step == OnboardingStep::permissions || m_step == OnboardingStep::firstShot)
                    rebuildLater();
            });
    }
    if (m_dictation) {
        for (auto signal : {&DictationController::modelStateChanged, &DictationController::preparingChanged})
            connect(m_dictation, signal, this, [this] {
                if (m_step == OnboardingStep::voice)
                    rebuildLater();
            });
    }
    refresh();
    rebuildPage();
}

WelcomeView::~WelcomeView() = default;

QList<OnboardingStep> WelcomeView::steps() const
{
    return onboardingSteps(m_prefs->modeRaw(), m_prefs->agentRaw());
}

qsizetype WelcomeView::currentIndex() const
{
    return onboardingIndex(steps(), m_step);
}

void WelcomeView::go(int delta)
{
    setStep(onboardingMove(steps(), m_step, delta));
}

void WelcomeView::setStep(OnboardingStep step)
{
    if (step == m_step)
        return;
    m_step = step;
    m_prefs->setOnboardingStep(toString(step));
    refresh();
    rebuildPage();
    if (isVisible())
        greetIfReady();
}

void WelcomeView::done()
{
    m_prefs->setModeChosen(true);
    m_prefs->setOnboardingStep(QString());
    if (m_actions.onDone)
        m_actions.onDone();
}

void WelcomeView::lastShotChanged(const std::optional<QUrl>& url)
{
    if (!url || m_step != OnboardingStep::firstShot || m_tookShot)
        return;
    m_tookShot = true;
    rebuildLater();
}

std::optional<QRectF> WelcomeView::mainNotch() const
{
    if (!m_hud)
        return std::nullopt;
    const IslandScreens& screens = m_hud->screens();
    if (!screens.list)
        return std::nullopt;
    const QList<ScreenFacts> list = screens.list();
    const qsizetype main = screens.primary ? screens.primary() : 0;
    if (main < 0 || main >= list.size())
        return std::nullopt;
    return Notch::rect(list.at(main), m_prefs->notchHUD(), m_prefs->notchPill());
}

void WelcomeView::greetFromNotch()
{
    const std::optional<QRectF> notch = mainNotch();
    if (!notch)
        return;
    NotchHUD::Message hello;
    hello.title = welcome::greetingTitle(*notch, m_prefs->notchRest());
    // Shown or not: the pointer's screen may have no island.
    m_hud->show(hello, 3);
}

void WelcomeView::greetIfReady()
{
    if (m_step == OnboardingStep::firstShot && m_permissions && m_permissions->allGranted())
        greetFromNotch();
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the window manager is not the page being
    // shown anew.
    if (!event->spontaneous())
        greetIfReady();
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        m_next->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<QRect> WelcomeView::dotRects() const
{
    QList<QRect> rects = static_cast<StepDots*>(m_dots)->rects();
    for (QRect& rect : rects)
        rect.translate(m_dots->mapTo(this, QPoint(0, 0)));
    return rects;
}

void WelcomeView::refresh()
{
    const QList<OnboardingStep> list = steps();
    const qsizetype index = onboardingIndex(list, m_step);
    static_cast<StepDots*>(m_dots)->setSteps(list.size(), index);
    m_counter->setText(QCoreApplication::translate("WelcomeView", "Step %1 of %2").arg(index + 1).arg(list.size()));
    // Back only where the step is in the list and not its first.
    m_back->setVisible(list.indexOf(m_step) >= 1);
    m_next->setText(m_step == OnboardingStep::firstShot ? QCoreApplication::translate("WelcomeView", "Done")
                                                        : QCoreApplication::translate("WelcomeView", "Next"));
}

void WelcomeView::rebuildPage()
{
    QWidget* page = makePage(m_step);
    if (!page)
        page = new QWidget;
    page->setAutoFillBackground(false);
    m_scroll->setWidget(page); // deletes the page shown before
}

QWidget* WelcomeView::page() const
{
    return m_scroll->widget();
}

std::optional<std::pair<QString, QString>> WelcomeView::currentRecipient() const
{
    return m_currentRecipient ? m_currentRecipient() : std::nullopt;
}

void WelcomeView::recipientsChanged()
{
    // The invite page shows them; the last page names the maker.
    if (m_step == OnboardingStep::invite || m_step == OnboardingStep::firstShot)
        rebuildLater();
}

void WelcomeView::rebuildLater()
{
    // Not at once: the button that asked is part of the page replaced.
    // Several requests in a row make one rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuildPage();
    });
}

QWidget* WelcomeView::makePage(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::role: return welcome::rolePage(*this);
    case OnboardingStep::agent: return welcome::agentPage(*this);
    case OnboardingStep::project: return welcome::projectPage(*this);
    case OnboardingStep::permissions: return welcome::permissionsPage(*this);
    case OnboardingStep::voice: return welcome::voicePage(*this);
    case OnboardingStep::name: return welcome::namePage(*this);
    case OnboardingStep::invite: return welcome::invitePage(*this);
    case OnboardingStep::firstShot: return welcome::firstShotPage(*this);
    }
    return nullptr;
}

} // namespace tolvan
