#include "platform/NullPlatform.h"

#include "platform/FileKeyring.h"
#include "platform/GlobalKeys.h"
#include "platform/Keyring.h"
#include "platform/PanelShapes.h"
#include "platform/PermissionProbe.h"
#include "platform/PointerWatch.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"

namespace tolvan {
namespace {

class NoKeys final : public GlobalKeys {
public:
    // Never connected is as good as lost: no key events, no hot keys.
    bool isLost() const override { return true; }
    bool canListen() const override { return false; }
    int listen(KeyHandler, LostHandler) override { return 0; }
    void unlisten(int) override {}
    int grab(quint32, Chord) override { return noConnection; }
    void ungrab(quint32) override {}
    void setHotKeyHandlers(std::function<void(quint32)>, std::function<void(quint32, int)>) override {}
};

class NoGrabs final : public ScreenGrabber {
public:
    explicit NoGrabs(QString why) : m_why(std::move(why)) {}
    std::expected<QImage, Error> grab(const QRect&) override
    {
        return std::unexpected(Error{Error::Kind::noConnection, m_why});
    }
    QSize desktopSize() override { return {}; }
    bool usesSharedMemory() override { return false; }

private:
    QString m_why;
};

class NoWindows final : public WindowList {
public:
    bool connected() override { return false; }
    std::optional<QList<Window>> onScreen() override { return std::nullopt; }
    std::optional<Window> active() override { return std::nullopt; }
};

class NothingGranted final : public PermissionProbe {
public:
    bool accessibility() override { return false; }
    bool screenRecording() override { return false; }
    bool microphone() override { return false; }
};

// Without a desktop no panel is mapped: nothing to shape, nothing blends.
class NoPanelShapes final : public PanelShapes {
public:
    bool setInputRegion(quint64, const QRegion&) override { return false; }
    bool compositing() override { return false; }
};

class NoKeyring final : public Keyring {
public:
    std::expected<QByteArray, Status> read(const QString&, const QString&) override
    {
        return std::unexpected(Status::unavailable);
    }
    Status add(const QString&, const QString&, const QByteArray&) override { return Status::unavailable; }
    Status remove(const QString&, const QString&) override { return Status::unavailable; }
    Place place() override { return Place::none; }
};

} // namespace

NullPlatform::NullPlatform(Choice choice)
    : Platform(std::move(choice))
    , m_shapes(std::make_unique<NoPanelShapes>())
    , m_keys(std::make_shared<NoKeys>())
    , m_windows(std::make_unique<NoWindows>())
    , m_keyring(this->choice().fileKeyring
                    ? std::unique_ptr<Keyring>(std::make_unique<FileKeyring>(FileKeyring::defaultFolder()))
                    : std::unique_ptr<Keyring>(std::make_unique<NoKeyring>()))
{
}

NullPlatform::~NullPlatform() = default;

QList<Platform::Unavailable> NullPlatform::unavailable() const
{
    const QString because = QStringLiteral(" (") + choice().reason + u')';
    return {
        {QStringLiteral("global keys"), QStringLiteral("no key events and no hot keys") + because},
        {QStringLiteral("screen grabber"), QStringLiteral("the screen cannot be read") + because},
        {QStringLiteral("window list"), QStringLiteral("no windows to find under the pointer") + because},
        {QStringLiteral("permission probe"),
         QStringLiteral("accessibility, screen recording and microphone read as not granted") + because},
        {QStringLiteral("keyring"), QStringLiteral("no secrets kept or read") + because},
    };
}

std::shared_ptr<GlobalKeys> NullPlatform::globalKeys()
{
    return m_keys;
}

std::unique_ptr<ScreenGrabber> NullPlatform::screenGrabber(bool)
{
    return std::make_unique<NoGrabs>(QStringLiteral("platform null, ") + choice().reason);
}

bool NullPlatform::syncApplicationConnection()
{
    return false;
}

void NullPlatform::whenApplicationConnectionHandled(QObject* context, std::function<void(bool)> handled)
{
    if (context && handled)
        handled(false);
}

WindowList& NullPlatform::windowList()
{
    return *m_windows;
}

std::unique_ptr<PermissionProbe> NullPlatform::permissionProbe()
{
    return std::make_unique<NothingGranted>();
}

Keyring& NullPlatform::keyring()
{
    return *m_keyring;
}

std::unique_ptr<PointerWatch> NullPlatform::pointerWatch(QString* error)
{
    if (error)
        *error = QStringLiteral("no desktop to watch the pointer on (") + choice().reason + u')';
    return nullptr;
}

PanelShapes& NullPlatform::panelShapes()
{
    return *m_shapes;
}

} // namespace tolvan
