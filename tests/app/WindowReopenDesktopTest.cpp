// The built program's "Edits" and "My edits" windows closed as a user
// closes them, with the close button of the window manager's title bar, then
// asked for again through each route a user has: the taskbar action and the
// tray panel's row. Every time a window comes, and it shows its content.
#include "foundation/CanonicalJson.h"
#include "inbox/SentStore.h"
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ScreenText.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>

namespace tolvan::test {
namespace {

// What the server shows of a window, as a picture.
QImage grab(ServerView& server, quint64 id)
{
    const QRect frame = server.geometry(id);
    if (frame.isEmpty())
        return {};
    auto* reply = xcb_get_image_reply(server.connection(),
                                      xcb_get_image(server.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(id), 0,
                                                    0, uint16_t(frame.width()), uint16_t(frame.height()), ~0u),
                                      nullptr);
    QImage image;
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= frame.width() * frame.height() * 4) {
        image = QImage(frame.width(), frame.height(), QImage::Format_RGB32);
        const uint8_t* data = xcb_get_image_data(reply);
        for (int y = 0; y < frame.height(); ++y)
            std::memcpy(image.scanLine(y), data + qsizetype(y) * frame.width() * 4, size_t(frame.width()) * 4);
    }
    std::free(reply);
    return image;
}

int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < 64; y += 4)
        for (int x = 0; x < image.width() && seen.size() < 64; x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

class WindowReopenDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_server.ok());
        ASSERT_TRUE(m_hands.ok());
    }

    // The copy's viewable windows of that title.
    QList<quint64> titled(RunningCopy& copy, const QString& title)
    {
        QList<quint64> found;
        for (const quint64 id : copy.windows(m_server))
            if (m_server.title(id) == title)
                found.append(id);
        return found;
    }
    // The window manager's frame around a client window: its ancestor
    // that is a child of the root.
    quint64 frameOf(quint64 id)
    {
        quint64 at = id;
        for (int depth = 0; depth < 8; ++depth) {
            auto* tree = xcb_query_tree_reply(m_server.connection(),
                                              xcb_query_tree(m_server.connection(), xcb_window_t(at)), nullptr);
            const quint64 parent = tree ? tree->parent : 0;
            std::free(tree);
            if (parent == 0 || parent == m_server.root())
                return at;
            at = parent;
        }
        return at;
    }
    // Clicks the close button of the window's title bar, at its right end
    // as the desktop's window manager draws it.
    void closeByTitleBar(quint64 id)
    {
        const QRect frame = m_server.geometry(frameOf(id));
        const QRect client = m_server.geometry(id);
        ASSERT_GT(client.top() - frame.top(), 8) << "no title bar";
        m_hands.click(QPoint(frame.right() - 10, frame.top() + (client.top() - frame.top()) / 2));
    }
    // Waits for the window of that title and destroys it from outside, as
    // some tools "close" a window; the program is not told.
    void destroyedFromOutside(RunningCopy& copy, const QString& title, const QString& picture)
    {
        ASSERT_TRUE(waitUntil([&] { return titled(copy, title).size() == 1; }, 15'000)) << picture.toStdString();
        // Seen first: drawn on the screen, and looked at for a moment.
        const quint64 id = titled(copy, title).first();
        EXPECT_TRUE(waitUntil([&] { return colours(grab(m_server, id)) >= 8; }, 5000)) << picture.toStdString();
        waitUntil([] { return false; }, 2500);
        xcb_destroy_window(m_server.connection(), xcb_window_t(id));
        xcb_flush(m_server.connection());
        ASSERT_TRUE(waitUntil([&] { return titled(copy, title).isEmpty(); }, 10'000)) << picture.toStdString();
        waitUntil([] { return false; }, 300);
    }
    // Waits for the one window of that title, looks at it, closes it through
    // the window manager and waits until it is gone.
    void cameAndCloses(RunningCopy& copy, const QString& title, const QString& picture)
    {
        ASSERT_TRUE(waitUntil([&] { return titled(copy, title).size() == 1; }, 15'000))
            << picture.toStdString() << "\n"
            << copy.log().toStdString();
        const quint64 id = titled(copy, title).first();
        // Drawn, not only mapped: the view is there.
        QImage image;
        waitUntil([&] { return colours(image = grab(m_server, id)) >= 8; }, 5000);
        image.save(QDir(WindowShot::outputFolder()).filePath(picture + ".png"));
        EXPECT_GE(colours(image), 8) << picture.toStdString();
        EXPECT_GE(image.width(), 900) << picture.toStdString();
        closeByTitleBar(id);
        ASSERT_TRUE(waitUntil([&] { return titled(copy, title).isEmpty(); }, 10'000)) << picture.toStdString();
        // The program's own idea of the window settles too.
        waitUntil([] { return false; }, 300);
    }
    // Opens the tray panel and clicks its row of that name.
    bool clickTrayRow(RunningCopy& copy, const QString& row)
    {
        std::optional<quint64> icon;
        if (!waitUntil([&] { return (icon = copy.trayIcon(m_server)).has_value(); }, 15'000))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The tray may still be settling the icon's place at the first click.
            waitUntil([] { return false; }, 300);
            m_hands.click(m_server.geometry(*icon).center());
            std::optional<QRect> where;
            if (waitUntil([&] { return (where = m_controls.find(copy.pid(), row)).has_value(); }, 5000)) {
                m_hands.click(where->center());
                return true;
            }
        }
        ADD_FAILURE() << m_controls.list(copy.pid()).toStdString();
        return false;
    }

    ServerView m_server;
    ShotHands m_hands;
    CopyControls m_controls;
};

TEST_F(WindowReopenDesktopTest, EditsAndMyEditsComeBackAfterTheWindowManagerClosedThem)
{
    struct Case {
        QString mode;
        QString title;
        QString action;
        QString row;
    };
    for (const Case& c : {Case{"build", "Edits", "edits", "Edits"}, Case{"review", "My edits", "myEdits", "My edits"}}) {
        SCOPED_TRACE(c.title.toStdString());
        QTemporaryDir home;
        RunningCopy copy(home.path(), [&](Preferences& prefs) { prefs.setModeRaw(c.mode); });
        // The tray panel's rows are found by their names on the bus.
        copy.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        ASSERT_TRUE(copy.start()) << copy.log().toStdString();
        const QString name = QString(c.action).toLower();
        const QString action = "--taskbar-action=" + c.action;

        ASSERT_TRUE(copy.hand({action}));
        cameAndCloses(copy, c.title, name + "-first");
        ASSERT_TRUE(copy.hand({action}));
        cameAndCloses(copy, c.title, name + "-taskbar-again");
        ASSERT_TRUE(clickTrayRow(copy, c.row));
        cameAndCloses(copy, c.title, name + "-tray-row");
        ASSERT_TRUE(copy.hand({action}));
        destroyedFromOutside(copy, c.title, name + "-destroyed");
        ASSERT_TRUE(copy.hand({action}));
        cameAndCloses(copy, c.title, name + "-after-destroyed");
        ASSERT_TRUE(copy.hand({action}));
        cameAndCloses(copy, c.title, name + "-taskbar-last");

        EXPECT_EQ(copy.stop(), 0);
        EXPECT_TRUE(copy.errorLines().isEmpty()) << copy.errorLines().join(u'\n').toStdString();
    }
}

TEST_F(WindowReopenDesktopTest, AWindowTheUserStillHasComesBackAsItWasNotANewOne)
{
    QTemporaryDir home;
    RunningCopy copy(home.path(), [](Preferences& prefs) { prefs.setModeRaw("review"); });
    copy.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An edit its maker has done: "Not right…" opens the box for what is not.
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const SentStore::Sent done{.id = QStringLiteral("edit-1"),
                               .recipient = QStringLiteral("invite-1"),
                               .maker = QStringLiteral("Ann"),
                               .label = QStringLiteral("Shop"),
                               .title = QStringLiteral("The checkout page"),
                               .images = 2,
                               .sentAt = at,
                               .state = EditState::done,
                               .note = std::nullopt,
                               .folder = std::nullopt,
                               .replyAt = std::nullopt,
                               .updatedAt = at};
    ASSERT_TRUE(QDir().mkpath(copy.dataFolder() + "/Review"));
    QFile sent(copy.dataFolder() + "/Review/Sent.json");
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write(canonicalJSON(QJsonArray{done.toJson()}).value_or(QByteArray()));
    sent.close();
    ASSERT_TRUE(copy.start()) << copy.log().toStdString();

    ASSERT_TRUE(copy.hand({"--taskbar-action=myEdits"}));
    ASSERT_TRUE(waitUntil([&] { return titled(copy, "My edits").size() == 1; }, 15'000)) << copy.log().toStdString();
    const quint64 myEdits = titled(copy, "My edits").first();
    ASSERT_TRUE(m_controls.click(m_hands, copy.pid(), QStringLiteral("Not right…"), QStringLiteral("push button")))
        << m_controls.list(copy.pid()).toStdString();
    const QString box = QStringLiteral("What is still not right?");
    ASSERT_TRUE(m_controls.click(m_hands, copy.pid(), box)) << m_controls.list(copy.pid()).toStdString();
    const QString comment = QStringLiteral("the logo is blurry");
    m_hands.type(comment);
    ASSERT_TRUE(waitUntil([&] { return readText(grab(m_server, myEdits)).contains(comment); }, 10'000))
        << readText(grab(m_server, myEdits)).toStdString();

    // Taken off the screen as a user takes it: minimized, then moved to
    // another workspace; each time the window comes back when asked for.
    struct Away {
        const char* how;
        const char* message;
        std::array<quint32, 5> data;
    };
    const Away aways[] = {{"minimized", "WM_CHANGE_STATE", {3, 0, 0, 0, 0}},
                          {"on-another-workspace", "_NET_WM_DESKTOP", {1, 2, 0, 0, 0}}};
    for (const Away& away : aways) {
        SCOPED_TRACE(away.how);
        m_server.askManager(myEdits, away.message, away.data);
        ASSERT_TRUE(waitUntil([&] { return !m_server.viewable(myEdits); }, 10'000));
        ASSERT_TRUE(copy.hand({"--taskbar-action=myEdits"}));
        ASSERT_TRUE(waitUntil([&] { return m_server.viewable(myEdits); }, 10'000)) << copy.log().toStdString();
        EXPECT_EQ(titled(copy, "My edits"), QList<quint64>{myEdits}) << "a new window replaced it";
        QImage image;
        EXPECT_TRUE(waitUntil([&] { return readText(image = grab(m_server, myEdits)).contains(comment); }, 10'000))
            << readText(image).toStdString();
        image.save(QDir(WindowShot::outputFolder()).filePath(QStringLiteral("myedits-back-%1.png").arg(away.how)));
    }

    // The Edits window the same way.
    ASSERT_TRUE(copy.hand({"--taskbar-action=edits"}));
    ASSERT_TRUE(waitUntil([&] { return titled(copy, "Edits").size() == 1; }, 15'000)) << copy.log().toStdString();
    const quint64 edits = titled(copy, "Edits").first();
    m_server.askManager(edits, "WM_CHANGE_STATE", {3, 0, 0, 0, 0});
    ASSERT_TRUE(waitUntil([&] { return !m_server.viewable(edits); }, 10'000));
    ASSERT_TRUE(copy.hand({"--taskbar-action=edits"}));
    ASSERT_TRUE(waitUntil([&] { return m_server.viewable(edits); }, 10'000)) << copy.log().toStdString();
    EXPECT_EQ(titled(copy, "Edits"), QList<quint64>{edits}) << "a new window replaced it";

    EXPECT_EQ(copy.stop(), 0);
    EXPECT_TRUE(copy.errorLines().isEmpty()) << copy.errorLines().join(u'\n').toStdString();
}

} // namespace
} // namespace tolvan::test
