/*
 * Joins received edits packages to the user's projects and to the edits window. A package file is
 * read within a size limit and handed to the inbox, then either refused in an alert or announced
 * in a toast before the window opens. Accepting places the item in a project folder, chosen in a
 * panel when the item names none, and then copies the agent's command, first offering to write the
 * agent's skill when the project lacks it. The views reach back through callbacks that hold a
 * QPointer, so a call after this object is gone does nothing. Hand moves and mail checks wait for
 * the device keys and show the keys alert when the mailbox is available but no identity exists.
 */
#include "review/EditsActions.h"

#include "core/L10n.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/ZipReader.h"
#include "inbox/BoardStore.h"
#include "inbox/InboxFiles.h"
#include "mailbox/Mailbox.h"
#include "platform/FileManager.h"
#include "review/BoardView.h"
#include "review/InboxView.h"
#include "review/KeysAlert.h"
#include "review/OnScreen.h"
#include "review/Prompts.h"
#include "session/Agent.h"
#include "session/PasteboardWriter.h"
#include "session/SkillWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPromise>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvan {

namespace {

// Both helpers log under the output category and differ only in level.
void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

bool isOverview(const SessionEntry& entry)
{
    // Only a kind of exactly "overview" makes an overview; an entry with no kind is a shot.
    return entry.kind.value_or(QString()) == u"overview";
}

// The first image of a file in the package folder; none when its name could
// reach outside the folder or it does not decode.
std::optional<QImage> readImage(const QString& folder, const QString& file)
{
    if (!ZipReader::safeName(file))
        return std::nullopt;
    QImageReader reader(QDir(folder).filePath(file));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

// makeInvite only logs, fetch asks the mailbox and reveal opens the file manager; the callbacks
// below check each one before calling it, so an empty function is skipped.
EditsActions::EditsActions(Services services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services))
{
    makeInvite = [] { logInfo(QStringLiteral("invite: making an invite is not available here")); };
    fetch = [] { return Mailbox::fetch(); };
    reveal = [](const QString& folder) { FileManager::reveal(folder); };
}

EditsActions::~EditsActions() = default;

void EditsActions::receivePackage(const QString& path)
{
    // Only a regular file no bigger than a sealed package can be is read:
    // a pipe would block and a huge file would fill the memory.
    const auto file = InboxFiles::readRegular(path, maxPackageBytes);
    std::optional<QString> refusal;
    std::optional<FeedbackInbox::Item> item;
    // The size is checked again after reading; an unreadable file and an oversized one both show
    // as a damaged package.
    if (!file || file->bytes.size() > maxPackageBytes) {
        logError(QStringLiteral("inbox: package file not read: %1").arg(Log::shortPath(path)));
        refusal = FeedbackPackage::Failure::of(FeedbackPackage::Failure::Kind::damaged).message();
    } else {
        const auto received = m_services.inbox.receive(file->bytes, false);
        if (!received) {
            logError(QStringLiteral("inbox: package file refused: %1").arg(received.error().message()));
            refusal = received.error().message();
        } else {
            item = *received;
        }
    }
    // Each refusal ends in one alert with a single OK whose answer is ignored, and the edits
    // window is not opened.
    if (refusal) {
        Prompts::Alert alert;
        alert.message = tr("These edits cannot be opened");
        alert.informative = *refusal;
        alert.buttons = {tr("OK")};
        m_services.prompts.alert(alert, [](int) {});
        return;
    }
    // The toast names the sender and the number of screenshots, with %n choosing the plural form.
    if (item)
        Toast::show(L10n::format(tr("Edits from %@: %n screenshots", nullptr, int(item->manifest.counts.images)),
                                 {item->manifest.from.name}),
                    toastSeconds);
    // showInbox brings an already open window forward rather than opening a second one.
    showInbox();
}

void EditsActions::acceptPackage(const FeedbackInbox::Item& item)
{
    // Only a folder counts as the project: a file of that name is no project.
    if (item.project && !item.project->isEmpty() && QFileInfo(*item.project).isDir()) {
        acceptInto(item, *item.project);
        return;
    }
    // An item with no userFeedback flag counts as ordinary edits.
    const bool buyers = item.userFeedback.value_or(false);
    Prompts::FolderPanel panel;
    panel.message = buyers ? tr("Choose the project buyers' feedback on Tolvan goes into")
                           : tr("Choose the project these edits are for");
    panel.prompt = tr("Choose");
    panel.startIn = m_services.prefs.projectURL();
    const QPointer<EditsActions> self(this);
    // The panel may answer after this object is gone; the item is copied into the callback, and no
    // folder or an empty one means the choice was cancelled and nothing happens.
    m_services.prompts.folder(panel, [self, item](std::optional<QString> folder) {
        if (self && folder && !folder->isEmpty())
            self->acceptInto(item, *folder);
    });
}

EditsActions::Hand EditsActions::hand(bool userFeedback, const QString& agentRaw)
{
    // Agent text that does not parse falls back to claudeCode, both here and in acceptInto.
    const Agent agent = fromString<Agent>(agentRaw).value_or(Agent::claudeCode);
    Hand hand;
    hand.skillPath = userFeedback ? SkillWriter::userFeedbackPath(agent) : SkillWriter::fixesPath(agent);
    hand.templateName
        = userFeedback ? QString(SkillWriter::userFeedbackTemplate) : QString(SkillWriter::fixesTemplate);
    hand.command = userFeedback ? QStringLiteral("/userfeedback") : QStringLiteral("/fixes");
    // Codex takes a dollar sign in place of the slash: "/fixes" becomes "$fixes", "/userfeedback"
    // becomes "$userfeedback".
    if (agent == Agent::codex)
        hand.command.replace(0, 1, u'$');
    return hand;
}

void EditsActions::acceptInto(const FeedbackInbox::Item& item, const QString& project)
{
    const auto accepted = m_services.inbox.accept(item, project);
    // On failure the inbox's message is shown and logged, and the agent steps below are skipped.
    if (!accepted) {
        logError(QStringLiteral("inbox: package not accepted: %1").arg(accepted.error()));
        Toast::show(accepted.error(), toastSeconds);
        return;
    }
    const Agent agent = fromString<Agent>(m_services.prefs.agentRaw()).value_or(Agent::claudeCode);
    // The chat agent gets neither a copied command nor a skill offer.
    if (agent == Agent::chat) {
        Toast::show(tr("Accepted"), toastSeconds);
        return;
    }
    const bool buyers = item.userFeedback.value_or(false);
    const Hand hand = EditsActions::hand(buyers, m_services.prefs.agentRaw());
    // finish captures the command and agent by value, so it can still run from the alert's
    // callback after this call returns.
    auto finish = [command = hand.command, agent] {
        // Marked private, so a note added to the last shot does not take
        // the command for the shot's own output and overwrite it.
        PasteboardWriter::writePrivate(command);
        // "other" names no program, so the toast says "your editor" instead of a title.
        const QString toast = agent == Agent::other
                                  ? L10n::format(tr("Accepted. %@ is copied — paste it into your editor and press Return"),
                                                 {command})
                                  : L10n::format(tr("Accepted. %@ is copied — paste it into %@ and press Return"),
                                                 {command, title(agent)});
        Toast::show(toast, commandToastSeconds);
    };
    // Any skill state other than missing (already present in whatever form) skips the offer.
    if (SkillWriter::state(project, hand.skillPath, hand.templateName) != SkillWriter::State::missing) {
        finish();
        return;
    }
    Prompts::Alert alert;
    // cleanPath drops a trailing separator, so the name is the folder's own: "/work/app/" gives
    // "app" rather than an empty name.
    alert.message = L10n::format(tr("Add %@ to %@?"), {hand.command, QFileInfo(QDir::cleanPath(project)).fileName()});
    alert.informative = L10n::format(
        buyers ? tr("Your agent then reads buyers' feedback with one word, sums up what each asks for, and waits for "
                    "your answer before changing anything. Tolvan writes %@.")
               : tr("Your agent then reads these edits with one word, tells you what they ask for, and waits for your "
                    "answer before changing anything. Tolvan writes %@."),
        {hand.skillPath});
    alert.buttons = {tr("Add"), tr("Not now")};
    // Answer 0 is "Add"; a failed install is only logged, and the command is copied after either
    // answer.
    m_services.prompts.alert(alert, [project, agent, buyers, finish](int answer) {
        if (answer == 0) {
            const auto installed = buyers ? SkillWriter::installUserFeedback(project, agent)
                                          : SkillWriter::installFeedback(project, agent);
            if (!installed)
                logError(QStringLiteral("inbox: skill not added: %1").arg(installed.error().caseName()));
        }
        finish();
    });
}

void EditsActions::decline(const FeedbackInbox::Item& item)
{
    // The id is taken before the drop, so remember and board.declined still have it even if the
    // drop removes the data the item was read from.
    const QString id = item.manifest.id;
    m_services.inbox.remember(id);
    m_services.inbox.drop(item);
    m_services.board.declined(id);
    logInfo(QStringLiteral("inbox: package declined"));
}

std::optional<EditsActions::ChatPlan> EditsActions::chatPlan(const QList<SessionEntry>& entries, int part,
                                                             bool chatOverview)
{
    QList<SessionEntry> shots;
    QList<SessionEntry> overviews;
    for (const SessionEntry& entry : entries)
        (isOverview(entry) ? overviews : shots).append(entry);
    // A folder with no shots gives no plan, whatever overviews it has.
    if (shots.isEmpty())
        return std::nullopt;
    ChatPlan plan;
    // Parts round up: 9 shots with a part size of 4 give (9 + 3) / 4 = 3 parts. The part asked for
    // is clamped into range, so -1 gives the first and 7 of 3 gives the last.
    plan.parts = int((shots.size() + chatPartSize - 1) / chatPartSize);
    plan.part = std::clamp(part, 0, plan.parts - 1);
    // Only a single part with exactly one overview numbers shots by their area, and a shot without
    // one gets no number. Otherwise numbers run across parts: with a part size of 4, the second
    // part numbers its shots 5 to 8.
    const bool single = plan.parts == 1 && overviews.size() == 1;
    const qsizetype first = qsizetype(plan.part) * chatPartSize;
    for (qsizetype i = first; i < std::min(shots.size(), first + chatPartSize); ++i) {
        std::optional<int> number;
        if (single) {
            if (shots[i].area)
                number = int(*shots[i].area);
        } else {
            number = int(i) + 1;
        }
        plan.shots.append({shots[i], number});
    }
    // The overview goes along only in that single case, and only when the chatOverview preference
    // allows it.
    if (single && chatOverview)
        plan.overview = overviews.first();
    return plan;
}

QString EditsActions::chatTitle(const QString& from, const ChatPlan& plan)
{
    if (plan.parts >= 2)
        return L10n::format(tr("Edits from %@ · part %lld of %lld"), {from, plan.part + 1, plan.parts});
    return L10n::format(tr("Edits from %@"), {from});
}

int EditsActions::copyEditsForChat(const FeedbackInbox::Item& item, int part)
{
    const QString folder = m_services.inbox.folder(item.manifest.id);
    const auto plan = chatPlan(InboxFiles::entries(folder), part, m_services.prefs.chatOverview());
    if (!plan)
        return 0;
    QList<ChatPicture::Block> blocks;
    for (const ChatPlan::Shot& shot : plan->shots) {
        std::optional<QImage> image = readImage(folder, shot.entry.file);
        // A shot whose image does not read is left out without a message; only when none is left
        // does the copy fail.
        if (!image)
            continue;
        ChatPicture::Block block;
        block.image = std::move(*image);
        block.pointScale = 1;
        block.note = shot.entry.note.value_or(QString()).trimmed();
        block.number = shot.number;
        blocks.append(std::move(block));
    }
    std::optional<QImage> overview;
    if (plan->overview)
        overview = readImage(folder, plan->overview->file);
    // No blocks, no copyForChat service, or a failed copy all end in the same toast and 0; success
    // returns the number of parts.
    const bool copied = !blocks.isEmpty() && m_services.copyForChat
                        && m_services.copyForChat(blocks, overview, chatTitle(item.manifest.from.name, *plan));
    if (!copied) {
        Toast::show(tr("Could not make the picture for the chat."), toastSeconds);
        return 0;
    }
    Toast::show(plan->parts >= 2 ? L10n::format(tr("Part %lld of %lld copied — paste it into the chat"),
                                                {plan->part + 1, plan->parts})
                                 : tr("Copied — paste it into the chat"),
                toastSeconds);
    return plan->parts;
}

QWidget* EditsActions::window() const
{
    // Empty until showInbox first builds the window.
    return m_window.get();
}

BoardView* EditsActions::boardView() const
{
    return m_board;
}

void EditsActions::moveByHand(const QString& id, EditState state)
{
    // The card moves at once; its reply needs the keys: the one prompt of
    // the move, then the reply, or the keys alert and the reply waits for
    // the keys (the board sends it once they are there).
    m_services.board.move(id, state);
    const QPointer<EditsActions> self(this);
    // The callback checks self as well, because it may run after this object is gone.
    DeviceKeys::shared().whenReachable(this, [self] {
        if (!self)
            return;
        if (Mailbox::isAvailable() && !Identity::current())
            KeysAlert::show(self->m_services.prompts, Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message());
        else
            self->m_services.board.syncReplies();
    });
}

QFuture<qint64> EditsActions::checkNow()
{
    // The promise is shared so the keys callback and the fetch continuation can both finish it.
    // The future carries 0 when this object or fetch is gone, -1 when the keys are missing, and
    // otherwise the fetch's count.
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    const QPointer<EditsActions> self(this);
    DeviceKeys::shared().whenReachable(this, [self, promise] {
        if (!self || !self->fetch) {
            promise->addResult(0);
            promise->finish();
            return;
        }
        if (Mailbox::isAvailable() && !Identity::current()) {
            // No check runs without the keys: -1 says so, and no "Nothing new".
            KeysAlert::show(self->m_services.prompts, Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message());
            promise->addResult(-1);
            promise->finish();
            return;
        }
        // The fetch continuation holds only the promise, so it finishes the future even after this
        // object is gone.
        self->fetch().then([promise](qint64 taken) {
            promise->addResult(taken);
            promise->finish();
        });
    });
    return promise->future();
}

void EditsActions::showInbox()
{
    // A window the prompts still hold is only brought forward; the views and callbacks below are
    // built only for a new window.
    if (m_services.prompts.held(m_window.get())) {
        m_services.prompts.bringForward(m_window.get());
        return;
    }
    // A closed window (or one gone from the screen) is never shown again: a
    // new one starts afresh.
    const QPointer<EditsActions> self(this);
    InboxView::Callbacks callbacks;
    callbacks.onAccept = [self](const FeedbackInbox::Item& item) {
        if (self)
            self->acceptPackage(item);
    };
    callbacks.onDecline = [self](const FeedbackInbox::Item& item) {
        if (self)
            self->decline(item);
    };
    callbacks.onChat = [self](const FeedbackInbox::Item& item, int part) {
        return self ? self->copyEditsForChat(item, part) : 0;
    };
    // The inbox view is handed to the board as one of its parts rather than shown on its own.
    auto* inbox = new InboxView(m_services.inbox, m_services.prefs, std::move(callbacks));
    BoardView::Services services{.board = m_services.board,
                                 .inbox = m_services.inbox,
                                 .inboxView = inbox,
                                 .onInvite = [self] {
                                     if (self && self->makeInvite)
                                         self->makeInvite();
                                 },
                                 .fetch =
                                     [self] {
                                         return self ? self->checkNow() : QtFuture::makeReadyFuture(qint64(0));
                                     },
                                 .reveal = [self](const QString& folder) {
                                     if (self && self->reveal)
                                         self->reveal(folder);
                                 },
                                 .move = [self](const QString& id, EditState state) {
                                     if (self)
                                         self->moveByHand(id, state);
                                 },
                                 .interval = refreshInterval};
    // The window opens on the board tab when the inbox is empty, otherwise on the inbox tab.
    const auto first = m_services.inbox.items().isEmpty() ? BoardView::Tab::board : BoardView::Tab::inbox;
    auto* board = new BoardView(std::move(services), first);

    // A top-level window with no parent, owned by m_window; replacing m_window below destroys any
    // earlier window.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("editsWindow"));
    window->setWindowTitle(tr("Edits"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(board);
    window->setMinimumSize(BoardView::minimum);
    window->resize(BoardView::ideal);
    // The window is centred on the primary screen's available area; with no screen it keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), BoardView::ideal);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // m_board and m_window are replaced together, so boardView() and window() always refer to the
    // same window.
    m_board = board;
    m_window = std::move(window);
    m_services.prompts.bringForward(m_window.get());
    OnScreen::watch(m_window.get());
}

} // namespace tolvan
