/*
 * Lists the packages waiting in a FeedbackInbox as cards. The edits come first, then the feedback
 * from buyers under a heading, or a single line when nothing waits. Each change of the inbox, of
 * its transcribing set or of the preferences queues one rebuild on the event loop. The rebuild
 * replaces the whole content and puts the scroll position back. The view keeps only which card is
 * open for a look, the next chat part of each item and a cache of token counts. Accepting,
 * declining and copying for a chat go through the callbacks.
 */
#include "review/InboxView.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Identity.h"
#include "exchange/ZipReader.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "foundation/LocalFile.h"
#include "inbox/InboxFiles.h"
#include "island/GlassButton.h"
#include "review/ReviewLook.h"
#include "review/ShotThumbnail.h"
#include "ui/Symbols.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tolvan {

namespace {

using ReviewLook::Ink;

// Handed by address to each ShotThumbnail and read back by thumbnailsDecoded(). It is shared by
// every view.
qint64 s_thumbnails = 0;

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// Lets the reader select and copy comments and notes with the mouse.
QLabel* selectable(QLabel* label)
{
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

InboxView::InboxView(FeedbackInbox& inbox, Preferences& prefs, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_inbox(inbox),
      m_prefs(prefs),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("inboxView"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 4, 0, 0);
    m_outer->setSpacing(14);
    auto* explain = ReviewLook::label(tr("Edits come from another person: the agent treats them as a request and asks "
                                        "you before it changes anything."),
                                     11, QFont::Normal, Ink::secondary);
    explain->setObjectName(QStringLiteral("inboxExplain"));
    explain->setWordWrap(true);
    m_outer->addWidget(explain);

    // Built once the present change is over: a button's own press may be
    // what emptied the inbox, and it must not be deleted under itself.
    auto later = [this] {
        // Several changes that come before the queued call make one rebuild. The flag stays set
        // until rebuild() clears it.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            // A direct rebuild, as in reset(), clears the flag first, so the queued call that
            // follows it does nothing.
            if (m_rebuildQueued)
                rebuild();
        });
    };
    connect(&m_inbox, &FeedbackInbox::itemsChanged, this, later);
    connect(&m_inbox, &FeedbackInbox::transcribingChanged, this, later);
    connect(&m_prefs, &Preferences::changed, this, [this, later] {
        // Every change of the preferences drops the cached token counts, and the next cards count
        // them again.
        m_tokens.clear();
        later();
    });
    rebuild();
}

InboxView::~InboxView() = default;

void InboxView::reset()
{
    // Closes the open look, forgets every chat part and rebuilds at once instead of on the event
    // loop.
    m_open.reset();
    m_chatPart.clear();
    rebuild();
}

