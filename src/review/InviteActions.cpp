/*
 * Runs both ends of an invite. On the reviewer's side, pasted or clipboard text is parsed as a
 * long invite or resolved as a short link through the mailbox, confirmed in an alert, and added as
 * a recipient once the device keys are reachable. On the maker's side, a dialog takes a project
 * name and a reviewer, the invite store makes the invite, the mailbox registers it, and the
 * resulting link is copied and shown. The replaceable function members set in the constructor are
 * checked before each use. `m_pending` counts mailbox requests still running, and every
 * asynchronous callback first checks a QPointer to this object, which may be gone by the time the
 * answer arrives.
 */
#include "review/InviteActions.h"

#include "core/AppMode.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "exchange/RecipientStore.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "mailbox/InviteSync.h"
#include "mailbox/Mailbox.h"
#include "mailbox/ShortLink.h"
#include "review/KeysAlert.h"
#include "review/LinkField.h"
#include "review/Prompts.h"
#include "session/PasteboardWriter.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// The paragraphs of an alert's informative text.
QString paragraphs(const QStringList& parts)
{
    // A blank line between paragraphs, because the alert shows its informative text as one plain
    // string.
    return parts.join(QStringLiteral("\n\n"));
}

// An accessory the dialog did not take over (a test's runner answers
// without one) goes once the answer is read.
void dropUnshown(QWidget* accessory)
{
    // The dialog gives a shown accessory a parent, so only an unparented one is removed here.
    // deleteLater defers the delete until control returns to the event loop, so the caller can
    // still finish using the widget.
    if (accessory && !accessory->parentWidget())
        accessory->deleteLater();
}

// The keyboard to `field` once its alert is on the screen.
void focusWhenShown(const QPointer<QLineEdit>& field)
{
    // A widget without a parent is its own window, so the focus is set only after the alert has
    // placed the field inside itself. A field already deleted or never shown is left alone.
    if (field && field->window() != field)
        field->setFocus(Qt::OtherFocusReason);
}

