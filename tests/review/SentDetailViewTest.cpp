// The detail of one sent edit: where the kept copy of its draft is found
// (the recorded folder, else the search of the archive by shot count and
// time, over real session files), the state pill and the maker's note, the
// footer's answering, returning and sending, and an item that went away.
#include "MyEditsFixture.h"
#include "PlainTexts.h"

#include "foundation/CanonicalJson.h"
#include "review/ReviewActions.h"
#include "review/ReviewLook.h"
#include "review/SentDetailView.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tolvan::test {
namespace {

// The fixed moment of sending, in UTC. Every offset given to kept() is counted in seconds from it,
// and the kept-folder search measures a session's last activity against it.
const QDateTime sentAt(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// A session of `shots` screenshots (and an overview) whose last activity is
// `offset` seconds from the moment of sending.
Session kept(qint64 shots, qint64 offset)
{
    // The session starts 600 s before the offset and the overview 60 s before it. The last shot
    // lands exactly on the offset, so the session's last activity is sentAt + offset. For example,
    // kept(2, 61) has shots at +31 and +61, and it is rejected as "61 s after".
    Session session{.id = QStringLiteral("s"), .createdAt = sentAt.addSecs(offset - 600)};
    // The overview is index 1 and makes a third entry for kept(2, …). Yet the cases expect a match
    // with images = 2 and a miss for kept(3, …) and kept(1, …), so the search does not count the
    // overview as a shot.
    session.entries.append(SessionEntry{.index = 1, .file = "01.webp", .capturedAt = sentAt.addSecs(offset - 60),
                                        .kind = QStringLiteral("overview")});
    // Shots are numbered from 2, after the overview. Every shot but the last sits 30 s before the
    // offset. With shots = 1, the only shot is the last one, at the offset itself.
    for (qint64 i = 0; i < shots; ++i)
        session.entries.append(SessionEntry{.index = i + 2, .file = SessionEntry::fileName(i + 2, "webp"),
                                            .capturedAt = sentAt.addSecs(offset - (i == shots - 1 ? 0 : 30))});
    return session;
}

void writeSession(const QString& folder, const Session& session)
{
    // ASSERT_TRUE in a void helper only leaves this function on failure. The calling test goes on,
    // and its later expectations then fail.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/session.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // When canonicalJSON gives no value, an empty file is written. That file then cannot be loaded
    // as a session.
    file.write(canonicalJSON(session.toJson()).value_or(QByteArray()));
}

TEST(KeptFolderTest, TheRecordedNameElseTheLatestMatchingDraftOfTheArchive)
{
    // This archive path is never touched. The loader below answers from a hash keyed by the full
    // path archive + "/" + name, so keptFolder must call it with exactly that form.
    const QString archive = QStringLiteral("/a/Review/Sent");
    SentStore::Sent item = sentItem("x", EditState::done);
    // Two images, to match the two shots that kept(2, …) makes.
    item.images = 2;
    struct Case {
        const char* what;
        // A name paired with nullopt is a folder that is listed but has no readable session.
        QList<QPair<QString, std::optional<Session>>> listed;
        std::optional<QString> found;
    };
    // The boundaries are +60 s accepted and +61 s rejected, a full day before rejected and 86 399
    // s before accepted. Among matches the latest last activity wins: a at -500, b at -20 and c at
    // -300 give b. On equal moments the first listed wins, and hidden names are candidates.
    const Case cases[] = {
        {"nothing listed", {}, std::nullopt},
        {"no session", {{"a", std::nullopt}}, std::nullopt},
        {"exactly 60 s after", {{"a", kept(2, 60)}}, "a"},
        {"61 s after", {{"a", kept(2, 61)}}, std::nullopt},
        {"exactly a day before", {{"a", kept(2, -86'400)}}, std::nullopt},
        {"just under a day before", {{"a", kept(2, -86'399)}}, "a"},
        {"one shot more", {{"a", kept(3, 0)}}, std::nullopt},
        {"one shot less", {{"a", kept(1, 0)}}, std::nullopt},
        {"the later of two", {{"a", kept(2, -500)}, {"b", kept(2, -20)}, {"c", kept(2, -300)}}, "b"},
        {"equal moments: the first listed", {{"b", kept(2, -5)}, {"a", kept(2, -5)}}, "b"},
        {"a hidden folder counts", {{".h", kept(2, 0)}}, ".h"},
    };
    // Each case builds its own names and sessions, so no case sees another's folders.
    for (const Case& c : cases) {
        QStringList names;
        QHash<QString, Session> sessions;
        for (const auto& [name, session] : c.listed) {
            names.append(name);
            if (session)
                sessions.insert(archive + u'/' + name, *session);
        }
        const auto loader = [&](const QString& folder) -> std::optional<Session> {
            return sessions.contains(folder) ? std::optional(sessions.value(folder)) : std::nullopt;
        };
        // A found folder is expected back as a full path under the archive, not as a bare name.
        const std::optional<QString> expected = c.found ? std::optional(archive + u'/' + *c.found) : std::nullopt;
        EXPECT_EQ(SentDetailView::keptFolder(item, archive, names, loader), expected) << c.what;
    }

    // A recorded name is taken as it is, without looking; one that is not a
    // plain name keeps nothing.
    int asked = 0;
    // This loader would match any folder, and it counts its calls. So any search fallback would
    // both return "other" and raise asked.
    const auto counting = [&](const QString&) {
        ++asked;
        return std::optional<Session>(kept(2, 0));
    };
    item.folder = QStringLiteral("2026-03-02 09-58-01");
    // The recorded name wins even though the listing offers only "other", and it is taken without
    // loading its session.
    EXPECT_EQ(SentDetailView::keptFolder(item, archive, {"other"}, counting), archive + "/2026-03-02 09-58-01");
    // Root, the dot entries, empty, a relative climb, a name with a separator and one with an
    // embedded NUL all give nullopt. The search is not tried instead: asked stays 0, and "other"
    // would otherwise have matched.
    for (const QString& bad : QStringList{"/", "..", ".", "", "../Sent", "a/b", QStringLiteral("a") + QChar(0)}) {
        item.folder = bad;
        EXPECT_EQ(SentDetailView::keptFolder(item, archive, {"other"}, counting), std::nullopt) << bad.toStdString();
    }
    EXPECT_EQ(asked, 0);
}

TEST(KeptFolderTest, TheArchiveIsSearchedOnDiskThroughHiddenFoldersAndMuchDebris)
{
    QTemporaryDir dir;
    const QString archive = dir.path() + "/Sent";
    // 500 folders without a session record, a file, and a broken record.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(QDir().mkpath(archive + QStringLiteral("/debris-%1").arg(i)));
    // A plain file in the archive. The count below shows that listing includes files as well as
    // folders.
    QFile(archive + "/notes.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(archive + "/broken"));
    QFile broken(archive + "/broken/session.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Truncated JSON, so this folder's session fails to load and the search skips it.
    broken.write("{\"entries\": [");
    broken.close();
    // Both sessions have two shots and lie inside the window. .kept is at +10 and older at -3600,
    // so the latest is the hidden one.
    writeSession(archive + "/.kept", kept(2, 10));
    writeSession(archive + "/older", kept(2, -3600));

    SentStore::Sent item = sentItem("x", EditState::done);
    item.images = 2;
    const QStringList names = SentDetailView::listing(archive);
    // 500 debris folders plus notes.txt, broken, .kept and older. Hidden entries are listed, but
    // the dot entries are not counted.
    EXPECT_EQ(names.size(), 500 + 4);
    EXPECT_EQ(SentDetailView::keptFolder(item, archive, names, &ReviewActions::session), archive + "/.kept");
    // A folder that cannot be listed lists nothing.
    EXPECT_TRUE(SentDetailView::listing(dir.path() + "/missing").isEmpty());
}

class SentDetailViewTest : public MyEditsFixture {
protected:
    // By default no folder has a session, so no shots are found.
    std::unique_ptr<SentDetailView> make(const QString& id, MyEditsView::SessionLoader loader = {})
    {
        if (!loader)
            loader = [](const QString&) { return std::optional<Session>(); };
        // The close callback only counts, which lets tests check whether the view asked to be
        // closed.
        auto view = std::make_unique<SentDetailView>(*m_sent, id, loader, verdicts(), [this] { ++m_closed; });
        view->show();
        return view;
    }
    static QPushButton* button(SentDetailView& view, const char* name)
    {
        auto* found = view.findChild<QPushButton*>(QLatin1String(name));
        // Only buttons visible relative to the view count. So row() describes what the footer
        // shows now, not every button that exists.
        return found && found->isVisibleTo(&view) ? found : nullptr;
    }
    static QStringList row(SentDetailView& view)
    {
        QStringList names;
        // The fixed order makes the row comparisons order-sensitive.
        for (const char* name : {"close", "notRight", "accept", "cancel", "sendBack"}) {
            if (button(view, name))
                names.append(QLatin1String(name));
        }
        return names;
    }
    static QString pill(SentDetailView& view) { return view.findChild<QLabel*>("statePill")->text(); }

    int m_closed = 0;
};

TEST_F(SentDetailViewTest, PillsNamesAndVerdictsOnlyOnDone)
{
    const struct {
        EditState state;
        QString text;
        // An invalid colour stands for the view's secondary text colour, which is looked up per
        // view.
        QColor colour; // invalid: the secondary text colour
    } pills[] = {
        {EditState::sent, "Sent", {}},
        {EditState::received, "New", {}},
        {EditState::accepted, "Accepted", ReviewLook::blue()},
        {EditState::declined, "Declined", ReviewLook::gray()},
        {EditState::working, "In work", ReviewLook::blue()},
        {EditState::done, "Done — check it", ReviewLook::orange()},
        {EditState::returned, "Returned", ReviewLook::red()},
        {EditState::confirmed, "Closed", ReviewLook::green()},
    };
    for (const auto& p : pills) {
        SCOPED_TRACE(toString(p.state).toStdString());
        // Each item's id is its state's name, so the items added in turn stay distinct.
        m_sent->append(sentItem(toString(p.state), p.state));
        auto view = make(toString(p.state));
        EXPECT_EQ(pill(*view), p.text);
        const QColor drawn = view->findChild<QLabel*>("statePill")->palette().color(QPalette::WindowText);
        EXPECT_EQ(drawn, p.colour.isValid() ? p.colour : ReviewLook::secondary(view.get()));
        // Only a done item offers a verdict: Not right and Accept beside Close, with the footer in
        // "answering".
        EXPECT_EQ(row(*view), p.state == EditState::done ? QStringList({"close", "notRight", "accept"})
                                                         : QStringList{"close"});
        EXPECT_EQ(view->footerState(), p.state == EditState::done ? "answering" : "");
    }
}

TEST_F(SentDetailViewTest, TheMakersNoteShowsEvenWhenEmptyAndGoneShotsSaySo)
{
    SentStore::Sent item = sentItem("a", EditState::working);
    item.note = QString();
    // A recorded folder whose session no loader finds leads to the gone-shots line and no shown
    // folder.
    item.folder = QStringLiteral("removed-after-30-days");
    m_sent->append(item);
    auto view = make("a", &ReviewActions::session);
    EXPECT_TRUE(view->findChild<QWidget*>("makerNote"));
    EXPECT_EQ(view->findChild<QLabel*>("shotsGone")->text(),
              "The screenshots are kept for 30 days after sending; these are no longer on this computer.");
    EXPECT_EQ(view->shownFolder(), std::nullopt);
    // The line reads maker · shop · and then more, from the values sentItem supplies.
    EXPECT_TRUE(view->findChild<QLabel*>("detailLine")->text().startsWith("Ann · Shop · "));
}

TEST_F(SentDetailViewTest, TheMakersNamesLabelTitleAndNoteShowAsTheyStand)
{
    // Markup goes into the shop, maker, title and note. The check expects it as plain text in
    // three labels.
    SentStore::Sent item = sentItem("a", EditState::done, hostileMarkup + " shop");
    item.maker = hostileMarkup + " Ann";
    item.title = hostileMarkup + " the header";
    item.note = hostileMarkup + " made it blue";
    m_sent->append(item);
    auto view = make("a");
    // The title, the line of who and where, and the note.
    expectPlainTexts(*view, hostileMarkup, 3);
}

TEST_F(SentDetailViewTest, AnsweringReturningAndSending)
{
    m_sent->append(sentItem("a", EditState::done));
    auto view = make("a");

    button(*view, "notRight")->click();
    EXPECT_EQ(view->footerState(), "returning");
    EXPECT_EQ(row(*view), (QStringList{"close", "cancel", "sendBack"}));
    auto* field = view->findChild<QPlainTextEdit*>("comment");
    ASSERT_TRUE(field);
    // A comment of only whitespace keeps Send back disabled. Leading spaces in a real comment are
    // kept and sent as typed, as the comment recorded in the second call shows.
    field->setPlainText(" \n  ");
    EXPECT_FALSE(button(*view, "sendBack")->isEnabled());
    field->setPlainText("  Still grey on the menu");
    EXPECT_TRUE(button(*view, "sendBack")->isEnabled());

    // A failure keeps the field and its text and enables it again.
    button(*view, "sendBack")->click();
    EXPECT_EQ(view->footerState(), "sending");
    EXPECT_FALSE(button(*view, "sendBack")->isEnabled());
    // Close stays usable while a verdict is on its way.
    EXPECT_TRUE(button(*view, "close")->isEnabled());
    // answer() ends the pending verdict call: a message makes it fail, and nullopt makes it
    // succeed.
    answer(QStringLiteral("The mailbox is busy."));
    EXPECT_EQ(view->footerState(), "returning");
    EXPECT_EQ(view->error(), "The mailbox is busy.");
    EXPECT_EQ(view->findChild<QLabel*>("verdictError")->text(), "The mailbox is busy.");
    EXPECT_EQ(view->findChild<QPlainTextEdit*>("comment")->toPlainText(), "  Still grey on the menu");
    EXPECT_TRUE(button(*view, "sendBack")->isEnabled());
    // The error stays after Cancel, until the next verdict starts.
    button(*view, "cancel")->click();
    // The error outlives Cancel, while Cancel clears the comment.
    EXPECT_EQ(view->error(), "The mailbox is busy.");
    EXPECT_EQ(view->comment(), "");
    button(*view, "notRight")->click();
    view->findChild<QPlainTextEdit*>("comment")->setPlainText("  Still grey on the menu");

    button(*view, "sendBack")->click();
    // The error is cleared as soon as the next verdict starts, before its answer comes.
    EXPECT_EQ(view->error(), std::nullopt);
    // Both attempts are recorded, the failed one first.
    ASSERT_EQ(m_calls.size(), 2);
    EXPECT_EQ(m_calls[1].comment, "  Still grey on the menu");
    answer(std::nullopt);
    EXPECT_FALSE(view->returning());
    EXPECT_EQ(view->comment(), "");
    EXPECT_EQ(pill(*view), "Returned");
    EXPECT_EQ(row(*view), QStringList{"close"});
    // After a successful return the view stays open, showing the new state with only Close.
    EXPECT_EQ(m_closed, 0) << "the view stays open";
}

TEST_F(SentDetailViewTest, AcceptSendsNothingButTheVerdict)
{
    m_sent->append(sentItem("a", EditState::done));
    auto view = make("a");
    button(*view, "accept")->click();
    // Accept is disabled while its call is pending, so a second click cannot send twice.
    EXPECT_FALSE(button(*view, "accept")->isEnabled());
    answer(std::nullopt);
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_TRUE(m_calls[0].accept);
    EXPECT_EQ(m_calls[0].comment, "");
    EXPECT_EQ(pill(*view), "Closed");
}

TEST_F(SentDetailViewTest, AnItemThatLeavesDoneKeepsTheFieldAndAGoneItemKeepsClose)
{
    m_sent->append(sentItem("a", EditState::done));
    auto view = make("a");
    button(*view, "notRight")->click();
    view->findChild<QPlainTextEdit*>("comment")->setPlainText("half typed");
    // Leaving done hides the verdict buttons but keeps the half-typed comment.
    m_sent->set("a", EditState::working);
    EXPECT_EQ(view->findChild<QPlainTextEdit*>("comment")->toPlainText(), "half typed");
    EXPECT_EQ(row(*view), QStringList{"close"});

    // The item leaves the store (a new Sent.json): nothing to show, and
    // still a way out.
    m_sent.reset();
    // The store is dropped before its file is removed, so the new store starts without item "a".
    QFile::remove(m_dir.path() + "/Review/Sent.json");
    m_sent = std::make_unique<SentStore>(m_dir.path() + "/Review/Sent.json", *m_recipients, m_clock, m_counts);
    auto gone = make("a");
    // A missing item shows neither pill nor field, but Close still calls the close callback.
    EXPECT_FALSE(gone->findChild<QLabel*>("statePill"));
    EXPECT_FALSE(gone->findChild<QPlainTextEdit*>("comment"));
    EXPECT_EQ(row(*gone), QStringList{"close"});
    button(*gone, "close")->click();
    EXPECT_EQ(m_closed, 1);
}

} // namespace
} // namespace tolvan::test
