/*
 * Gives the menu tests a gtest fixture built from real preferences, session, recipient, count and
 * update services over a temporary folder of its own. A hand-moved clock, a fake permission probe
 * and a loopback server answering the update feed sit beside them. RecordingActions turns each
 * menu action into a string and notes whether the panel was visible at that moment, so a test can
 * check both what was asked and whether the menu had closed first. makePanel must run before
 * content() or openPanel, since both dereference panel; the other helpers add shots, offer updates
 * and send clicks.
 */
#pragma once

#include "capture/ScreenshotService.h"
#include "core/InboxCounts.h"
#include "core/Notify.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Updates.h"
#include "exchange/RecipientStore.h"
#include "menu/MenuActions.h"
#include "menu/MenuBarContent.h"
#include "menu/MenuPanel.h"
#include "session/SessionStore.h"
#include "exchange/Invite.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include "core/FakePermissionProbe.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace tolvan::test {

// The menu's actions as calls written down, each with whether the menu's
// window was still open when it came.
class RecordingActions final : public MenuActions {
public:
    // Each entry is the action's name, followed by its argument where it takes one; an empty
    // optional argument is written as "-".
    QStringList calls;
    // Runs parallel to calls: entry i tells whether the panel was visible when calls[i] was
    // recorded.
    QList<bool> openAtCall;
    // Set by makePanel; until then every recorded call notes false.
    std::function<bool()> panelOpen;

    void record(const QString& call)
    {
        calls.append(call);
        // The && guard keeps an unset function from being called.
        openAtCall.append(panelOpen && panelOpen());
    }
    void setMode(AppMode mode) override { record("setMode " + toString(mode)); }
    void showSettings() override { record("showSettings"); }
    // For example, showWelcome(std::nullopt) records "showWelcome -".
    void showWelcome(const std::optional<QString>& step) override { record("showWelcome " + step.value_or("-")); }
    void showDeveloperFeedback() override { record("showDeveloperFeedback"); }
    void checkForUpdates() override { record("checkForUpdates"); }
    void showInbox() override { record("showInbox"); }
    void showMyEdits() override { record("showMyEdits"); }
    void addEarlierShots() override { record("addEarlierShots"); }
    void relaunch() override { record("relaunch"); }
    void quit() override { record("quit"); }
    void capture() override { record("capture"); }
    void capturePage() override { record("capturePage"); }
    void startPageReview() override { record("startPageReview"); }
    void note() override { record("note"); }
    void pinArea() override { record("pinArea"); }
    void unpinArea() override { record("unpinArea"); }
    void switchProject(const std::optional<QString>& folder) override
    {
        record("switchProject " + folder.value_or("-"));
    }
    void chooseProject() override { record("chooseProject"); }
    void moveLastSession(const QString& folder) override { record("moveLastSession " + folder); }
    void clearDraft() override { record("clearDraft"); }
    void moveLastSessionToChosenFolder() override { record("moveLastSessionToChosenFolder"); }
    void addInvite() override { record("addInvite"); }
    void showSendWindow() override { record("showSendWindow"); }
};

// Encodes a 64×36 image of one flat colour as WebP bytes, in the form the session store takes as a
// shot; if saving fails the bytes stay empty.
inline QByteArray webp(QColor colour)
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP");
    return bytes;
}

// The RFC 8032 test 1 public key, base64url.
inline const QString rfcKey = QStringLiteral("11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo");

// Pads the seed to fixed lengths: the inbox to 22 characters with 'A' and the token to 43 with
// 'B'. The seal key is 43 'C's. For example, seed "M" gives an inbox of "M" followed by 21 'A's. A
// seed longer than the width is kept whole.
inline Invite invite(const QString& name, const QString& label, const QString& inboxSeed, const QString& signKey = rfcKey)
{
    Invite i;
    i.name = name;
    i.label = label;
    i.inbox = inboxSeed.leftJustified(22, u'A');
    i.token = inboxSeed.leftJustified(43, u'B');
    i.sealKey = QString(43, u'C');
    i.signKey = signKey;
    return i;
}

// A left click in the middle of a widget, as the window system sends it.
inline void click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    // On a null widget the assertion returns from click, so no event is sent.
    ASSERT_NE(widget, nullptr);
    // (-1, -1) means "the centre", so that exact point can never be clicked on purpose.
    const QPointF local = at == QPoint(-1, -1) ? QPointF(widget->rect().center()) : QPointF(at);
    const QPointF global = widget->mapToGlobal(local);
    // The press holds LeftButton in its buttons; the release below holds NoButton, because the
    // button is already up once it is released.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The real services over a private folder, a feed on a loopback server and