// The small caption above each field of the invite dialog: 11 px, medium weight, in the
// placeholder colour so that it reads as secondary text.
QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Each replaceable action gets its default here. Every call site checks that the action is
// non-empty, so an action that is replaced or cleared changes that step without touching the rest
// of the flow.
InviteActions::InviteActions(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    // The mode is also marked as chosen, so the app treats review as the user's own choice from
    // then on.
    switchToReview = [this] {
        m_services.prefs.setMode(AppMode::review);
        m_services.prefs.setModeChosen(true);
    };
    clipboardText = [] {
        // Without a clipboard the text is empty, which addInviteFromClipboard treats as nothing
        // pasted and so opens the paste dialog instead.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    copyLink = [](const QString& link) { PasteboardWriter::writePrivate(link); };
    askNotifications = [] { Notify::shared().askIfNotYet(); };
    hostName = [] { return QSysInfo::machineHostName(); };
}

InviteActions::~InviteActions() = default;

QString InviteActions::longLink(const Invite& invite)
{
    // The invite travels after "/i#" as base64url of its canonical JSON. If canonical encoding
    // fails, the link ends at "#" with no invite in it.
    QString link = Mailbox::config().webAddress + QStringLiteral("/i#");
    if (const auto json = canonicalJSON(invite.toJson()))
        link += base64url(*json);
    return link;
}

QString InviteActions::keyFingerprint(const QString& key)
{
    // Text that is not base64url gives an empty fingerprint, so two keys that fail to decode
    // compare as equal in confirm.
    const std::optional<QByteArray> bytes = fromBase64url(key);
    return bytes ? Identity::fingerprint(*bytes) : QString();
}

// --- The reviewer's side

void InviteActions::acceptInvite(const QString& text)
{
    // The cases are tried in this order: a long invite, then a short link with no mailbox, then a
    // short link to resolve, and finally text that is neither.
    std::optional<Invite> invite = Invite::parse(text);
    // A short link can be opened only through the mailbox. `refused` tells apart a variable that
    // is set but unusable from one that is not set, and each case gets its own log line and its
    // own advice.
    if (!invite && ShortLink::parts(text) && !Mailbox::isAvailable()) {
        // The copy a browser starts has the desktop's environment, not the
        // terminal's where TOLVAN_MAILBOX_URL may have been set.
        const bool refused = Mailbox::Config::environmentUrl().has_value();
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("invite: a short link, and no mailbox service to open it through (%1)")
                       .arg(refused ? QStringLiteral("TOLVAN_MAILBOX_URL is not an address requests may go to")
                                    : QStringLiteral("TOLVAN_MAILBOX_URL is not set where Tolvan started, and the "
                                                     "build names none")));
        m_services.prompts.alert(
            {.message = tr("This invite could not be opened"),
             .informative = (refused ? tr("A short invite link is opened through a mailbox service, and the "
                                          "address in TOLVAN_MAILBOX_URL cannot be used: only https, or plain http "
                                          "to this computer.")
                                     : tr("A short invite link is opened through a mailbox service, and this "
                                          "Tolvan is not set up with one: the variable TOLVAN_MAILBOX_URL is not set "
                                          "where it started."))
                            + QStringLiteral("\n\n")
                            + tr("Quit Tolvan and start it with TOLVAN_MAILBOX_URL set to the service's address "
                                 "(ending in /v1), then open the link again. A variable set in a terminal reaches "
                                 "only what starts from that terminal, not a Tolvan a browser starts."),
             .buttons = {tr("OK")}},
            [](int) {});
        return;
    }
    if (!invite && ShortLink::parts(text)) {
        // Counted until the resolve answers. The matching decrement is inside the callback, so it
        // runs only if this object still exists.
        ++m_pending;
        const QPointer<InviteActions> self(this);
        ShortLink::resolve(text).then(this, [self](const std::optional<Invite>& resolved) {
            if (!self)
                return;
            --self->m_pending;
            // A failed resolve shows one alert for every cause, because the log line cannot
            // separate no answer from a link that is gone, damaged or expired.
            if (!resolved) {
                Log::write(Log::Level::error, Log::Category::output,
                           QStringLiteral("invite: the short link did not open (the mailbox did not answer, or the "
                                          "link is gone, damaged or expired)"));
                self->m_services.prompts.alert(
                    {.message = tr("This invite could not be opened"),
                     .informative = tr("Check the internet connection. If it still fails, the link was revoked or "
                                       "has expired: ask for a new one."),
                     .buttons = {tr("OK")}},
                    [](int) {});
                return;
            }
            // The resolved invite is turned back into a long link and fed through acceptInvite, so
            // it takes the same parse and confirm path as a pasted long link.
            self->acceptInvite(longLink(*resolved));
        });
        return;
    }
    if (!invite) {
        notAnInvite();
        return;
    }
    confirm(*invite);
}

void InviteActions::notAnInvite()
{
    m_services.prompts.alert({.message = tr("This is not a Tolvan invite"),
                              .informative = tr("Ask for the link again: it may have been cut when it was copied."),
                              .buttons = {tr("OK")}},
                             [](int) {});
}

