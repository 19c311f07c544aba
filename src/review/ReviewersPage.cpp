/*
 * Builds the maker's settings page of reviewers and invite links from the invite store and the
 * preferences, and rebuilds it whenever either reports a change. `rebuild` throws away the whole
 * content widget and builds a new one: a summary group, the agent toggle, then one group per
 * project label with the person rows first and the unopened links after. Each button's handler
 * asks through `Prompts` and acts on the store only after a positive answer, through captured
 * copies of the store pointer and the invite token. Store changes come back through the `changed`
 * signal, and `rebuildLater` folds several of them into one rebuild on the next event-loop turn.
 */
#include "review/ReviewersPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "exchange/Invite.h"
#include "exchange/ReviewerRole.h"
#include "mailbox/InviteSync.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxFailure.h"
#include "review/Prompts.h"
#include "session/SkillWriter.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "ui/Toggle.h"

#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvan {

namespace {

// Titles longer than this are cut, so that a label or name from an old or
// edited file cannot stretch the page beyond the screen.
constexpr qsizetype shownLength = 80;

// Cuts a title to its first `shownLength` characters as `Invite::firstCharacters` counts them, and
// adds "…" only when something was cut. For example, a 100-character label comes back as its first
// 80 characters plus "…", while a 50-character one comes back unchanged.
QString shown(const QString& text)
{
    const QString first = Invite::firstCharacters(text, shownLength);
    return first.size() < text.size() ? first + QStringLiteral("…") : text;
}

// An invite without a stored role gives none; otherwise the result is whatever `fromString` makes
// of the stored text.
std::optional<ReviewerRole> roleOf(const InviteStore::Made& invite)
{
    return invite.role ? fromString<ReviewerRole>(*invite.role) : std::nullopt;
}

// Auto-default is off so that pressing Return in the settings window does not click the first
// button on the page.
QPushButton* button(const QString& text, const QString& name)
{
    auto* made = new QPushButton(text);
    made->setObjectName(name);
    made->setAutoDefault(false);
    return made;
}

} // namespace

