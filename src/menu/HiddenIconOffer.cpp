#include "menu/HiddenIconOffer.h"

#include "core/Log.h"
#include "core/Preferences.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tolvan {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("tolvan::HiddenIconOffer", source);
}

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::app, message);
}

} // namespace

HiddenIconOffer::HiddenIconOffer(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

HiddenIconOffer::~HiddenIconOffer()
{
    delete m_alert.data();
}

QMessageBox* HiddenIconOffer::alert() const
{
    return m_alert.data();
}

void HiddenIconOffer::watch()
{
    QTimer::singleShot(m_timing.launchMs, this, [this] { begin(); });
    if (m_watching)
        return;
    m_watching = true;
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screenChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { screenChanged(); });
}

void HiddenIconOffer::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { screenChanged(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { screenChanged(); });
}

void HiddenIconOffer::screenChanged()
{
    QTimer::singleShot(m_timing.screenMs, this, [this] { begin(); });
}

bool HiddenIconOffer::stopped() const
{
    return IconPlacement::wantsTaskbar(m_preferences.iconPlaceRaw()) || m_preferences.iconHiddenAsked();
}

bool HiddenIconOffer::isHidden() const
{
    return IconPlacement::hidden(m_preferences.iconPlaceRaw(), icon ? icon() : IconPlacement::Icon{},
                                 screens ? screens() : QList<IconPlacement::Screen>{});
}

void HiddenIconOffer::begin()
{
    if (stopped() || asking())
        return;
    waitWhileBusy(m_timing.busyPolls);
}

void HiddenIconOffer::waitWhileBusy(int pollsLeft)
{
    if (!(busy && busy())) {
        if (isHidden())
            QTimer::singleShot(m_timing.recheckMs, this, [this] { confirm(); });
        return;
    }
    // Still busy after the last poll: this offer ends; a later screen
    // change starts another.
    if (pollsLeft <= 0)
        return;
    QTimer::singleShot(m_timing.busyMs, this, [this, pollsLeft] { waitWhileBusy(pollsLeft - 1); });
}

void HiddenIconOffer::confirm()
{
    if (!isHidden() || stopped())
        return;
    const IconPlacement::Icon now = icon ? icon() : IconPlacement::Icon{};
    logInfo(QStringLiteral("tray icon hidden: ")
            + IconPlacement::report(m_preferences.iconPlaceRaw(), now, screens ? screens() : QList<IconPlacement::Screen>{}));
    // Two offers can both pass their first step before either shows its
    // alert (the launch's and a screen change's): the later one looks again.
    if (asking() || stopped())
        return;
    ask();
}

void HiddenIconOffer::ask()
{
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Tolvan"));
    box->setText(text(QT_TRANSLATE_NOOP("tolvan::HiddenIconOffer", "The Tolvan icon did not fit in the tray")));
    box->setInformativeText(text(QT_TRANSLATE_NOOP(
        "tolvan::HiddenIconOffer",
        "The tray holds too many icons, and the desktop hides the ones that do not fit. Show Tolvan in the "
        "taskbar? You can change this in Settings → General.")));
    QPushButton* show =
        box->addButton(text(QT_TRANSLATE_NOOP("tolvan::HiddenIconOffer", "Show in the taskbar")), QMessageBox::ActionRole);
    QPushButton* leave =
        box->addButton(text(QT_TRANSLATE_NOOP("tolvan::HiddenIconOffer", "Leave it")), QMessageBox::ActionRole);
    box->setDefaultButton(show);
    // Escape and closing the window end the alert without an answer; the
    // message box ignores both unless some button stands for them.
    QPushButton* dismiss = box->addButton(QMessageBox::Cancel);
    dismiss->hide();
    box->setEscapeButton(dismiss);
    m_alert = box;
    connect(box, &QMessageBox::finished, this, [this, box, show, leave] {
        m_alert.clear();
        QAbstractButton* clicked = box->clickedButton();
        if (clicked == show) {
            m_preferences.setIconHiddenAsked(true);
            m_preferences.setIconPlaceRaw(QStringLiteral("both"));
            if (apply)
                apply();
            logInfo(QStringLiteral("tray icon hidden: the taskbar icon is on"));
        } else if (clicked == leave) {
            m_preferences.setIconHiddenAsked(true);
            logInfo(QStringLiteral("tray icon hidden: left as it is"));
        }
        // Closed any other way: nothing is stored and a later offer may come.
    });
    box->open();
    box->raise();
    box->activateWindow();
}

} // namespace tolvan
