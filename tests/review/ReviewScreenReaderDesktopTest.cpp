// What a screen reader finds of a running copy of the built program, read
// over the desktop's accessibility bus: the rows of the tray panel, and the
// cards of "My edits" and of the board, each card one line of sentences
// however its texts break on screen.
#include "core/Preferences.h"
#include "foundation/CanonicalJson.h"
#include "inbox/BoardStore.h"
#include "inbox/SentStore.h"
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <X11/keysym.h>

namespace tolvan::test {
namespace {

using Read = CopyControls::Control;

bool writeArray(const QString& path, const QJsonArray& array)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const auto bytes = canonicalJSON(array);
    return bytes && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*bytes) == bytes->size();
}

class ReviewScreenReaderDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_controls.available()) << "the desktop runs an accessibility bus";
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_hands.ok());
    }

    QList<Read> named(const RunningCopy& copy) { return m_controls.named(copy.pid()); }
    std::optional<Read> find(const RunningCopy& copy, const std::function<bool(const Read&)>& wanted)
    {
        for (const Read& one : named(copy))
            if (wanted(one))
                return one;
        return std::nullopt;
    }
    static QString listed(const QList<Read>& reads) { return CopyControls::listed(reads); }

    QTemporaryDir m_home;
    CopyControls m_controls;
    ServerView m_server;
    ShotHands m_hands;
};

TEST_F(ReviewScreenReaderDesktopTest, ThePanelsRowsAndEveryCardReadAsOneLine)
{
    RunningCopy copy(m_home.path(), [](Preferences& prefs) { prefs.setModeRaw(QStringLiteral("review")); });
    ASSERT_TRUE(copy.made());
    copy.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    // A sent edit the maker reports done, with a note of two lines; a card
    // on the board sent back with a comment of two lines.
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
    SentStore::Sent sent{.id = QStringLiteral("sent-1"),
                         .recipient = QStringLiteral("invite-1"),
                         .maker = QStringLiteral("Ann"),
                         .label = QStringLiteral("Shop"),
                         .title = QStringLiteral("The header is grey"),
                         .images = 1,
                         .sentAt = at,
                         .state = EditState::done,
                         .note = QStringLiteral("Blue now\nand the menu too"),
                         .folder = std::nullopt,
                         .replyAt = std::nullopt,
                         .updatedAt = at};
    ASSERT_TRUE(writeArray(copy.dataFolder() + "/Review/Sent.json", QJsonArray{sent.toJson()}));
    BoardStore::Card card;
    card.id = QStringLiteral("card-1");
    card.from = QStringLiteral("Rita");
    card.label = QStringLiteral("Shop");
    card.title = QStringLiteral("The footer jumps");
    card.images = 21;
    card.receivedAt = at;
    card.state = EditState::returned;
    card.returned = QStringLiteral("Still jumps\non the phone");
    card.updatedAt = at;
    card.replyKey = QStringLiteral("key");
    ASSERT_TRUE(writeArray(copy.dataFolder() + "/Board.json", QJsonArray{card.toJson()}));
    ASSERT_TRUE(copy.start());

    // The tray panel: its rows are on the bus while it is open.
    std::optional<quint64> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = copy.trayIcon(m_server)).has_value(); }, 15'000));
    const auto row = [&](const Read& one) { return one.name == QStringLiteral("My edits: 1 to check"); };
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        // The tray may still be settling the icon's place at the first click.
        waitUntil([] { return false; }, 300);
        m_hands.click(m_server.geometry(*icon).center());
        open = waitUntil([&] { return find(copy, row).has_value(); }, 5000);
    }
    ASSERT_TRUE(open) << listed(named(copy)).toStdString();
    const Read myEdits = *find(copy, row);
    // Still a panel the window manager leaves alone: no taskbar entry.
    const QList<quint32> managed = m_server.property(m_server.root(), "_NET_CLIENT_LIST");
    int panels = 0;
    for (const quint64 window : copy.windows(m_server)) {
        if (m_server.geometry(window).contains(myEdits.where.center())) {
            ++panels;
            EXPECT_FALSE(managed.contains(quint32(window))) << "the panel is a managed window";
        }
    }
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(find(copy, [](const Read& one) { return one.name == QStringLiteral("Quit"); }))
        << listed(named(copy)).toStdString();
    // A click on the row found by its name opens the window it names.
    m_hands.click(myEdits.where.center());

    const auto sentCard = [](const Read& one) {
        return one.name.startsWith(QStringLiteral("The header is grey. Ann · Shop. 1 screenshot · "))
               && one.name.endsWith(QStringLiteral(". Blue now and the menu too"));
    };
    ASSERT_TRUE(waitUntil([&] { return find(copy, sentCard).has_value(); }, 15'000))
        << listed(named(copy)).toStdString();

    ASSERT_TRUE(copy.hand({QStringLiteral("--taskbar-action=edits")}));
    const auto boardCard = [](const Read& one) {
        return one.name.startsWith(QStringLiteral("The footer jumps. Rita · Shop. 21 screenshots · "))
               && one.name.endsWith(QStringLiteral(". Sent back: Still jumps on the phone"));
    };
    ASSERT_TRUE(waitUntil([&] { return find(copy, boardCard).has_value(); }, 15'000))
        << listed(named(copy)).toStdString();
    // Its texts read whole too, each on one line.
    EXPECT_TRUE(find(copy, [](const Read& one) { return one.name == QStringLiteral("Sent back: Still jumps on the phone"); }))
        << listed(named(copy)).toStdString();

    // No name anywhere in the program breaks a line.
    const QList<Read> all = named(copy);
    for (const Read& one : all)
        EXPECT_FALSE(one.name.contains(u'\n') || one.name.contains(QChar::LineSeparator))
            << one.role.toStdString() << ": " << one.name.toStdString();
    EXPECT_TRUE(copy.errorLines().isEmpty()) << copy.errorLines().join(u'\n').toStdString();
}

} // namespace
} // namespace tolvan::test