// a hand-moved clock; the permissions from a probe the test sets.
class MenuFixture : public ::testing::Test {
protected:
    // The probe grants both permissions before the watcher takes it. After the move only the raw
    // probe pointer is left for tests to flip, and it stays valid as long as permissions lives.
    // The service was built without permissions and is given them here.
    MenuFixture()
    {
        probe->keys = true;
        probe->screen = true;
        permissions = std::make_unique<PermissionWatcher>(std::move(ownedProbe), prefs, clock);
        service.setPermissions(permissions.get());
        service.setPreflight([] { return false; });
    }

    // Whether the build can write to the developer.
    bool developerFeedback = true;

    // All pointers refer to fixture members. preparing is read through a lambda, so a change made
    // after the panel is built shows on the next read. developerFeedback is copied when this runs,
    // so set it before makePanel.
    MenuSources sources()
    {
        MenuSources s;
        s.preferences = &prefs;
        s.sessions = &service.sessions();
        s.permissions = permissions.get();
        s.recipients = &recipients;
        s.counts = &counts;
        s.updates = &updates;
        s.service = &service;
        s.preparing = [this] { return preparing; };
        s.developerFeedback = developerFeedback;
        return s;
    }

    // A panel over fresh content, its window known (a turn has passed).
    MenuPanel& makePanel(bool settle = true)
    {
        // Each call builds fresh content and replaces any earlier panel.
        auto* content = new MenuBarContent(sources(), actions);
        panel = std::make_unique<MenuPanel>(content);
        // The null check makes calls after the panel is gone record false.
        actions.panelOpen = [this] { return panel && panel->isVisible(); };
        // With settle false, the first event-loop turn has not yet run when the panel is returned.
        if (settle)
            QCoreApplication::processEvents();
        return *panel;
    }
    MenuBarContent& content() { return *panel->content(); }

    // A shot of the session for the next shot, with a note or as an overview.
    SessionStore::Saved shot(std::optional<QString> note = std::nullopt, bool overview = false)
    {
        SessionStore& sessions = service.sessions();
        // EXPECT rather than ASSERT, so the shot is still attempted.
        EXPECT_TRUE(sessions.nextIndex());
        SessionEntry entry;
        entry.note = note;
        entry.tokens = 100;
        if (overview)
            entry.kind = QStringLiteral("overview");
        // The red channel is 40 times the number of entries already in the current session, so
        // successive shots differ: the first is 0, the second 40.
        auto saved = sessions.addImage(webp(QColor(40 * int(sessions.current() ? sessions.current()->entries.size() : 0), 90, 200)),
                                       "webp", entry);
        EXPECT_TRUE(saved);
        return *saved;
    }

    // Runs the event loop for one turn, so a scheduled rebuild happens.
    static void turn() { QCoreApplication::processEvents(); }

    void openPanel()
    {
        // A small rect at the top of the screen, where a menu-bar icon sits. The turn lets the
        // scheduled rebuild run.
        panel->open(QRect(400, 0, 20, 20));
        turn();
    }

    // A feed that offers `version`, and a look at it.
    void offerUpdate(const QByteArray& version)
    {
        // The feed has one item whose title, version and short version all carry the given version
        // string.
        server.answer(200, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<rss version=\"2.0\" xmlns:release=\"urn:tolvan:release\">"
                           "<channel><title>Tolvan</title><item><title>Tolvan "
                               + version + "</title><release:version>" + version
                               + "</release:version><release:shortVersionString>" + version
                               + "</release:shortVersionString></item></channel></rss>\n");
        updates.look(QStringLiteral("test"));
        // On timeout the assertion returns from offerUpdate, and the test fails.
        ASSERT_TRUE(waitUntil([&] { return updates.canCheck(); }));
    }

    // Declared first, so it exists before the members built from its paths below and is destroyed
    // after them.
    QTemporaryDir dir;
    // Drafts live in the application-support folder: one of its own per test.
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.filePath("data").toUtf8()};
    Preferences prefs{dir.filePath("Tolvan.conf")};
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // probe is taken from this pointer before the constructor moves it away.
    std::unique_ptr<FakePermissionProbe> ownedProbe = std::make_unique<FakePermissionProbe>();
    FakePermissionProbe* probe = ownedProbe.get();
    std::unique_ptr<PermissionWatcher> permissions;
    ScreenshotService service{nullptr, &prefs, &clock};
    RecipientStore recipients{dir.filePath("Recipients.json"), clock};
    InboxCounts counts;
    Notify notify{QDBusConnection(QString())};
    LoopbackServer server;
    // "1.4.2" is passed as the current version; the tests offer 2.0 above it.
    Updates updates{server.url("/appcast.xml"), "1.4.2", prefs, notify, clock};
    // Read through the lambda in sources(), so tests may flip it at any time.
    bool preparing = false;
    RecordingActions actions;
    std::unique_ptr<MenuPanel> panel;
};

} // namespace tolvan::test
