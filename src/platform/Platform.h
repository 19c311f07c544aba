#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tolvan {

class AccessibilityTree;
class ActiveWindowWatch;
class AudioInput;
class DesktopApps;
class GlobalKeys;
class Keyring;
class PageGrabber;
class PanelShapes;
class PermissionProbe;
class PointerControl;
class PointerWatch;
class ScreenGrabber;
class SoundPlayer;
class SystemFacts;
class TextReader;
class Trash;
class WindowFocus;
class WindowList;
class WindowStates;
struct ScriptableBrowser;

// Where every platform service comes from. One family of back-ends is chosen
// once, at start-up, and hands out all of them, so a caller never knows
// which desktop it runs on and a second family (Wayland portals) can come
// without touching callers.
//
// - x11: the services of an X11 desktop, over connections of their own to
//   the display $DISPLAY names. Chosen when that display answers.
// - null: no desktop. Every service that needs one refuses, each in the way
//   its interface has for "not there" (no keys, no grabs, no window list,
//   probes that find nothing, a keyring that answers "unavailable"), so the
//   program starts and says what it cannot do instead of failing deep
//   inside. Chosen when no X display answers.
//
// TOLVAN_PLATFORM=x11|null overrides the choice. Any other value is not
// obeyed: the choice is made as if it were unset and the error is kept in
// the Choice for the program to log (the loader sits below the log).
//
// TOLVAN_KEYRING=file makes every family hand out the file store alone
// ($XDG_DATA_HOME/Tolvan/Keyring), never the session's Secret Service: one
// keyring daemon serves every process on its bus, so two copies of the
// program on one desktop (each with its own home) would otherwise share one
// identity. Any other value is not obeyed and is kept as an error the same
// way.
//
// The services that need no desktop (the desktop entries, system facts, the
// Trash, the scriptable browsers) are the same in every family.
class Platform {
public:
    enum class Family { x11, null };
    static QString toString(Family family);
    static std::optional<Family> fromString(QStringView text);

    // What the loader chose and why.
    struct Choice {
        Family family = Family::null;
        // Whether the X display answered when the choice was made.
        bool displayAnswers = false;
        // Why this family: "TOLVAN_PLATFORM=null", "an X display answers" …
        QString reason;
        // A TOLVAN_PLATFORM or TOLVAN_KEYRING value that could not be
        // obeyed; empty otherwise.
        QString error;
        // TOLVAN_KEYRING=file: the keyring is the file store alone.
        bool fileKeyring = false;
        bool operator==(const Choice&) const = default;
    };

    // A service the loaded family cannot give, and why.
    struct Unavailable {
        QString service; // "global keys", "screen grabber" …
        QString reason;
        bool operator==(const Unavailable&) const = default;
    };

    // The choice for a TOLVAN_PLATFORM value (none or empty: unset),
    // whether an X display answers and a TOLVAN_KEYRING value (none or
    // empty: unset). Pure.
    static Choice choose(const std::optional<QByteArray>& setting, bool displayAnswers,
                         const std::optional<QByteArray>& keyringSetting = std::nullopt);
    // Whether an X server accepts a connection to `display` (empty: the one
    // $DISPLAY names). Connects and disconnects at once.
    static bool displayAnswers(const QByteArray& display = {});
    // The choice for this process's environment.
    static Choice chooseFromEnvironment();

    // A family of its own, for tests that need one beside the shared one.
    static std::unique_ptr<Platform> load(const Choice& choice);

    // The family of this process, loaded from the environment on first use
    // (main() asks before anything else runs). Lives until the process ends.
    static Platform& shared();

    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Family family() const { return m_choice.family; }
    QString name() const { return toString(m_choice.family); }
    const Choice& choice() const { return m_choice; }

    // The services this family cannot give, one entry each, in a fixed
    // order; empty when it gives them all.
    virtual QList<Unavailable> unavailable() const = 0;

    // --- Services of the desktop, per family

