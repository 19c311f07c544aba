#include "core/Updates.h"

#include "core/BuildInfo.h"
#include "core/Log.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"

#include <QCoreApplication>
#include <QSettings>

using namespace std::chrono_literals;

namespace tolvan {
namespace {

const QString toldKey = QStringLiteral("updateToldVersion");
const QString automaticKey = QStringLiteral("automaticUpdateChecks");

constexpr auto launchDelay = 60s;
constexpr auto lookInterval = std::chrono::hours(6);
constexpr qint64 menuLookAfterSeconds = 1800;
// The user's check waits this long for a running look to end.
constexpr auto userCheckWait = 10s;

void info(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::app, message);
}

} // namespace

QString Updates::Answer::message() const
{
    switch (outcome) {
    case Outcome::newer: return tr("Tolvan %1 is out.").arg(version);
    case Outcome::upToDate: return tr("Tolvan is up to date.");
    case Outcome::failed: return tr("The update feed could not be read (code %1).").arg(code);
    }
    return {};
}

Updates& Updates::shared()
{
    static Updates* updates = new Updates(BuildInfo::updateFeedUrl(), BuildInfo::version(), Preferences::shared(),
                                          Notify::shared(), Clock::system(), QCoreApplication::instance());
    return *updates;
}

Updates::Updates(QUrl feed, QString currentVersion, Preferences& preferences, Notify& notify, Clock& clock,
                 QObject* parent)
    : QObject(parent)
    , m_currentVersion(std::move(currentVersion))
    , m_preferences(preferences)
    , m_notify(notify)
    , m_clock(clock)
{
    if (!feed.isEmpty()) {
        m_feed = std::make_unique<UpdateFeed>(std::move(feed));
        connect(m_feed.get(), &UpdateFeed::readingChanged, this, &Updates::canCheckChanged);
    }
}

Updates::~Updates() = default;

bool Updates::canCheck() const
{
    return m_feed && !m_feed->isReading();
}

bool Updates::automaticChecks() const
{
    // Kept beside the settings, in the same file, under a key of its own.
    const QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    const QVariant value = settings.value(automaticKey);
    return value.toString() != u"false";
}

void Updates::setAutomaticChecks(bool on)
{
    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    settings.setValue(automaticKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    emit automaticChecksChanged();
}

void Updates::start()
{
    if (!m_feed)
        return;
    m_launchLook = m_clock.schedule(launchDelay, false, [this] { look(QStringLiteral("launch")); });
    m_timer = m_clock.schedule(lookInterval, true, [this] { look(QStringLiteral("every 6 hours")); });
    emit canCheckChanged();
}

void Updates::look(const QString& reason)
{
    if (!m_feed || !automaticChecks() || m_feed->isReading())
        return;
    m_lastLook = m_clock.now();
    m_looking = true;
    info(QStringLiteral("updates: looking at the feed (") + reason + ')');
    read(Kind::informationOnly);
}

void Updates::menuOpened()
{
    if (m_lastLook && m_lastLook->secsTo(m_clock.now()) > menuLookAfterSeconds)
        look(QStringLiteral("menu opened"));
}

void Updates::check()
{
    if (!m_feed) {
        info(QStringLiteral("updates: check skipped (debug build)"));
        return;
    }
    if (!m_feed->isReading()) {
        runUserCheck();
        return;
    }
    // A silent look is running: its end starts the check, or, when it takes
    // longer than the wait, the check takes its place.
    m_userCheckWaiting = true;
    m_checkTimeout = m_clock.schedule(userCheckWait, false, [this] {
        if (!m_userCheckWaiting)
            return;
        m_userCheckWaiting = false;
        m_feed->cancel();
        m_looking = false;
        runUserCheck();
    });
}

void Updates::runUserCheck()
{
    read(Kind::userInitiated);
}

void Updates::read(Kind kind)
{
    m_feed->read(m_currentVersion, [this, kind](const UpdateFeed::Result& result) { readDone(kind, result); });
}

void Updates::readDone(Kind kind, const UpdateFeed::Result& result)
{
    if (!result) {
        Log::write(Log::Level::error, Log::Category::app,
                   QStringLiteral("updates: stopped, code ") + QString::number(result.error().code()));
    } else if (const auto& item = *result) {
        info(QStringLiteral("updates: found ") + item->displayVersion + QStringLiteral(" (") + item->version + ')');
        if (m_looking && kind == Kind::informationOnly)
            found(item->displayVersion);
    } else {
        info(QStringLiteral("updates: up to date"));
        if (m_looking && kind == Kind::informationOnly)
            setWaiting(std::nullopt);
    }
    if (kind == Kind::informationOnly)
        m_looking = false;

    if (kind == Kind::userInitiated) {
        Answer answer;
        if (!result) {
            answer.outcome = Answer::Outcome::failed;
            answer.code = result.error().code();
        } else if (const auto& item = *result) {
            answer.outcome = Answer::Outcome::newer;
            answer.version = item->displayVersion;
            answer.page = item->page;
        }
        // The user sees the answer now: nothing is left waiting for them.
        setWaiting(std::nullopt);
        emit answered(answer);
    }

    if (m_userCheckWaiting) {
        m_userCheckWaiting = false;
        m_checkTimeout.reset();
        runUserCheck();
    }
}

void Updates::found(const QString& version)
{
    if (m_waiting == version)
        return;
    setWaiting(version);
    info(QStringLiteral("updates: ") + version + QStringLiteral(" waiting in the menu"));

    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    if (settings.value(toldKey).toString() == version)
        return;
    settings.setValue(toldKey, version);
    settings.sync();

    const bool posted = m_notify.post(Notify::Kind::update, tr("Tolvan %1 is out").arg(version),
                                      tr("Install it from the Tolvan menu"));
    if (!posted)
        Toast::show(tr("Tolvan %1 is out — update from the Tolvan menu").arg(version), 6);
}

void Updates::setWaiting(std::optional<QString> version)
{
    if (m_waiting == version)
        return;
    m_waiting = std::move(version);
    emit waitingChanged();
}

} // namespace tolvan
