/*
 * Sends the edits of the draft in this folder to a maker, or saves them as a file, and carries the
 * reviewer's other actions: checking for replies, sending a verdict, clearing the draft and adding
 * screenshots taken before an invite. showSendWindow brings back a window the user still holds,
 * else openSendWindow builds a SendView whose callbacks write to the session store and, on send,
 * wait for the keyring before sendFeedback. sendFeedback seals and posts the package, then posted
 * archives the sent entries and records them in the SentStore, or postFailed offers the save panel
 * instead. Verdicts take the same keyring wait in sendVerdict before sendVerdictWithKeys seals and
 * posts them. Every deferred callback holds a QPointer to this object and does nothing once it is
 * gone.
 */
#include "review/ReviewActions.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Identity.h"
#include "exchange/RecipientStore.h"
#include "foundation/CanonicalJson.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "mailbox/Mailbox.h"
#include "platform/FileManager.h"
#include "review/KeysAlert.h"
#include "review/OnScreen.h"
#include "review/Prompts.h"
#include "review/SendView.h"
#include "session/SessionStore.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvan {
namespace {

constexpr double toastSeconds = 2;

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

// Clamps a count into int range for the %n plural forms, which take an int: -3 gives 0, 5000000000
// gives INT_MAX.
int count(qint64 n)
{
    return int(std::clamp<qint64>(n, 0, INT_MAX));
}

// Counts the entries that are screenshots, leaving out the overview: three entries, one of them
// the overview, give 2.
qint64 shots(const QList<SessionEntry>& entries)
{
    return std::count_if(entries.cbegin(), entries.cend(), [](const SessionEntry& entry) { return !entry.isOverview(); });
}

// The notes without a screenshot the package takes: those of the draft's
// record as it is now; a record that does not read gives none.
QList<TextNote> draftNotes(const QString& draft)
{
    const std::optional<Session> session = Session::load(draft);
    // A session that loads but has no notes gives an empty list, the same as one that does not
    // load.
    return session ? session->notes.value_or(QList<TextNote>{}) : QList<TextNote>{};
}

// Blank or whitespace-only text gives no comment; any other text is kept as typed, untrimmed, so "
// ok " stays " ok ".
std::optional<QString> commentOf(const QString& comment)
{
    if (comment.trimmed().isEmpty())
        return std::nullopt;
    return comment;
}

QString noRecipient()
{
    // Shared by sendFeedback and saveFeedback when the invite shown in the window is not among the
    // accepted recipients.
    return ReviewActions::tr("Add an invite first: there is no one to send to.");
}

} // namespace

ReviewActions::ReviewActions(Services services, QObject* parent)
    : QObject(parent),
      m_services(services)
{
    // The default shows a saved package in the file manager; saveFeedback calls it only when it is
    // set.
    reveal = [](const QString& file) { FileManager::reveal(file); };
}

ReviewActions::~ReviewActions() = default;

QWidget* ReviewActions::sendWindow() const
{
    return m_window.get();
}

SendView* ReviewActions::sendView() const
{
    return m_view.data();
}

void ReviewActions::closeSendWindow()
{
    // Only closes: m_window keeps the hidden window, which held() then reports as not held, so the
    // next showSendWindow builds a new one.
    if (m_window)
        m_window->close();
}

QString ReviewActions::editTitle(const QList<SessionEntry>& entries, const QString& comment)
{
    // The same title the inbox gives these entries, with a blank comment treated as none.
    return FeedbackInbox::title(entries, commentOf(comment));
}

QByteArray ReviewActions::verdictJson(const QString& refersTo, bool accept)
{
    // The verdict is the text of the edit's new state, confirmed when accepted and returned
    // otherwise.
    const BoardStore::Verdict verdict{refersTo, toString(accept ? EditState::confirmed : EditState::returned)};
    // A canonical encoding that fails yields empty bytes, which are still sealed as verdict.json.
    return canonicalJSON(QJsonObject{{QStringLiteral("refersTo"), verdict.refersTo},
                                     {QStringLiteral("verdict"), verdict.verdict}})
        .value_or(QByteArray());
}

std::optional<Invite> ReviewActions::accepted(const QString& id) const
{
    // A linear search of the accepted recipients; an invite removed since the window opened gives
    // none.
    for (const Invite& invite : m_services.recipients.recipients()) {
        if (invite.id() == id)
            return invite;
    }
    return std::nullopt;
}

