/*
 * Builds an EditsActions on top of the inbox fixture, with its alerts, folder panels, chat copies
 * and folder reveals sent to lists that the tests read back. SetUp installs the recording alert
 * and folder runners before it builds the actions. Each alert is answered from m_answers and each
 * folder panel from m_folder. shots writes coloured PNG files into the session folder, builds a
 * package from them and seals it; item passes that package to the inbox. seedBoard writes the
 * board file, then rebuilds the board and the actions.
 */
#pragma once

// The maker's computer for the edits actions and windows: the inbox tests'
// identities, stores and sealed packages, with real PNG shots (overviews
// and area numbers where a test wants them), the dialogs answered by the
// test, the toasts and the chat pictures recorded.
#include "inbox/InboxFixture.h"

#include "capture/ChatCopy.h"
#include "capture/ShotStatus.h"
#include "review/BoardView.h"
#include "review/EditsActions.h"
#include "review/Prompts.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace tolvan::test {

class EditsFixture : public InboxTest {
public:
    // One shot of a package: its kind, area number and note.
    struct Shot {
        // An empty field leaves the entry without a kind, area or note, so a default Shot is a
        // plain shot.
        std::optional<QString> kind{};
        std::optional<qint64> area{};
        std::optional<QString> note{};
    };
    static Shot overview() { return Shot{.kind = QStringLiteral("overview")}; }
    // A card as the board keeps it; `minutes` after the fixture's start.
    static BoardStore::Card card(const QString& id, EditState state, const QString& from = QStringLiteral("Rita"),
                                 const std::optional<QString>& project = std::nullopt, int minutes = 0)
    {
        BoardStore::Card made;
        made.id = id;
        made.from = from;
        made.project = project;
        made.title = QStringLiteral("Edit ") + id;
        made.images = 2;
        // A fixed receive time keeps card times comparable between tests, so only `minutes` sets
        // the cards apart.
        made.receivedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC);
        made.state = state;
        // Minutes become seconds: minutes = 3 gives an update time 180 seconds after receipt.
        made.updatedAt = made.receivedAt.addSecs(60 * minutes);
        made.replyKey = QStringLiteral("key");
        return made;
    }
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        // Each alert is recorded, then answered with the index of the next queued answer among its
        // buttons. With buttons {"Accept", "Not now"} and m_answers {"Not now"}, the answer is 1
        // and the queue empties. An empty queue, or an answer that is not one of the buttons,
        // gives -1.
        m_prompts.setAlertRunner([this](const Prompts::Alert& alert, std::function<void(int)> done) {
            m_alerts.append(alert);
            done(m_answers.isEmpty() ? -1 : int(alert.buttons.indexOf(m_answers.takeFirst())));
        });
        // Each panel is recorded and answered with m_folder, which stays empty unless a test sets
        // it.
        m_prompts.setFolderRunner([this](const Prompts::FolderPanel& panel, auto done) {
            m_panels.append(panel);
            done(m_folder);
        });
        // Built last, so the actions start with the recording runners in place.
        makeActions();
    }
    void TearDown() override
    {
        // The actions go before the base teardown because they were handed the inbox, board and
        // preferences that the base fixture holds.
        m_actions.reset();
        InboxTest::TearDown();
    }

    void makeActions()
    {
        m_actions = std::make_unique<EditsActions>(EditsActions::Services{
            .inbox = *m_inbox,
            .board = *m_board,
            .prefs = *m_preferences,
            .prompts = m_prompts,
            .copyForChat = [this](const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                                  const QString& title) {
                // Every call is recorded, even when m_chatWorks is false; in that case the call
                // reports failure without reaching m_chat.
                m_pictures.append({blocks, overview, title});
                return m_chatWorks && m_chat.copyEditsForChat(blocks, overview, title);
            }});
        m_actions->refreshInterval = std::chrono::milliseconds(20);
        // Folders are recorded instead of being shown in a file manager.
        m_actions->reveal = [this](const QString& folder) { m_revealed.append(folder); };
    }

    // A package of real PNG pictures, 160 × 100, each of its own colour.
    QByteArray shots(const Invite& to, const QList<Shot>& list, QString* id = nullptr,
                     const QString& name = QStringLiteral("Rita"), const std::optional<QString>& kind = std::nullopt)
    {
        // The folder is wiped first, so the package holds only this call's pictures.
        QDir(session()).removeRecursively();
        QDir().mkpath(session());
        QList<SessionEntry> entries;
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The names are zero-padded to two digits: i = 0 gives "01.png" and i = 9 gives
            // "10.png".
            const QString file = QStringLiteral("%1.png").arg(i + 1, 2, 10, QChar('0'));
            QImage image(160, 100, QImage::Format_RGB32);
            // The hue steps by 37 degrees and wraps at 360, so neighbouring shots differ: i = 10
            // gives 10.
            image.fill(QColor::fromHsv(int(i * 37) % 360, 160, 220));
            EXPECT_TRUE(image.save(session() + "/" + file));
            // Entry indices start at 1, matching the file names.
            SessionEntry one = entry(i + 1, file, list[i].note);
            one.pixelWidth = 160;
            one.pixelHeight = 100;
            one.kind = list[i].kind;
            one.area = list[i].area;
            entries.append(one);
        }
        // An overview frames the shots after it, up to the next overview.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].isOverview())
                continue;
            QList<qint64> frames;
            for (qsizetype j = i + 1; j < entries.size() && !entries[j].isOverview(); ++j)
                frames.append(entries[j].index);
            // Kinds [overview, plain, plain, overview, plain] give entry 1 the covers {2, 3} and
            // entry 4 the covers {5}. An overview in last place covers nothing.
            entries[i].covers = frames;
        }
        const auto built
            = FeedbackPackage::build(entries, {}, session(), name, std::nullopt, to, m_reviewer, kind, {});
        // On failure the error's case name is printed, and an empty array is returned.
        EXPECT_TRUE(built) << (built ? "" : built.error().caseName().toStdString());
        if (!built)
            return {};
        if (id)
            *id = built->id;
        return seal(built->archive);
    }
    FeedbackInbox::Item item(const QList<Shot>& list, const std::optional<QString>& project = std::nullopt)
    {
        // The package goes through an invite named "Shop", optionally tied to a project, and is
        // taken into the inbox.
        return received(shots(invite(QStringLiteral("Shop"), project), list));
    }
    // Rewrites the kept package's entries.json.
    void rewriteEntries(const FeedbackInbox::Item& item, const QByteArray& json)
    {
        // The kept package lives in the inbox folder named by its manifest id.
        writeFile(m_inbox->folder(item.manifest.id) + "/entries.json", json);
    }
    void rewriteEntries(const FeedbackInbox::Item& item, const QList<SessionEntry>& list)
    {
        rewriteEntries(item, entriesJson(list));
    }
    // An entry of entries.json with every field a reader needs.
    static SessionEntry row(qint64 index, const QString& file, const std::optional<QString>& kind = std::nullopt,
                            const std::optional<QString>& note = std::nullopt)
    {
        SessionEntry made = entry(index, file, note);
        // entry fills the other fields; the kind is set afterwards.
        made.kind = kind;
        return made;
    }
    static QByteArray entriesJson(const QList<SessionEntry>& list)
    {
        QJsonArray array;
        for (const SessionEntry& one : list)
            array.append(one.toJson());
        return QJsonDocument(array).toJson();
    }
    // The board file holding these cards, loaded anew with the actions.
    void seedBoard(const QList<BoardStore::Card>& cards)
    {
        QJsonArray array;
        for (const BoardStore::Card& one : cards)
            array.append(one.toJson());
        // The file is written first, so the rebuilt board loads these cards, and the actions are
        // remade to use that board.
        writeFile(path("Board.json"), QJsonDocument(array).toJson());
        makeBoard();
        makeActions();
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const Shown& shown : m_toasts)
            texts.append(shown.text);
        return texts;
    }

    struct Picture {
        QList<ChatPicture::Block> blocks;
        std::optional<QImage> overview;
        QString title;
    };
    static QList<std::optional<int>> numbers(const Picture& picture)
    {
        QList<std::optional<int>> list;
        for (const ChatPicture::Block& block : picture.blocks)
            list.append(block.number);
        return list;
    }

    Prompts m_prompts;
    QList<Prompts::Alert> m_alerts;
    // Consumed front first, one answer per alert.
    QStringList m_answers;
    QList<Prompts::FolderPanel> m_panels;
    std::optional<QString> m_folder;
    ShotStatus m_status;
    ChatCopy m_chat{*m_preferences, m_status, nullptr};
    // Set to false, it makes copyForChat report failure.
    bool m_chatWorks = true;
    QList<Picture> m_pictures;
    QStringList m_revealed;
    std::unique_ptr<EditsActions> m_actions;
};

} // namespace tolvan::test