void InviteActions::confirm(const Invite& invite)
{
    // Recipients are matched by fingerprint, not by the raw key text. A recipient with the same id
    // and the same fingerprint is added again with no question asked.
    const QString key = keyFingerprint(invite.signKey);
    bool otherKey = false;
    for (const Invite& accepted : m_services.recipients.recipients()) {
        const QString acceptedKey = keyFingerprint(accepted.signKey);
        if (accepted.id() == invite.id() && acceptedKey == key) {
            add(invite);
            return;
        }
        // A recipient with the same name and a different key fingerprint flags a possible
        // impostor. For example, a stored "Ana" with fingerprint A and a new invite from "Ana"
        // with fingerprint B add a warning paragraph and make the alert critical.
        if (accepted.name == invite.name && acceptedKey != key)
            otherKey = true;
    }

    QStringList parts{L10n::format(tr("Project: %@. Key: %@."), {invite.label, key}),
                      tr("Add the link only if you got it from this person yourself: your screenshots will be "
                         "sealed for them.")};
    if (otherKey)
        parts.append(L10n::format(tr("You already send edits to %@ with a different key. If you did not expect a "
                                     "new link from them, cancel."),
                                  {invite.name}));
    // The note about switching is shown only when the user chose a mode other than review. A mode
    // that was never chosen gets no note.
    if (m_services.prefs.mode() != AppMode::review && m_services.prefs.modeChosen())
        parts.append(tr("Tolvan switches to Review; your Build settings stay as they are."));

    const QPointer<InviteActions> self(this);
    m_services.prompts.alert({.message = L10n::format(tr("Send your edits to %@?"), {invite.name}),
                              .informative = paragraphs(parts),
                              .buttons = {tr("Add"), tr("Cancel")},
                              .critical = otherKey},
                             [self, invite](int chosen) {
                                 // Button 0 is "Add". Cancel, or an object that is already gone,
                                 // adds nothing.
                                 if (self && chosen == 0)
                                     self->add(invite);
                             });
}

void InviteActions::add(const Invite& invite)
{
    const QPointer<InviteActions> self(this);
    // Adding waits until the device keys can be reached, because addWithKeys needs the identity to
    // seal and sign.
    DeviceKeys::shared().whenReachable(this, [self, invite] {
        if (self)
            self->addWithKeys(invite);
    });
}

void InviteActions::addWithKeys(const Invite& invite)
{
    // The keys sign what goes to the maker and seal the invite's token in
    // the file: without them the recipient would not outlive this run.
    if (!Identity::current()) {
        Log::write(Log::Level::error, Log::Category::output, QStringLiteral("recipient not added: no keys"));
        KeysAlert::show(m_services.prompts, InviteStore::message(InviteStore::InviteError::noKeys));
        return;
    }
    // The recipient is stored before any switch of mode, so the views that read the draft again
    // already see the new owner.
    m_services.recipients.add(invite);
    // Also when review mode is on already: the draft now belongs to this
    // recipient, and every view of it reads it again.
    if (switchToReview)
        switchToReview();
    // The toast shows "name · project" for 2, then earlier shots may be offered for the new
    // recipient if that action is set.
    Toast::show(L10n::format(tr("Edits now go to %@ · %@"), {invite.name, invite.label}), 2);
    if (offerEarlierShots)
        offerEarlierShots(invite);
}

void InviteActions::addInviteFromClipboard()
{
    const QString text = clipboardText ? clipboardText() : QString();
    // A clipboard that already holds a long invite or a short link skips the paste dialog
    // altogether.
    if (!text.isEmpty() && (Invite::parse(text) || ShortLink::parts(text))) {
        acceptInvite(text);
        return;
    }
    auto* field = new QLineEdit;
    field->setFixedSize(360, 24);
    field->setPlaceholderText(Mailbox::config().webAddress + QStringLiteral("/i#…"));
    const QPointer<QLineEdit> typed(field);
    const QPointer<InviteActions> self(this);
    m_services.prompts.alert(
        {.message = tr("Paste the invite link"),
         .informative = tr("The person whose work you check makes it in their Tolvan and sends it to you."),
         .buttons = {tr("Add"), tr("Cancel")},
         .accessory = field},
        [self, typed](int chosen) {
            // The text is read before dropUnshown, which may schedule the field for deletion.
            const QString text = typed ? typed->text() : QString();
            dropUnshown(typed);
            if (self && chosen == 0)
                self->acceptInvite(text);
        });
    focusWhenShown(typed);
}

// --- The maker's side