    // The session's keyboard: one instance while anybody holds it, opened
    // again once the previous one lost its connection; null when the desktop
    // cannot be reached. Main thread.
    virtual std::shared_ptr<GlobalKeys> globalKeys() = 0;
    // A grabber of the desktop with a connection of its own; shared memory
    // where the desktop offers it and `sharedMemory` is set. Any thread.
    virtual std::unique_ptr<ScreenGrabber> screenGrabber(bool sharedMemory = true) = 0;
    // Waits until the display has handled everything the application's own
    // connection (Qt's) sent so far: windows hidden there are then really
    // off the screen. False when there is no such connection. Main thread.
    virtual bool syncApplicationConnection() = 0;
    // The same without holding the main thread: calls `handled` on the main
    // thread once the display has handled everything the application's own
    // connection sent before this call (a frame flushed to a window of the
    // program is then on the screen), with false at once when there is no
    // such connection; never once `context` is gone. Main thread.
    virtual void whenApplicationConnectionHandled(QObject* context, std::function<void(bool)> handled) = 0;
    // The desktop's windows. Main thread.
    virtual WindowList& windowList() = 0;
    // A probe of what the program may do on this desktop, with its own
    // connection. Main thread.
    virtual std::unique_ptr<PermissionProbe> permissionProbe() = 0;
    // The program's keyring. Main thread.
    virtual Keyring& keyring() = 0;
    // Input shapes and the compositor check of the program's panels. Main
    // thread.
    virtual PanelShapes& panelShapes() = 0;
    // A watch of the pointer anywhere on the desktop, with a connection and
    // a thread of its own; none with `error` set when the desktop cannot
    // give one. Main thread.
    virtual std::unique_ptr<PointerWatch> pointerWatch(QString* error = nullptr) = 0;
    // The focus of the desktop's windows, over the application's own
    // connection; the null family's refuses (no active window, no
    // activation). Main thread.
    std::unique_ptr<WindowFocus> windowFocus() const;
    // The pointer driven by synthetic events (XTest) and the grabs of a
    // page capture, each over a connection of its own; the null family's
    // refuse. Any one thread at a time.
    std::unique_ptr<PointerControl> pointerControl() const;
    std::unique_ptr<PageGrabber> pageGrabber() const;

    // --- Services that need no desktop, the same in every family

    // The installed applications ($XDG_DATA_HOME and $XDG_DATA_DIRS, followed
    // at every lookup). Any thread.
    DesktopApps& desktopApps() { return *m_apps; }
    // Facts of the running system, read under "/". Any thread.
    const SystemFacts& systemFacts() const { return *m_facts; }
    // The user's Trash. Any thread.
    const Trash& trash() const { return *m_trash; }
    // The scriptable browser an application id stands for, named after its
    // desktop entry; see ScriptableBrowser::make.
    // The system's default audio input (the microphone) through Qt
    // Multimedia; not usable when there is no input device. Any thread.
    std::unique_ptr<AudioInput> audioInput() const;
    std::optional<ScriptableBrowser> scriptableBrowser(const std::optional<QString>& bundleID,
                                                       std::optional<qint32> pid) const;
    // The text recognizer (Tesseract); its engines start at the first read.
    // Any thread.
    TextReader& textReader() { return *m_textReader; }
    // Short sounds through libcanberra (the desktop's sound server), opened
    // at the first sound. Any thread.
    SoundPlayer& soundPlayer() { return *m_sound; }
    // Window-manager states Qt has no flag for; one that refuses without a
    // desktop. Main thread.
    std::unique_ptr<WindowStates> windowStates() const;
    // Other applications' accessibility trees (AT-SPI): one for the process,
    // made at the first use, in every family (it needs only the
    // accessibility bus). Any thread.
    static std::shared_ptr<AccessibilityTree> accessibilityTree();
    // A watch of the active window with a connection of its own; none when
    // the family has no window manager to ask. Main thread.
    std::unique_ptr<ActiveWindowWatch> activeWindowWatch() const;

protected:
    explicit Platform(Choice choice);

private:
    struct Connection;
    static std::unique_ptr<Connection> connect(const QByteArray& display);
    static std::optional<QByteArray> setting();
    static Choice chooseFamily(const std::optional<QByteArray>& setting, bool displayAnswers);

    Choice m_choice;
    // The connection that found the display answering, kept by the shared
    // family: the last client leaving a bare X server makes it reset, and a
    // connection made while it resets (the next service's) is cut.
    std::unique_ptr<Connection> m_asked;
    std::unique_ptr<DesktopApps> m_apps;
    std::unique_ptr<const SystemFacts> m_facts;
    std::unique_ptr<const Trash> m_trash;
    std::unique_ptr<TextReader> m_textReader;
    std::unique_ptr<SoundPlayer> m_sound;
};

} // namespace tolvan
