#include "platform/Platform.h"

#include "platform/AtspiAccessibilityTree.h"
#include "platform/X11ActiveWindowWatch.h"
#include "platform/DesktopApps.h"
#include "platform/NullPlatform.h"
#include "platform/PageGrabber.h"
#include "platform/PointerControl.h"
#include "platform/QtAudioInput.h"
#include "platform/CanberraSoundPlayer.h"
#include "platform/ScriptableBrowser.h"
#include "platform/SystemFacts.h"
#include "platform/TesseractTextReader.h"
#include "platform/Trash.h"
#include "platform/WindowFocus.h"
#include "platform/X11Platform.h"
#include "platform/X11WindowStates.h"
#include "platform/X11WindowFocus.h"

#include <xcb/xcb.h>

namespace tolvan {
namespace {

constexpr const char* settingName = "TOLVAN_PLATFORM";
constexpr const char* keyringSettingName = "TOLVAN_KEYRING";

std::optional<QByteArray> environment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// A value from the environment as it may stand in one log line.
QString printable(const QByteArray& value)
{
    constexpr qsizetype limit = 40;
    const QString whole = QString::fromUtf8(value.left(limit * 4 + 4));
    QString text = whole.left(limit);
    for (QChar& c : text)
        if (!c.isPrint())
            c = u'?';
    return whole.size() > limit ? text + QStringLiteral("…") : text;
}

} // namespace

struct Platform::Connection {
    xcb_connection_t* c = nullptr;
    ~Connection() { xcb_disconnect(c); }
};

std::unique_ptr<Platform::Connection> Platform::connect(const QByteArray& display)
{
    auto connection = std::make_unique<Connection>();
    connection->c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection->c) != 0)
        return nullptr;
    return connection;
}

std::optional<QByteArray> Platform::setting()
{
    return environment(settingName);
}

QString Platform::toString(Family family)
{
    switch (family) {
    case Family::x11: return QStringLiteral("x11");
    case Family::null: break;
    }
    return QStringLiteral("null");
}

std::optional<Platform::Family> Platform::fromString(QStringView text)
{
    if (text == u"x11")
        return Family::x11;
    if (text == u"null")
        return Family::null;
    return std::nullopt;
}

Platform::Choice Platform::choose(const std::optional<QByteArray>& setting, bool displayAnswers,
                                  const std::optional<QByteArray>& keyringSetting)
{
    Choice choice = chooseFamily(setting, displayAnswers);
    if (keyringSetting && !keyringSetting->isEmpty()) {
        if (*keyringSetting == "file") {
            choice.fileKeyring = true;
            choice.reason += QStringLiteral(", ") + QString::fromLatin1(keyringSettingName) + QStringLiteral("=file");
        } else {
            const QString error = QString::fromLatin1(keyringSettingName) + QStringLiteral("=\"")
                                  + printable(*keyringSetting)
                                  + QStringLiteral("\" is not a keyring (file); the desktop's keyring is used");
            choice.error = choice.error.isEmpty() ? error : choice.error + QStringLiteral("; ") + error;
        }
    }
    return choice;
}

Platform::Choice Platform::chooseFamily(const std::optional<QByteArray>& setting, bool displayAnswers)
{
    Choice choice;
    choice.displayAnswers = displayAnswers;
    if (setting && !setting->isEmpty()) {
        if (const std::optional<Family> named = fromString(QString::fromUtf8(*setting))) {
            choice.family = *named;
            choice.reason = QString::fromLatin1(settingName) + u'=' + toString(*named);
            return choice;
        }
        choice.error = QString::fromLatin1(settingName) + QStringLiteral("=\"") + printable(*setting)
                       + QStringLiteral("\" is not a platform (x11 or null); chosen as if it were unset");
    }
    choice.family = displayAnswers ? Family::x11 : Family::null;
    choice.reason = displayAnswers ? QStringLiteral("an X display answers") : QStringLiteral("no X display answers");
    return choice;
}

bool Platform::displayAnswers(const QByteArray& display)
{
    return connect(display) != nullptr;
}

Platform::Choice Platform::chooseFromEnvironment()
{
    return choose(setting(), displayAnswers(), environment(keyringSettingName));
}

std::unique_ptr<Platform> Platform::load(const Choice& choice)
{
    switch (choice.family) {
    case Family::x11: return std::make_unique<X11Platform>(choice);
    case Family::null: break;
    }
    return std::make_unique<NullPlatform>(choice);
}

Platform& Platform::shared()
{
    // Made once, thread-safely, and never replaced: holders of its services
    // keep references.
    static const std::unique_ptr<Platform> loaded = [] {
        std::unique_ptr<Connection> asked = connect({});
        std::unique_ptr<Platform> platform
            = load(choose(setting(), asked != nullptr, environment(keyringSettingName)));
        platform->m_asked = std::move(asked);
        return platform;
    }();
    return *loaded;
}

Platform::Platform(Choice choice)
    : m_choice(std::move(choice))
    , m_apps(new DesktopApps())
    , m_facts(std::make_unique<SystemFacts>(QStringLiteral("/")))
    , m_trash(std::make_unique<Trash>())
    , m_textReader(std::make_unique<TesseractTextReader>())
    , m_sound(std::make_unique<CanberraSoundPlayer>())
{
}

Platform::~Platform() = default;

std::unique_ptr<AudioInput> Platform::audioInput() const
{
    return std::make_unique<QtAudioInput>();
}

std::unique_ptr<WindowFocus> Platform::windowFocus() const
{
    if (m_choice.family == Family::x11)
        return std::make_unique<X11WindowFocus>();
    return WindowFocus::refusing();
}

std::unique_ptr<PointerControl> Platform::pointerControl() const
{
    if (m_choice.family == Family::x11)
        return PointerControl::x11();
    return PointerControl::refusing();
}

std::unique_ptr<PageGrabber> Platform::pageGrabber() const
{
    if (m_choice.family == Family::x11)
        return PageGrabber::x11();
    return PageGrabber::refusing();
}

std::shared_ptr<AccessibilityTree> Platform::accessibilityTree()
{
    static const std::shared_ptr<AccessibilityTree> tree = std::make_shared<AtspiAccessibilityTree>();
    return tree;
}

std::unique_ptr<ActiveWindowWatch> Platform::activeWindowWatch() const
{
    if (m_choice.family == Family::x11)
        return X11ActiveWindowWatch::open();
    return nullptr;
}

std::unique_ptr<WindowStates> Platform::windowStates() const
{
    if (m_choice.family == Family::x11)
        return std::make_unique<X11WindowStates>();
    return WindowStates::refusing();
}

std::optional<ScriptableBrowser> Platform::scriptableBrowser(const std::optional<QString>& bundleID,
                                                             std::optional<qint32> pid) const
{
    return ScriptableBrowser::make(bundleID, pid, *m_apps);
}

} // namespace tolvan