void InviteActions::makeInvite()
{
    // The project may be absent. The invite store still proposes a label for it to prefill the
    // name field.
    const std::optional<QString> project = m_services.prefs.projectURL();
    const QList<InviteStore::Reviewer> reviewers = m_services.invites.reviewers();

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("inviteDialog"));
    box->setFixedSize(320, 112);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(fieldLabel(tr("Project name")));
    auto* name = new QLineEdit(m_services.invites.label(project));
    name->setObjectName(QStringLiteral("projectName"));
    name->setPlaceholderText(tr("Project name"));
    name->setFixedWidth(320);
    stack->addWidget(name);
    stack->addWidget(fieldLabel(tr("For")));
    auto* whom = new QComboBox;
    whom->setObjectName(QStringLiteral("reviewer"));
    whom->setFixedWidth(320);
    // Entry 0 is "Someone new" and reviewer k sits at entry k+1. With two reviewers, picking the
    // third entry gives index 2 and so reviewers[1].
    whom->addItem(tr("Someone new"));
    for (const InviteStore::Reviewer& reviewer : reviewers)
        whom->addItem(L10n::format(tr("%@ — already reviews"), {reviewer.name}));
    stack->addWidget(whom);
    stack->addStretch(1);

    const QPointer<QWidget> accessory(box);
    const QPointer<QLineEdit> typed(name);
    const QPointer<QComboBox> chosenReviewer(whom);
    const QPointer<InviteActions> self(this);
    m_services.prompts.alert(
        {.message = tr("Invite a reviewer"),
         .informative = tr("The reviewer sees this name when they open the link."),
         .buttons = {tr("Make the link"), tr("Cancel")},
         .accessory = box},
        [self, accessory, typed, chosenReviewer, project, reviewers](int chosen) {
            // Both answers are read before dropUnshown, which may delete the accessory holding the
            // two fields.
            const QString label = typed ? typed->text() : QString();
            const int index = chosenReviewer ? chosenReviewer->currentIndex() : 0;
            dropUnshown(accessory);
            if (!self || chosen != 0)
                return;
            std::optional<InviteStore::Reviewer> reviewer;
            // Index 0, or an index outside the captured list, leaves the reviewer empty, which
            // means a new reviewer.
            if (index > 0 && index <= reviewers.size())
                reviewer = reviewers[index - 1];
            // The invite is made only once the device keys are reachable, and only if this object
            // still exists by then.
            DeviceKeys::shared().whenReachable(self, [self, project, label, reviewer] {
                if (self)
                    self->make(project, label, reviewer);
            });
        });
    focusWhenShown(typed);
}

void InviteActions::make(const std::optional<QString>& project, const QString& label,
                         const std::optional<InviteStore::Reviewer>& reviewer)
{
    // `made` holds either the invite or an InviteStore error. Every error is logged.
    const auto made = m_services.invites.make(project, label, reviewer);
    if (!made) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("invite: not made: %1").arg(InviteStore::message(made.error())));
        // A missing key gets the keys alert, and any other error only a short toast.
        if (made.error() == InviteStore::InviteError::noKeys)
            KeysAlert::show(m_services.prompts, InviteStore::message(made.error()));
        else
            Toast::show(InviteStore::message(made.error()), 2);
        return;
    }
    publish(*made);
}