void ReviewActions::showSendWindow()
{
    // The window the user still has (behind others, minimized, on another
    // workspace) holds their comment and name: it comes back as it is.
    if (m_services.prompts.held(m_window.get())) {
        m_services.prompts.bringForward(m_window.get());
        return;
    }
    // The makers added are behind the locked keyring: the one prompt of
    // the click, then the window with them, or the keys alert.
    if (m_services.recipients.waitingForKey()) {
        // The keyring wait may end after this object is gone, so the callback checks the pointer
        // before using it.
        const QPointer<ReviewActions> self(this);
        DeviceKeys::shared().whenReachable(this, [self] {
            if (!self)
                return;
            // Unlocking can still leave the recipients unread, and then the keys alert takes the
            // place of the window.
            if (self->m_services.recipients.waitingForKey())
                KeysAlert::show(self->m_services.prompts, Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message());
            else
                self->openSendWindow();
        });
        return;
    }
    openSendWindow();
}

QFuture<void> ReviewActions::checkReplies()
{
    // The promise is finished on every path (object gone, no identity, fetch done), so the
    // returned future always ends.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QPointer<ReviewActions> self(this);
    DeviceKeys::shared().whenReachable(this, [self, promise] {
        if (!self) {
            promise->finish();
            return;
        }
        // A mailbox without an identity to read replies with gets the keys alert and no fetch.
        if (Mailbox::isAvailable() && !Identity::current()) {
            KeysAlert::show(self->m_services.prompts, Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message());
            promise->finish();
            return;
        }
        // The fetched items are ignored here; the store keeps them itself.
        self->m_services.sent.fetchReplies().then(self.data(), [promise](const QList<SentStore::Sent>&) {
            promise->finish();
        });
    });
    return promise->future();
}

void ReviewActions::openSendWindow()
{
    // At most one send window: any earlier one is closed and dropped before a new one is built,
    // even when no draft follows.
    if (m_window) {
        m_window->close();
        m_window.reset();
    }
    const std::optional<SessionStore::Last> draft = m_services.sessions.sessionHere();
    // No draft in this folder: no window opens.
    if (!draft)
        return;
    const std::optional<Invite> recipient = m_services.recipients.current();
    const QString dir = draft->dir;
    SessionStore& sessions = m_services.sessions;
    QPointer<ReviewActions> self(this);

    SendView::Callbacks callbacks;
    // The callbacks capture the draft folder fixed when the window opened and write each change
    // straight to the session store.
    callbacks.onRemove = [&sessions, dir](qint64 index) { sessions.deleteShot({index}, dir); };
    callbacks.onNotesChanged = [&sessions, dir](const QHash<qint64, QString>& notes) {
        for (auto it = notes.cbegin(); it != notes.cend(); ++it)
            sessions.setNote(it.value(), it.key(), dir);
    };
    callbacks.onTextNotesChanged = [&sessions, dir](const QList<TextNote>& notes) { sessions.setTextNotes(notes, dir); };
    callbacks.onSend = [self, dir, recipient](const QList<SessionEntry>& entries, const QString& name,
                                              const QString& comment) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        // The keyring may ask to be unlocked first (the one prompt of the
        // click): the view then learns the outcome later.
        auto waiting = std::make_shared<bool>(false);
        // If whenReachable runs the callback at once, waiting is still false and the error is
        // returned to the view directly through atOnce; if it runs later, waiting is already true
        // and only an error reaches the view, with sending ended. Success needs nothing here, as
        // posted and postFailed take over.
        auto atOnce = std::make_shared<std::optional<QString>>();
        const QPointer<SendView> view = self->m_view;
        DeviceKeys::shared().whenReachable(self, [self, view, waiting, atOnce, entries, dir, name, comment, recipient] {
            const std::optional<QString> error = self->sendFeedback(entries, dir, name, comment, recipient);
            if (!*waiting)
                *atOnce = error;
            else if (error && view) {
                view->setError(error);
                view->endSending();
            }
        });
        *waiting = true;
        return *atOnce;
    };
    callbacks.onCancel = [self] {
        if (self)
            self->closeSendWindow();
    };

    // Only a title and a close button: no minimize or maximize buttons.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                         | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("sendWindow"));
    window->setWindowTitle(tr("Send edits"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is exactly the view's size, and follows it (an error line).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* view = new SendView(dir, draft->session, recipient, std::move(callbacks), m_services.prefs,
                              [] { return Mailbox::isAvailable(); });
    layout->addWidget(view);
    window->adjustSize();
    // Centred in the primary screen's available area; with no primary screen the window stays
    // where it was placed.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // m_view is set before the window shows, so callbacks that run from then on reach it.
    m_view = view;
    m_window = std::move(window);
    m_services.prompts.bringForward(m_window.get());
    // Marked after showing, so held() counts the window as arriving for its first two seconds.
    OnScreen::watch(m_window.get());
}