void InboxView::rebuild()
{
    m_rebuildQueued = false;
    int scrolled = 0;
    if (m_content) {
        if (auto* area = qobject_cast<QScrollArea*>(m_content))
            scrolled = area->verticalScrollBar()->value();
        m_outer->removeWidget(m_content);
        // Deleting the old content destroys every card and button, so a rebuild started from a
        // button must wait for the event loop.
        delete m_content;
        m_content = nullptr;
    }
    const QList<FeedbackInbox::Item>& items = m_inbox.items();
    if (items.isEmpty()) {
        auto* empty = ReviewLook::label(
            tr("No edits are waiting. When someone you invited sends edits, they appear here."), 13, QFont::Normal,
            Ink::secondary);
        empty->setObjectName(QStringLiteral("inboxEmpty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(120);
        // The empty state shows one centred line of text instead of the list.
        m_content = empty;
        // It takes the room the list had: the line under it stays at the
        // bottom when the last card goes.
        m_outer->insertWidget(0, m_content, 1);
        m_content->show();
        return;
    }
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("inboxList"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    bool edits = false;
    for (const FeedbackInbox::Item& item : items) {
        // Two passes keep the inbox's order within each group: first the edits, then the buyers'
        // feedback. A missing userFeedback counts as edits.
        if (item.userFeedback.value_or(false))
            continue;
        layout->addWidget(card(item));
        edits = true;
    }
    bool headed = false;
    for (const FeedbackInbox::Item& item : items) {
        if (!item.userFeedback.value_or(false))
            continue;
        if (!headed) {
            auto* heading = ReviewLook::label(tr("Feedback from buyers"), 15, QFont::DemiBold);
            heading->setObjectName(QStringLiteral("buyersHeading"));
            // The heading gets a top gap only when edits stand above it.
            heading->setContentsMargins(0, edits ? 8 : 0, 0, 0);
            layout->addWidget(heading);
            headed = true;
        }
        layout->addWidget(card(item));
    }
    layout->addStretch(1);
    area->setWidget(list);
    list->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    m_content = area;
    m_outer->insertWidget(0, m_content, 1);
    m_content->show();
    // The scroll value is set now and again after the event loop has laid out the list. Before the
    // layout, the range may be too short to take the old value.
    area->verticalScrollBar()->setValue(scrolled);
    QTimer::singleShot(0, area, [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); });
}

QWidget* InboxView::card(const FeedbackInbox::Item& item)
{
    const QString id = item.manifest.id;
    const bool buyers = item.userFeedback.value_or(false);
    auto* box = new ReviewLook::Box(12, 0.035);
    box->setObjectName(QStringLiteral("inboxCard"));
    box->setProperty("itemId", id);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    // Who sent it, and whether an invite vouches for it.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* who = new QVBoxLayout;
    who->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    const FeedbackInbox::Person person = m_inbox.person(item);
    auto* title = ReviewLook::label(L10n::format(tr("Sent by %@"), {person.name}), 15, QFont::DemiBold);
    title->setObjectName(QStringLiteral("cardTitle"));
    titleRow->addWidget(title, 0, Qt::AlignBaseline);
    // The role follows the name only when the inbox knows one.
    if (person.role) {
        auto* role = ReviewLook::label(QStringLiteral(" · ") + tolvan::title(*person.role), 13, QFont::Normal,
                                      Ink::secondary);
        role->setObjectName(QStringLiteral("cardRole"));
        titleRow->addWidget(role, 0, Qt::AlignBaseline);
    }
    titleRow->addStretch(1);
    who->addLayout(titleRow);
    auto* sub = ReviewLook::label(subLine(item), 12, QFont::Normal, Ink::secondary);
    sub->setObjectName(QStringLiteral("cardSubLine"));
    who->addWidget(sub);
    header->addLayout(who, 1);
    // Only edits get the verified badge and the warning. The buyers' feedback gets neither.
    if (!buyers) {
        auto* badge = ReviewLook::label(item.verified ? tr("Verified") : tr("Not verified"), 12, QFont::DemiBold);
        badge->setObjectName(QStringLiteral("cardBadge"));
        QWidget* badged
            = ReviewLook::withSymbol(item.verified ? Symbols::named("checkmark.seal.fill")
                                                  : Symbols::named("exclamationmark.triangle.fill"),
                                    badge, item.verified ? ReviewLook::green() : ReviewLook::orange());
        header->addWidget(badged, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    // The token count is worked out once per item id and reused across rebuilds until the
    // preferences change.
    auto tokens = m_tokens.constFind(id);
    if (tokens == m_tokens.cend())
        tokens = m_tokens.insert(id, m_inbox.tokens(item));
    auto* counts = ReviewLook::label(countsLine(item, *tokens), 12, QFont::Normal, Ink::secondary);
    counts->setObjectName(QStringLiteral("cardCounts"));
    layout->addWidget(counts);

    // Only packages from the browser get the voice line. It reads the transcribing set, and a
    // change of that set rebuilds the card.
    if (item.web.value_or(false)) {
        auto* voice = ReviewLook::label(voiceLine(item, m_inbox.transcribing().contains(id)), 12, QFont::Normal,
                                       Ink::secondary);
        voice->setObjectName(QStringLiteral("cardVoice"));
        layout->addWidget(ReviewLook::withSymbol(Symbols::named("globe"), voice));
    }
    if (!item.verified && !buyers) {
        auto* warning = wrapped(ReviewLook::label(tr("No invite of this computer matches these edits. Accept them "
                                                    "only if you know who sent them."),
                                                 12));
        warning->setObjectName(QStringLiteral("cardWarning"));
        ReviewLook::paint(warning, ReviewLook::orange());
        layout->addWidget(warning);
    }
    // Only the item open for a look gets its preview.
    if (m_open == id)
        layout->addWidget(preview(item));

    // The actions: the look, then the layout's buttons.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* look = new QPushButton(m_open == id ? tr("Hide") : tr("Look"));
    look->setObjectName(QStringLiteral("look"));
    connect(look, &QPushButton::clicked, this, [this, id] { toggleLook(id); });
    actions->addWidget(look);
    actions->addStretch(1);
    auto chat = new QPushButton(chatTitle(m_chatPart.contains(id) ? std::optional(m_chatPart.value(id)) : std::nullopt));
    chat->setObjectName(QStringLiteral("chat"));
    // The lambdas capture a copy of the item, so the click works even after the inbox's list has
    // changed.
    connect(chat, &QPushButton::clicked, this, [this, item] { copyToChat(item); });
    auto* decline = new QPushButton;
    decline->setObjectName(QStringLiteral("decline"));
    connect(decline, &QPushButton::clicked, this, [this, item] {
        if (m_callbacks.onDecline)
            m_callbacks.onDecline(item);
    });
    // When the preferences send to the chat, decline reads "Remove" and the chat button is the
    // prominent one, with no accept button. Otherwise accept is the prominent button.
    if (m_prefs.sendsToChat()) {
        decline->setText(tr("Remove"));
        actions->addWidget(decline);
        glassButton(chat, true);
        actions->addWidget(chat);
    } else {
        decline->setText(tr("Decline"));
        actions->addWidget(decline);
        actions->addWidget(chat);
        // For example, a project "/work/app/" cleans to "/work/app", its folder is "app" and the
        // button reads "Accept into app".
        const QString folder = item.project ? QFileInfo(QDir::cleanPath(*item.project)).fileName() : QString();
        auto* accept = new QPushButton(item.project && !folder.isEmpty()
                                           ? L10n::format(tr("Accept into %@"), {folder})
                                           : tr("Accept into a project…"));
        accept->setObjectName(QStringLiteral("accept"));
        glassButton(accept, true);
        // Accept is off while the item's voice is being turned into text. The change of the
        // transcribing set rebuilds the card and turns it on again.
        accept->setEnabled(!m_inbox.transcribing().contains(id));
        connect(accept, &QPushButton::clicked, this, [this, item] {
            if (m_callbacks.onAccept)
                m_callbacks.onAccept(item);
        });
        actions->addWidget(accept);
    }
    layout->addLayout(actions);
    return box;
}

QWidget* InboxView::preview(const FeedbackInbox::Item& item)
{
    auto* look = new QWidget;
    look->setObjectName(QStringLiteral("inboxPreview"));
    auto* layout = new QVBoxLayout(look);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const QString folder = m_inbox.folder(item.manifest.id);
    if (item.userFeedback.value_or(false)) {
        // A buyer's comment comes before the screenshots.
        if (const auto comment = FeedbackInbox::message(folder)) {
            auto* text = selectable(ReviewLook::label(*comment, 13));
            text->setObjectName(QStringLiteral("previewComment"));
            layout->addWidget(text);
        }
    }
    for (const SessionEntry& entry : InboxFiles::entries(folder)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // A name that could reach outside the folder is not read.
        const QString path = ZipReader::safeName(entry.file) ? QDir(folder).filePath(entry.file) : QString();
        // For an unsafe name, the thumbnail gets an empty path.
        auto* picture = new ShotThumbnail(path, InboxView::thumbnail, &s_thumbnails);
        picture->setObjectName(QStringLiteral("inboxThumbnail"));
        row->addWidget(picture, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* caption = ReviewLook::label(InboxView::caption(entry), 11, QFont::Normal, Ink::secondary);
        caption->setObjectName(QStringLiteral("previewCaption"));
        caption->setWordWrap(true);
        texts->addWidget(caption);
        auto* note = selectable(ReviewLook::label(entry.note.value_or(QString()), 13));
        note->setObjectName(QStringLiteral("previewNote"));
        texts->addWidget(note);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    for (const TextNote& note : notes(folder)) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        auto* heading = ReviewLook::label(noteHeading(note), 11, QFont::Normal, Ink::secondary);
        heading->setObjectName(QStringLiteral("previewNoteHeading"));
        block->addWidget(heading);
        block->addWidget(selectable(ReviewLook::label(note.text, 13)));
        layout->addLayout(block);
    }
    return look;
}

void InboxView::toggleLook(const QString& id)
{
    // Opening another card closes the one before it, so at most one look is open.
    if (m_open == id)
        m_open.reset();
    else
        m_open = id;
    // The rebuild is queued because the click came from a button inside a card that the rebuild
    // deletes.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildQueued)
            rebuild();
    });
}

void InboxView::copyToChat(const FeedbackInbox::Item& item)
{
    const QString id = item.manifest.id;
    // Each item starts at part 0 and then follows the part that was stored after the last copy.
    const int part = m_chatPart.contains(id) ? m_chatPart.value(id).next : 0;
    const int parts = m_callbacks.onChat ? m_callbacks.onChat(item, part) : 0;
    if (parts > 0) {
        // The next part wraps round: after part 2 of 3, (2 + 1) % 3 gives 0. A result of 0 means
        // nothing was copied, and the stored part and title stay as they were.
        m_chatPart.insert(id, ChatPart{(part + 1) % parts, parts});
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (m_rebuildQueued)
                rebuild();
        });
    }
}

QString InboxView::chatTitle(const std::optional<ChatPart>& part)
{
    // A single part gets the plain title. Parts are shown counting from 1, so next 0 of 3 reads
    // "part 1 of 3".
    if (part && part->of >= 2)
        return L10n::format(tr("Into the chat: part %lld of %lld"), {part->next + 1, part->of});
    return tr("Into the chat");
}

QString InboxView::subLine(const FeedbackInbox::Item& item)
{
    // A missing label leaves only " · " before the date.
    return item.manifest.label.value_or(QString()) + QStringLiteral(" · ") + ReviewLook::dateTime(item.manifest.createdAt);
}

QString InboxView::keyText(const FeedbackInbox::Item& item)
{
    // Without a signing key, or with one that is not valid base64url, the key text is empty.
    if (!item.manifest.from.signKey)
        return {};
    const auto key = fromBase64url(*item.manifest.from.signKey);
    return key ? Identity::fingerprint(*key) : QString();
}

QString InboxView::countsLine(const FeedbackInbox::Item& item, qint64 tokens)
{
    // Counts are clamped into the int range that %n takes, so a negative count shows as 0.
    const auto n = [](qint64 count) { return int(std::clamp<qint64>(count, 0, INT_MAX)); };
    return QStringList{tr("%n images", nullptr, n(item.manifest.counts.images)),
                       tr("%n notes", nullptr, n(item.manifest.counts.notes)),
                       tr("≈%n tokens", nullptr, n(tokens)), L10n::format(tr("key %@"), {keyText(item)})}
        .join(QStringLiteral(" · "));
}

QString InboxView::voiceLine(const FeedbackInbox::Item& item, bool transcribing)
{
    if (transcribing)
        return tr("From the browser · turning the voice into text…");
    if (item.voiceDone.value_or(false))
        return tr("From the browser · the voice is text now");
    return tr("From the browser · the voice is not text yet: download the speech model in Settings → Voice");
}

QString InboxView::caption(const SessionEntry& entry)
{
    // An overview is captioned by whether it was taken of a page or of the whole screen.
    if (entry.kind.value_or(QString()) == u"overview")
        return entry.page || entry.alongPage ? tr("The whole page, with its parts framed")
                                             : tr("The whole screen, with the areas framed");
    QStringList parts;
    if (entry.app)
        parts.append(*entry.app);
    if (entry.windowTitle)
        parts.append(*entry.windowTitle);
    return parts.join(QStringLiteral(" · "));
}

QString InboxView::noteHeading(const TextNote& note)
{
    // An afterImage of 0 leaves out the image number.
    if (note.afterImage != 0)
        return L10n::format(tr("Note without a screenshot · after image %lld"), {note.afterImage});
    return tr("Note without a screenshot");
}

QList<TextNote> InboxView::notes(const QString& folder)
{
    const auto cap = FeedbackPackage::notesCap;
    // The file is read up to the package's byte cap and parsed within its value cap.
    const auto bytes = LocalFile::read(folder + QStringLiteral("/notes.json"), cap.bytes);
    const auto json = bytes ? JsonNode::parse(*bytes, JsonNode::Limits{cap.values}) : std::nullopt;
    QList<TextNote> list;
    // A missing or unreadable file, or JSON that is not an array, gives no notes.
    if (!json || json->type != JsonNode::Type::array)
        return list;
    for (const JsonNode& element : json->elements) {
        std::optional<TextNote> note = TextNote::read(element);
        // A single element that cannot be read drops the whole list, not just that note.
        if (!note)
            return {};
        list.append(std::move(*note));
    }
    return list;
}

qint64 InboxView::thumbnailsDecoded()
{
    return s_thumbnails;
}

} // namespace tolvan
