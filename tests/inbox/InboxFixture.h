/*
 * SetUp points the shared DeviceKeys at a keyring in the test folder, takes this computer's seal
 * key from it and moves TMPDIR to a second folder whose leftovers tests can list. It then builds
 * the invite store, board and inbox, in that order, since each takes the one before. makeInbox and
 * makeBoard rebuild stores over the same files to act out a restart. package and seal give bytes
 * that receive opens, and received and refusal unwrap its result. TearDown undoes the presenter,
 * transcribe and TMPDIR changes.
 */
#pragma once

// What the inbox tests share: this computer's identity on a keyring file of
// its own, a reviewer's identity in memory, a real invite store, board and
// settings in a temporary folder, a Notify on a bus with no notification
// server, and packages built by the program's own builder, signed by the
// reviewer and sealed to this computer.
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tolvan::test {

// A reviewer's computer: its identity, never in any keyring.
inline Identity newIdentity()
{
    // Each call makes new keys, so two calls give two different senders, as the wrong-sender cases
    // need.
    return Identity{*SigningKey::generate(), *AgreementKey::generate()};
}

class InboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid() && m_tmp.isValid());
        // This must run before Identity::current, so the identity read is the one kept in this
        // test's keyring.
        DeviceKeys::shared().restart(m_keyring);
        const auto me = Identity::current();
        ASSERT_TRUE(me);
        // package seals to m_sealKey, so a test can swap it to build a package meant for another
        // computer.
        m_sealKey = me->seal.publicKey();
        // Whether TMPDIR was set is kept apart from its value, so TearDown can unset it rather
        // than leave it empty.
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QDir().mkpath(session());
        m_invites = std::make_unique<InviteStore>(path("Invites.json"), m_clock, m_preferences.get());
        m_board = std::make_unique<BoardStore>(path("Board.json"), m_clock, m_invites.get());
        makeInbox();
        Toast::setPresenter([this](const QString& text, double seconds) { m_toasts.append({text, seconds}); });
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        // transcribe is static, so it is cleared here to keep one test's hook from reaching the
        // next.
        FeedbackInbox::transcribe = {};
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // A new inbox over the same folder, as after a restart.
    void makeInbox()
    {
        // The old inbox goes before the new one opens the folder, so two never exist at once.
        m_inbox.reset();
        m_inbox = std::make_unique<FeedbackInbox>(
            path("Inbox"), FeedbackInbox::Services{m_invites.get(), m_board.get(), m_preferences.get(), &m_notify});
    }
    void makeBoard()
    {
        m_board.reset();
        m_board = std::make_unique<BoardStore>(path("Board.json"), m_clock, m_invites.get());
        // The inbox holds a pointer to the board, so a new board needs a new inbox.
        makeInbox();
    }

    QString path(const QString& relative) const { return m_dir.path() + "/" + relative; }
    QString session() const { return m_dir.path() + "/session"; }
    QStringList leftInTemp() const
    {
        return QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    Invite invite(const QString& label = QStringLiteral("Shop"), const std::optional<QString>& project = std::nullopt)
    {
        // A failed make records a failure and hands back a default Invite, so the test goes on.
        auto made = m_invites->make(project, label);
        EXPECT_TRUE(made);
        return made.value_or(Invite{});
    }

    static SessionEntry entry(qint64 index, const QString& file, const std::optional<QString>& note = std::nullopt)
    {
        SessionEntry entry;
        entry.index = index;
        entry.file = file;
        // Fixed time and sizes make entries differ only in index, file and note.
        entry.capturedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
        entry.pixelWidth = 800;
        entry.pixelHeight = 600;
        entry.sourceScale = 1;
        entry.tokens = 640;
        entry.note = note;
        return entry;
    }

    // The defaults give one 2000-byte image from "Rita", with no note, comment, kind or extras.
    struct Draft {
        int images = 1;
        std::optional<QString> note{};
        std::optional<QString> comment{};
        std::optional<QString> kind{};
        QMap<QString, QByteArray> extras{};
        QString name = QStringLiteral("Rita");
        qsizetype imageBytes = 2000;
    };

    // A package for `to`, built and signed as `from`, sealed to this computer.
    QByteArray package(const Invite& to, const Identity& from) { return package(to, from, Draft{}); }
    QByteArray package(const Invite& to, const Identity& from, const Draft& draft, QString* id = nullptr)
    {
        QList<SessionEntry> entries;
        for (int i = 1; i <= draft.images; ++i) {
            // Zero-padded to two digits: image 1 is "01.png" and image 12 is "12.png".
            const QString file = QStringLiteral("%1.png").arg(i, 2, 10, QChar('0'));
            // Each image is one letter repeated, chosen by index: image 1 is 'b' and image 2 is
            // 'c'.
            writeFile(session() + "/" + file, QByteArray(draft.imageBytes, char('a' + i % 26)));
            // Only the first entry carries the draft's note.
            entries.append(entry(i, file, i == 1 ? draft.note : std::nullopt));
        }
        const auto built = FeedbackPackage::build(entries, {}, session(), draft.name, draft.comment, to, from,
                                                  draft.kind, draft.extras);
        EXPECT_TRUE(built) << (built ? "" : built.error().caseName().toStdString());
        if (!built)
            return {};
        if (id)
            *id = built->id;
        return seal(built->archive);
    }

    QByteArray seal(const QByteArray& archive) const
    {
        const auto sealed = Hpke::seal(m_sealKey, FeedbackPackage::info(), {}, archive);
        EXPECT_TRUE(sealed);
        // Layout: the magic bytes, a zero byte, one byte giving the length of enc, then enc and
        // the ciphertext.
        QByteArray container = FeedbackPackage::magic().toByteArray();
        container.append(char(0));
        container.append(char(sealed->enc.size()));
        return container + sealed->enc + sealed->ciphertext;
    }

    // The received item, failing the test on any error.
    FeedbackInbox::Item received(const QByteArray& sealed, bool userFeedback = false)
    {
        auto result = m_inbox->receive(sealed, userFeedback);
        // An ok result that holds no item fails too, reported as "no item".
        EXPECT_TRUE(result && *result) << (result ? "no item" : result.error().message().toStdString());
        return result && *result ? **result : FeedbackInbox::Item{};
    }
    std::optional<FeedbackInbox::Refusal::Kind> refusal(const QByteArray& sealed, bool userFeedback = false)
    {
        auto result = m_inbox->receive(sealed, userFeedback);
        // Success and errors other than refusals both give nullopt, so a file error is never read
        // as a refusal kind.
        if (result || result.error().kind != FeedbackInbox::ReceiveError::Kind::refusal)
            return std::nullopt;
        return result.error().refusal.kind;
    }

    struct Shown {
        QString text;
        double seconds;
        bool operator==(const Shown&) const = default;
    };

    QTemporaryDir m_dir;
    QTemporaryDir m_tmp;
    // It is declared after m_dir because members start in declaration order and this one uses
    // m_dir's path.
    FileKeyring m_keyring{m_dir.path() + "/Keyring"};
    QByteArray m_sealKey;
    bool m_hadTmp = false;
    QByteArray m_oldTmp;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<Preferences> m_preferences = std::make_unique<Preferences>(m_dir.path() + "/Tolvan.conf");
    Notify m_notify{QDBusConnection(QStringLiteral("tolvan-inbox-no-bus"))};
    std::unique_ptr<InviteStore> m_invites;
    std::unique_ptr<BoardStore> m_board;
    // It is declared last so it is destroyed first, before the board and the invites it points to.
    std::unique_ptr<FeedbackInbox> m_inbox;
    QList<Shown> m_toasts;
    Identity m_reviewer = newIdentity();
};

} // namespace tolvan::test