std::optional<QString> ReviewActions::sendFeedback(const QList<SessionEntry>& entries, const QString& draft,
                                                   const QString& name, const QString& comment,
                                                   const std::optional<Invite>& to)
{
    // Without a mailbox the save panel takes over; its outcome reaches the view later, so nothing
    // is returned now.
    if (!Mailbox::isAvailable()) {
        QPointer<SendView> view = m_view;
        saveFeedback(entries, draft, name, comment, to, [view](const std::optional<QString>& error) {
            if (view)
                view->setError(error);
        });
        return std::nullopt;
    }
    // Sealed for the invite the window showed, and only while it is accepted.
    const std::optional<Invite> recipient = to ? accepted(to->id()) : std::nullopt;
    if (!recipient)
        return noRecipient();
    // Notes are read from the draft as it is now, not as the window showed them.
    const QList<TextNote> notes = draftNotes(draft);
    std::expected<FeedbackPackage::Sealed, FeedbackPackage::Failure> sealed
        = FeedbackPackage::seal(entries, notes, draft, name, commentOf(comment), *recipient, std::nullopt, {});
    if (!sealed) {
        return said(sealed.error());
    }

    // The note numbers sealed are kept so that archiving takes exactly those notes.
    QList<qint64> noteNumbers;
    for (const TextNote& note : notes)
        noteNumbers.append(note.number);
    const QString id = sealed->id;
    const Invite invite = *recipient;
    QPointer<ReviewActions> self(this);
    // m_posts counts the posts in flight; it goes down in the result callback, which runs only
    // while this object lives.
    ++m_posts;
    Mailbox::post(std::move(sealed->bytes), invite)
        .then(this, [self, invite, id, entries, noteNumbers, draft, name, comment](const Mailbox::Result<void>& result) {
            if (!self)
                return;
            --self->m_posts;
            if (result)
                self->posted(invite, id, entries, noteNumbers, draft, comment);
            else
                self->postFailed(result.error().message(), entries, draft, name, comment, invite);
        });
    return std::nullopt;
}

void ReviewActions::posted(const Invite& to, const QString& id, const QList<SessionEntry>& entries,
                           const QList<qint64>& notes, const QString& draft, const QString& comment)
{
    QList<qint64> indices;
    for (const SessionEntry& entry : entries)
        indices.append(entry.index);
    // What joined the draft during the upload stays in it, unsent.
    const std::optional<QString> archive = m_services.sessions.archiveSent(draft, indices, notes);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // sentAt and updatedAt share one UTC moment; folder is the archive folder's own name, none
    // when archiving gave no path.
    m_services.sent.append(SentStore::Sent{.id = id,
                                           .recipient = to.id(),
                                           .maker = to.name,
                                           .label = to.label,
                                           .title = editTitle(entries, comment),
                                           .images = shots(entries),
                                           .sentAt = now,
                                           .state = EditState::sent,
                                           .note = std::nullopt,
                                           .folder = archive ? std::optional(QDir(*archive).dirName()) : std::nullopt,
                                           .replyAt = std::nullopt,
                                           .updatedAt = now});
    closeSendWindow();
    // The toast counts screenshots only, the overview left out.
    Toast::show(L10n::format(tr("Sent to %@: %n screenshots", nullptr, count(shots(entries))), {to.name}), toastSeconds);
}