void InviteActions::publish(const Invite& invite)
{
    // With no mailbox the invite is not registered and no short link is made. The long link is
    // still copied, together with how to set up a mailbox.
    if (!Mailbox::isAvailable()) {
        // Nothing to register with and no short link to make: the invite
        // stays made, and the maker learns what review mode lacks.
        Log::write(Log::Level::info, Log::Category::output,
                   QStringLiteral("invite: no mailbox service, the long link goes with how to get one"));
        showWithoutMailbox(invite, longLink(invite));
        return;
    }
    // Incremented once here and decremented once on each path below: in the short-link callback on
    // success, or before the branches on failure.
    ++m_pending;
    const QPointer<InviteActions> self(this);
    Mailbox::syncInvites().then(this, [self, invite](const Mailbox::SyncOutcome& outcome) {
        if (!self)
            return;
        std::optional<Mailbox::Failure> failure = outcome.failure;
        // A refusal of this invite's own token overrides the overall outcome of the sync.
        if (const auto refused = outcome.refused.find(invite.token); refused != outcome.refused.end())
            failure = *refused;
        if (!failure) {
            // A short link is made only after the sync succeeded, and it is tied to this object so
            // the callback is dropped if the object is destroyed.
            ShortLink::make(invite).then(self.data(), [self, invite](const std::optional<QString>& link) {
                if (!self)
                    return;
                --self->m_pending;
                if (!link)
                    Log::write(Log::Level::info, Log::Category::output,
                               QStringLiteral("invite: no short link, the long one goes"));
                // Without a short link the long link is shown instead, with no offline note.
                self->showInvite(invite, link.value_or(longLink(invite)), false);
            });
            return;
        }
        --self->m_pending;
        // Offline keeps the invite and shows the long link with a note, because registration can
        // still happen later.
        if (failure->code == Mailbox::Failure::offline().code) {
            // Kept: the mailbox poll registers the token once it is reachable.
            self->showInvite(invite, longLink(invite), true);
            return;
        }
        // Any other refusal removes the invite from the store, so no link to an unregistered token
        // is handed out.
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("invite: refused by the mailbox, removed: %1").arg(failure->caseName()));
        self->m_services.invites.remove(invite.token);
        Toast::show(failure->message(), 2);
    });
}

void InviteActions::showInvite(const Invite& invite, const QString& link, bool offline)
{
    // The link is copied first, so it is already on the clipboard when the alert says it was
    // copied.
    if (copyLink)
        copyLink(link);
    // A blank host name falls back to the words "this computer".
    const QString host = hostName ? hostName().trimmed() : QString();
    QStringList parts{
        sendThisLink(invite),
        L10n::format(tr("Edits from this link arrive on this computer — %@ — while Tolvan runs on it."),
                     {host.isEmpty() ? tr("this computer") : host})};
    if (offline)
        parts.append(tr("Tolvan could not reach its mailbox just now: the link starts working once this computer "
                        "is back online."));
    explainLink(tr("Invite link copied"), paragraphs(parts), link);
}

void InviteActions::showWithoutMailbox(const Invite& invite, const QString& link)
{
    if (copyLink)
        copyLink(link);
    const QStringList parts{
        L10n::format(tr("Invites and edits travel between computers through a mailbox service, and this Tolvan is "
                        "not set up with one. The link for «%@» is copied all the same: a reviewer can add it in "
                        "their Tolvan, but until there is a mailbox service their edits reach you only as a file "
                        "they send you."),
                     {invite.label}),
        tr("To get one: in Tolvan's source folder, make mailbox builds and starts the mailbox service. Then start "
           "Tolvan with the variable TOLVAN_MAILBOX_URL set to the service's address (ending in /v1), or build "
           "Tolvan with the option -DTOLVAN_MAILBOX_URL set to that address.")};
    explainLink(tr("Review mode needs a mailbox service"), paragraphs(parts), link);
}

QString InviteActions::sendThisLink(const Invite& invite)
{
    return L10n::format(tr("Send this link to the person who will check «%@», in a messenger such as Telegram or by "
                           "mail. They copy it and add it in Tolvan on their computer: Review in the Tolvan menu, "
                           "then “Add an invite…”. From then on the edits they send come to you. One link is for one "
                           "person and works for 30 days until it is first used."),
                        {invite.label});
}

void InviteActions::explainLink(const QString& message, const QString& informative, const QString& link)
{
    // The link is also shown in a LinkField, so it can still be copied if the clipboard is
    // overwritten before it is sent.
    auto* field = new LinkField(link);
    field->setObjectName(QStringLiteral("inviteLink"));
    field->setFixedSize(380, 24);
    const QPointer<QWidget> accessory(field);
    const QPointer<InviteActions> self(this);
    m_services.prompts.alert({.message = message, .informative = informative, .buttons = {tr("OK")}, .accessory = field},
                             [self, accessory](int) {
                                 // Notifications are asked for only after the link is explained,
                                 // on any button and only while this object still exists.
                                 dropUnshown(accessory);
                                 if (self && self->askNotifications)
                                     self->askNotifications();
                             });
}

} // namespace tolvan