ReviewersPage::ReviewersPage(InviteStore& store, Preferences& prefs, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_store(store), m_prefs(prefs), m_prompts(prompts), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("reviewersPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The program's own defaults are set before the first `rebuild`, so every handler that is
    // built already finds them; a test or caller may replace them afterwards.
    syncInvites = [] { (void)Mailbox::syncInvites(); };
    updateSkill = [](const QString& project) { SkillWriter::updateIfOutdated(project); };
    // Both sources go through `rebuildLater`, not `rebuild`, because a change can fire from inside
    // a click on one of the page's own rows.
    connect(&m_store, &InviteStore::changed, this, &ReviewersPage::rebuildLater);
    connect(&m_prefs, &Preferences::changed, this, &ReviewersPage::rebuildLater);
    rebuild();
}

ReviewersPage::~ReviewersPage() = default;

// Groups by exact label text, so "Site" and "site" form two separate groups that only sort next to
// each other. Invites keep their store order inside a group, and groups start in order of first
// appearance before sorting.
QList<QPair<QString, QList<InviteStore::Made>>> ReviewersPage::groups(const QList<InviteStore::Made>& live)
{
    QList<QPair<QString, QList<InviteStore::Made>>> grouped;
    for (const InviteStore::Made& invite : live) {
        auto same = std::find_if(grouped.begin(), grouped.end(),
                                 [&](const auto& group) { return group.first == invite.label; });
        if (same == grouped.end())
            grouped.append({invite.label, {invite}});
        else
            same->second.append(invite);
    }
    // The "C" locale has no collation of its own and would compare digits
    // one by one; its users get the common rules instead.
    QLocale locale;
    // Under the C locale the collator falls back to US English, so numeric mode still sorts
    // "Project 2" before "Project 10".
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps labels that compare equal (differing only in case) in order of first
    // appearance.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return grouped;
}

QString ReviewersPage::personTitle(const InviteStore::Made& invite)
{
    QString name = tr("Reviewer");
    if (invite.alias)
        name = *invite.alias;
    else if (invite.reviewerName)
        name = *invite.reviewerName;
    // Only the name is cut; the role is appended after the cut, so it always shows in full, as in
    // "Anna · " followed by the role's title.
    name = shown(name);
    if (const auto role = roleOf(invite))
        return name + QStringLiteral(" · ") + title(*role);
    return name;
}

QString ReviewersPage::detail(const InviteStore::Made& invite)
{
    QString text;
    // Having a sender key marks a person who has opened the link. Without one, the row is a link
    // nobody has opened yet, and its expiry date is shown instead.
    if (invite.senderKey) {
        text = invite.forKnown ? tr("Their link for this project") : tr("Sends edits");
        if (invite.senderFingerprint)
            text += QStringLiteral(" · ") + tr("key ") + *invite.senderFingerprint;
    } else {
        // The expiry moment is converted to local time before its date is taken, so the day shown
        // is the user's own calendar day.
        const QDate until = invite.expiresAt.toLocalTime().date();
        text = L10n::format(tr("Works until %@"), {QLocale().toString(until, QLocale::ShortFormat)});
        if (const auto role = roleOf(invite))
            text += QStringLiteral(" · ") + title(*role);
    }
    // A refusal goes on its own line and is worded by `Mailbox::Failure`, with code 0 and the
    // stored text.
    if (invite.refused)
        text += QLatin1Char('\n') + Mailbox::Failure{0, *invite.refused}.message();
    return text;
}

void ReviewersPage::rebuildLater()
{
    // A store change can come from a button of the page itself: the rows go
    // once that button's click is over.
    if (m_rebuildAsked)
        return;
    // Once set, further changes before the timer fires add no more timers. Several store changes
    // in one event therefore give a single rebuild.
    m_rebuildAsked = true;
    QTimer::singleShot(0, this, [this] {
        // A direct `rebuild` in the meantime clears the flag, so the queued call does nothing and
        // the page is not built twice. Using `this` as the timer's context drops the call if the
        // page is destroyed first.
        if (m_rebuildAsked)
            rebuild();
    });
}

void ReviewersPage::rebuild()
{
    m_rebuildAsked = false;
    // The old content is hidden and unparented at once so that it leaves the layout, but
    // `deleteLater` keeps it alive until the click that led here has returned.
    if (m_content) {
        // Out of the page at once; deleted once the event that led here is over.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    const QList<InviteStore::Made> live = m_store.live();
    // Unopened links are the live invites without a sender key, the same test `detail` and the
    // group loop use.
    QList<InviteStore::Made> unopened;
    std::copy_if(live.begin(), live.end(), std::back_inserter(unopened),
                 [](const InviteStore::Made& invite) { return !invite.senderKey; });
    // The count of people comes from `reviewers()`, not from the live invites, so the summary and
    // the rows can count differently.
    const qsizetype people = m_store.reviewers().size();

    auto* summary = new SettingsGroup(tr("Reviewers"));
    summary->setObjectName(QStringLiteral("summaryGroup"));
    QPushButton* revokeAll = nullptr;
    if (!unopened.isEmpty()) {
        revokeAll = button(tr("Revoke unopened links"), QStringLiteral("revokeUnopened"));
        // The lambda captures a copy of the list as it stands now; a later rebuild makes a new
        // button with a fresh copy.
        connect(revokeAll, &QPushButton::clicked, this, [this, unopened] { revokeUnopened(unopened); });
    }
    summary->setRows({new SettingsRow(
        tr("People and links"),
        L10n::format(tr("People who send edits: %d · links not opened yet: %d"), {people, unopened.size()}),
        revokeAll)});
    stack->addWidget(summary);

    auto* agent = new SettingsGroup(tr("Edits in the agent"));
    auto* assess = new Toggle;
    assess->setObjectName(QStringLiteral("assessEdits"));
    assess->setAccessibleName(tr("The agent assesses each edit"));
    assess->setChecked(m_prefs.assessEdits());
    connect(assess, &Toggle::toggled, this, &ReviewersPage::setAssessEdits);
    agent->setRows({new SettingsRow(tr("The agent assesses each edit"),
                                    tr("With /fixes the agent says which edits are worth doing and why. Off — it "
                                       "only retells them, fewer tokens."),
                                    assess)});
    stack->addWidget(agent);

    if (live.isEmpty()) {
        auto* none = new SettingsGroup(tr("Projects"));
        none->setObjectName(QStringLiteral("noInvites"));
        none->setRows({new SettingsRow(tr("No invites yet"),
                                       tr("Menu → Edits → Invite a reviewer… makes a link for the current project."),
                                       nullptr)});
        stack->addWidget(none);
    }

    // Within each label, people come first, newest first by `createdAt`, followed by the unopened
    // links in store order.
    for (const auto& [label, invites] : groups(live)) {
        QList<InviteStore::Made> persons;
        std::copy_if(invites.begin(), invites.end(), std::back_inserter(persons),
                     [](const InviteStore::Made& invite) { return invite.senderKey.has_value(); });
        std::stable_sort(persons.begin(), persons.end(),
                         [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
        QList<QWidget*> rows;
        for (const InviteStore::Made& invite : persons)
            rows.append(personRow(invite));
        for (const InviteStore::Made& invite : invites)
            if (!invite.senderKey)
                rows.append(linkRow(invite));
        auto* group = new SettingsGroup(shown(label));
        group->setObjectName(QStringLiteral("labelGroup"));
        group->setRows(rows);
        stack->addWidget(group);
    }

    auto* footnote = new QLabel(tr("Edits arrive on this computer while Tolvan runs on it."));
    footnote->setObjectName(QStringLiteral("footnote"));
    footnote->setWordWrap(true);
    QFont small = footnote->font();
    small.setPixelSize(12);
    footnote->setFont(small);
    footnote->setForegroundRole(QPalette::PlaceholderText);
    footnote->setContentsMargins(4, 0, 0, 0);
    stack->addWidget(footnote);
    stack->addStretch(1);
    m_layout->addWidget(m_content);
}

QWidget* ReviewersPage::personRow(const InviteStore::Made& invite)
{
    auto* controls = new QWidget;
    auto* line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QPushButton* edit = button(tr("Edit…"), QStringLiteral("editPerson"));
    QPushButton* revoking = button(tr("Revoke"), QStringLiteral("revoke"));
    // Each lambda holds a copy of the invite as it was at build time; only its token and names are
    // read when the button is clicked.
    connect(edit, &QPushButton::clicked, this, [this, invite] { editPerson(invite); });
    connect(revoking, &QPushButton::clicked, this, [this, invite] { revoke(invite); });
    line->addWidget(edit, 0, Qt::AlignVCenter);
    line->addWidget(revoking, 0, Qt::AlignVCenter);
    auto* row = new SettingsRow(personTitle(invite), detail(invite), controls);
    // The token in the object name gives each row a distinct name on the page.
    row->setObjectName(QStringLiteral("person:") + invite.token);
    return row;
}

QWidget* ReviewersPage::linkRow(const InviteStore::Made& invite)
{
    QPushButton* revoking = button(tr("Revoke"), QStringLiteral("revoke"));
    connect(revoking, &QPushButton::clicked, this, [this, invite] { revoke(invite); });
    auto* row = new SettingsRow(tr("A link nobody has opened yet"), detail(invite), revoking);
    row->setObjectName(QStringLiteral("link:") + invite.token);
    return row;
}

void ReviewersPage::editPerson(const InviteStore::Made& invite)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("personDialog"));
    box->setFixedSize(300, 60);
    // The field starts with the maker's alias, and its placeholder shows the name the reviewer
    // signs with, or "Name" when there is none.
    auto* name = new QLineEdit(invite.alias.value_or(QString()), box);
    name->setObjectName(QStringLiteral("alias"));
    name->setPlaceholderText(invite.reviewerName.value_or(tr("Name")));
    name->setGeometry(0, 2, 300, 24);
    auto* roles = new QComboBox(box);
    roles->setObjectName(QStringLiteral("role"));
    roles->setGeometry(0, 34, 300, 26);
    roles->addItem(tr("No role"));
    for (const ReviewerRole role : allReviewerRoles)
        roles->addItem(title(role));
    if (const auto role = roleOf(invite)) {
        const auto at = std::find(allReviewerRoles.begin(), allReviewerRoles.end(), *role);
        // Combo index 0 is "No role", so role i of `allReviewerRoles` sits at index i + 1.
        roles->setCurrentIndex(int(at - allReviewerRoles.begin()) + 1);
    }

    const QString informative =
        invite.reviewerName
            ? L10n::format(tr("They sign as “%@”. Your name for them and their role go to your agent with their edits."),
                           {*invite.reviewerName})
            : tr("Your name for them and their role go to your agent with their edits.");
    // Guarded pointers are used because the prompt may destroy the accessory and its fields before
    // or while it answers. The lambda captures the store pointer and the token instead of `this`.
    const QPointer<QWidget> accessory(box);
    const QPointer<QLineEdit> typed(name);
    const QPointer<QComboBox> chosenRole(roles);
    InviteStore* store = &m_store;
    const QString token = invite.token;
    m_prompts.alert({.message = tr("Who is this reviewer to you?"),
                     .informative = informative,
                     .buttons = {tr("Save"), tr("Cancel")},
                     .accessory = box},
                    [store, token, accessory, typed, chosenRole](int chosen) {
                        // Both values are read before the box may be scheduled for deletion; a
                        // field that is already gone reads as an empty alias and "No role".
                        const QString alias = typed ? typed->text() : QString();
                        const int index = chosenRole ? chosenRole->currentIndex() : 0;
                        // A box that has ended up without a parent is deleted here; one that the
                        // prompt re-parented is left to its parent.
                        if (accessory && !accessory->parentWidget())
                            accessory->deleteLater();
                        // Button 0 is "Save"; any other answer, including "Cancel", changes
                        // nothing.
                        if (chosen != 0)
                            return;
                        std::optional<ReviewerRole> role;
                        // Maps the combo index back to a role: 0 leaves none, and for example
                        // index 2 gives `allReviewerRoles[1]`. An index outside the list also
                        // leaves none.
                        if (index > 0 && index <= qsizetype(allReviewerRoles.size()))
                            role = allReviewerRoles[size_t(index - 1)];
                        store->setPerson(token, alias, role);
                    });
    // If the field survives the `alert` call and sits inside a window, the keyboard starts in it.
    if (typed && typed->window() != typed)
        typed->setFocus(Qt::OtherFocusReason);
}

void ReviewersPage::revoke(const InviteStore::Made& invite)
{
    const QString informative =
        invite.reviewerName ? L10n::format(tr("Edits from %@ will no longer arrive."), {*invite.reviewerName})
                            : tr("The link stops working.");
    InviteStore* store = &m_store;
    const QString token = invite.token;
    // The answer counts also when the settings window went meanwhile.
    m_prompts.alert({.message = tr("Revoke this invite?"),
                     .informative = informative,
                     .buttons = {tr("Revoke"), tr("Cancel")}},
                    [store, token, sync = syncInvites](int chosen) {
                        // Button 0 is "Revoke". `syncInvites` is captured by value at the moment
                        // of asking, so replacing it later does not affect this answer.
                        if (chosen != 0)
                            return;
                        store->revoke(token);
                        if (sync)
                            sync();
                    });
}

void ReviewersPage::revokeUnopened(const QList<InviteStore::Made>& invites)
{
    QStringList tokens;
    for (const InviteStore::Made& invite : invites)
        tokens.append(invite.token);
    InviteStore* store = &m_store;
    m_prompts.alert({.message = tr("Revoke every link nobody has opened yet?"),
                     .informative = tr("Those links stop working."),
                     .buttons = {tr("Revoke"), tr("Cancel")}},
                    [store, tokens, sync = syncInvites](int chosen) {
                        if (chosen != 0)
                            return;
                        // Revokes exactly the tokens listed when the button was built, then tells
                        // the mailbox once for all of them.
                        for (const QString& token : tokens)
                            store->revoke(token);
                        if (sync)
                            sync();
                    });
}

void ReviewersPage::setAssessEdits(bool on)
{
    // The setting is stored first, so an update of the skill reads the new value.
    m_prefs.setAssessEdits(on);
    // An installed fixes skill follows the setting at once; a project
    // without one gets none.
    if (const std::optional<QString> project = m_prefs.projectURL(); project && updateSkill)
        updateSkill(*project);
}

} // namespace tolvan