void ReviewActions::postFailed(const QString& why, const QList<SessionEntry>& entries, const QString& draft,
                               const QString& name, const QString& comment, const Invite& to)
{
    logError(QStringLiteral("package not posted: ") + why);
    // The view leaves its sending state before the alert asks what to do.
    if (m_view)
        m_view->endSending();
    QPointer<ReviewActions> self(this);
    m_services.prompts.alert(
        {.message = tr("The edits were not sent"), .informative = why, .buttons = {tr("Save as a file…"), tr("Cancel")}},
        [self, entries, draft, name, comment, to](int chosen) {
            // Only the first button, "Save as a file…", saves; Cancel and an alert ended without
            // an answer (-1) do nothing.
            if (!self || chosen != 0)
                return;
            self->saveFeedback(entries, draft, name, comment, to, [](const std::optional<QString>& error) {
                // No view asked for this save: its failure is said here.
                if (error)
                    Toast::show(*error, toastSeconds);
            });
        });
}

void ReviewActions::saveFeedback(const QList<SessionEntry>& entries, const QString& draft, const QString& name,
                                 const QString& comment, const std::optional<Invite>& to,
                                 std::function<void(const std::optional<QString>&)> done)
{
    // The invite must still be accepted; otherwise the save panel never opens and done gets the
    // no-recipient message.
    if (!to || !accepted(to->id())) {
        done(noRecipient());
        return;
    }
    QPointer<ReviewActions> self(this);
    const Invite invite = *accepted(to->id());
    m_services.prompts.save(
        {.message = tr("Where to save the edits"), .suggestedName = FeedbackPackage::fileName(name), .startIn = {}},
        [self, entries, draft, name, comment, invite, done](const std::optional<QString>& file) {
            // A cancelled panel or an empty path ends without an error.
            if (!self || !file || file->isEmpty()) {
                done(std::nullopt);
                return;
            }
            const QList<TextNote> notes = draftNotes(draft);
            // Sealed after the file is chosen, so notes added while the panel was open go too.
            const auto sealed
                = FeedbackPackage::seal(entries, notes, draft, name, commentOf(comment), invite, std::nullopt, {});
            if (!sealed) {
                logError(QStringLiteral("package failed: ") + sealed.error().caseName());
                done(self->said(sealed.error()));
                return;
            }
            QSaveFile out(*file);
            // QSaveFile writes to a temporary file and replaces the target only on commit; a short
            // write or a failed commit leaves the target as it was.
            if (!out.open(QIODevice::WriteOnly) || out.write(sealed->bytes) != sealed->bytes.size() || !out.commit()) {
                logError(QStringLiteral("package failed: ") + out.errorString());
                done(L10n::format(tr("The file could not be written: %@"), {out.errorString()}));
                return;
            }
            QList<qint64> indices;
            for (const SessionEntry& entry : entries)
                indices.append(entry.index);
            QList<qint64> numbers;
            for (const TextNote& note : notes)
                numbers.append(note.number);
            // Archived only after the file is written, so a failed save leaves the draft whole.
            self->m_services.sessions.archiveSent(draft, indices, numbers);
            self->closeSendWindow();
            if (self->reveal)
                self->reveal(*file);
            // The toast counts every entry given, by entries.size().
            Toast::show(tr("Edits saved: %n screenshots", nullptr, count(entries.size())), toastSeconds);
            done(std::nullopt);
        });
}

void ReviewActions::clearDraft()
{
    const std::optional<SessionStore::Last> draft = m_services.sessions.sessionHere();
    if (!draft)
        return;
    QPointer<ReviewActions> self(this);
    const QString dir = draft->dir;
    // The folder is captured when asking; only the first button, Clear, clears it.
    m_services.prompts.alert({.message = tr("Clear the draft?"),
                              .informative = tr("Its screenshots and notes go to the Trash."),
                              .buttons = {tr("Clear"), tr("Cancel")}},
                             [self, dir](int chosen) {
                                 if (self && chosen == 0)
                                     self->m_services.sessions.clearDraft(dir);
                             });
}

void ReviewActions::offerEarlierShots(const Invite& invite)
{
    // Nothing is offered when there are no screenshots or notes waiting without an invite.
    const std::optional<SessionStore::Waiting> waiting = m_services.sessions.unaddressed();
    if (!waiting)
        return;
    const QString informative
        = L10n::format(tr("Taken before the invite: %@."),
                       {tr("%n screenshots", nullptr, count(waiting->shots)) + QStringLiteral(" · ")
                        + tr("%n notes", nullptr, count(waiting->notes))})
          + u' '
          + L10n::format(tr("If you add them, they go with the edits for %@ · %@. If not now, the menu offers them again."),
                         {invite.name, invite.label});
    QPointer<ReviewActions> self(this);
    // activate is false: the question shows without pulling the program to the front.
    m_services.prompts.alert({.message = L10n::format(tr("Add the earlier screenshots to the edits for %@?"), {invite.name}),
                              .informative = informative,
                              .buttons = {tr("Add"), tr("Not now")},
                              .activate = false},
                             [self](int chosen) {
                                 if (self && chosen == 0)
                                     self->addEarlierShots();
                             });
}

void ReviewActions::addEarlierShots()
{
    // The result is how many were carried into the draft; zero gives no toast.
    const std::expected<qint64, SessionStore::Error> added = m_services.sessions.carryUnaddressed();
    if (!added) {
        logError(QStringLiteral("earlier shots not added: ") + added.error().caseName());
        Toast::show(tr("The earlier screenshots could not be added."), toastSeconds);
        return;
    }
    if (*added > 0)
        Toast::show(tr("Earlier screenshots added: %n", nullptr, count(*added)), toastSeconds);
}

QFuture<std::optional<QString>> ReviewActions::sendVerdict(const SentStore::Sent& sent, bool accept,
                                                           const QString& comment)
{
    // The keyring may ask to be unlocked first: the one prompt of the click.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    const QPointer<ReviewActions> self(this);
    DeviceKeys::shared().whenReachable(this, [self, promise, sent, accept, comment] {
        if (!self) {
            promise->addResult(std::nullopt);
            promise->finish();
            return;
        }
        self->sendVerdictWithKeys(sent, accept, comment).then([promise](const std::optional<QString>& answer) {
            promise->addResult(answer);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<std::optional<QString>> ReviewActions::sendVerdictWithKeys(const SentStore::Sent& sent, bool accept,
                                                                   const QString& comment)
{
    using Answer = std::optional<QString>;
    const std::optional<Invite> recipient = accepted(sent.recipient);
    // A recipient missing while the keyring still holds them back gets the keys alert's text, not
    // the gone-invite message.
    if (!recipient && m_services.recipients.waitingForKey()) {
        // Not gone: behind the keyring that stayed locked.
        return QtFuture::makeReadyFuture(
            Answer(KeysAlert::show(m_services.prompts, Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message())));
    }
    if (!recipient)
        return QtFuture::makeReadyFuture(Answer(tr("The invite for these edits is gone: ask for a new link.")));
    const QByteArray verdict = verdictJson(sent.id, accept);
    const QString trimmed = comment.trimmed();
    // A verdict package carries no screenshots or notes, uses the temporary folder as its draft,
    // the trimmed comment (none when blank), the kind "verdict" and one extra file, verdict.json.
    const auto sealed = FeedbackPackage::seal({}, {}, QDir::tempPath(), m_services.prefs.displayName(),
                                              trimmed.isEmpty() ? std::nullopt : std::optional(trimmed), *recipient,
                                              QStringLiteral("verdict"), {{QStringLiteral("verdict.json"), verdict}});
    if (!sealed) {
        return QtFuture::makeReadyFuture(Answer(said(sealed.error())));
    }
    QPointer<ReviewActions> self(this);
    const QString id = sent.id;
    return Mailbox::post(sealed->bytes, *recipient).then(this, [self, id, accept](const Mailbox::Result<void>& result) {
        if (!result)
            return Answer(result.error().message());
        // The store moves to the new state only after the post succeeds; if this object is gone by
        // then, the store is left as it was and the answer is still none.
        if (self)
            self->m_services.sent.set(id, accept ? EditState::confirmed : EditState::returned);
        logInfo(accept ? QStringLiteral("review: verdict sent (accepted)") : QStringLiteral("review: verdict sent (returned)"));
        return Answer();
    });
}

QString ReviewActions::said(const FeedbackPackage::Failure& failure)
{
    // A missing-keys failure also shows the keys alert, and returns that alert's text.
    if (failure.kind == FeedbackPackage::Failure::Kind::noKeys)
        return KeysAlert::show(m_services.prompts, failure.message());
    return failure.message();
}

std::optional<Session> ReviewActions::session(const QString& folder)
{
    // Loads the session kept in an archived folder; none when it does not read.
    return Session::load(folder);
}

} // namespace tolvan
