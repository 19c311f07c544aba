/*
 * Shows one sent review item, looked up by id in the SentStore on every use: a header with title,
 * maker line and state pill, the maker's note if any, and the screenshots from the folder kept in
 * the Sent archive. The whole body is rebuilt whenever the store changes, the comment mode toggles
 * or a verdict returns, so every widget lives only until the next rebuild. For a done item the
 * footer offers Accept, or Not right… which opens a comment field and Send back. A verdict goes
 * out through the owner's callback, with a busy flag that disables the buttons until its result
 * comes back.
 */
#include "review/SentDetailView.h"
#include "review/GrowingText.h"

#include "island/GlassButton.h"
#include "platform/XdgPaths.h"
#include "review/ReviewLook.h"
#include "review/ShotList.h"


#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvan {

using namespace ReviewLook;

namespace {

// How long after sending a draft may still have changed (the archive is
// written once the post went) and how long before it the draft may have
// begun, for a folder to count as the sent one.
constexpr qint64 afterSending = 60;
// Both spans are seconds, added to the sent time with addSecs; 86'400 seconds is one day.
constexpr qint64 beforeSending = 86'400;

// A kept folder's name as an item records it: one plain name inside the
// archive, nothing that leads elsewhere.
bool plainName(const QString& name)
{
    // Rejecting "..", slashes and NUL keeps archive + '/' + name exactly one level inside the
    // archive.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// The maker's note on its orange backing.
class NoteBack : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The note box has no border, only an orange fill at 8% opacity with 10px rounded corners.
        QColor fill = orange();
        fill.setAlphaF(0.08);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Returns the same label so it can wrap a label() call inline.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Computed once, in the constructor, into m_archive.
QString SentDetailView::archiveFolder()
{
    return XdgPaths::supportDir() + QStringLiteral("/Review/Sent");
}

// Hidden and system entries count too; the order is whatever the directory gives, which decides
// ties in keptFolder.
QStringList SentDetailView::listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

// A recorded folder name wins outright: if it is not a plain name the result is none, with no
// scan. Otherwise each name is loaded through the session loader and kept only if its shot count
// matches and its last activity lies in (sentAt − 1 day, sentAt + 60 s]. The latest such folder
// wins. Example: sent at 12:00:00, a folder last active at 12:00:30 counts, one at 12:01:01 does
// not, nor does one exactly a day earlier.
std::optional<QString> SentDetailView::keptFolder(const SentStore::Sent& item, const QString& archive,
                                                  const QStringList& names, const MyEditsView::SessionLoader& session)
{
    if (item.folder) {
        if (!plainName(*item.folder))
            return std::nullopt;
        return archive + u'/' + *item.folder;
    }
    if (!session)
        return std::nullopt;
    std::optional<QString> best;
    QDateTime bestAt;
    for (const QString& name : names) {
        const QString folder = archive + u'/' + name;
        const std::optional<Session> kept = session(folder);
        if (!kept)
            continue;
        // Overview entries are left out of the count compared with item.images.
        const qint64 shots = std::count_if(kept->entries.cbegin(), kept->entries.cend(),
                                           [](const SessionEntry& entry) { return !entry.isOverview(); });
        if (shots != item.images)
            continue;
        const QDateTime last = kept->lastActivity();
        if (!last.isValid() || last > item.sentAt.addSecs(afterSending) || last <= item.sentAt.addSecs(-beforeSending))
            continue;
        // Strict comparison: among equal times the first folder found in the listing stays.
        if (!best || last > bestAt) {
            best = folder;
            bestAt = last;
        }
    }
    return best;
}

// Built once here, then rebuilt on every SentStore::changed signal.
SentDetailView::SentDetailView(SentStore& sent, QString id, MyEditsView::SessionLoader session,
                               MyEditsView::Verdict onVerdict, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_sent(sent),
      m_id(std::move(id)),
      m_session(std::move(session)),
      m_onVerdict(std::move(onVerdict)),
      m_onClose(std::move(onClose)),
      m_archive(archiveFolder())
{
    setObjectName(QStringLiteral("sentDetail"));
    setFixedSize(fixedSize);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuild();
    connect(&m_sent, &SentStore::changed, this, &SentDetailView::rebuild);
}

SentDetailView::~SentDetailView() = default;

// Returns a copy of the current store entry, or none once the store no longer has this id.
std::optional<SentStore::Sent> SentDetailView::item() const
{
    for (const SentStore::Sent& one : m_sent.items()) {
        if (one.id == m_id)
            return one;
    }
    return std::nullopt;
}

// Empty unless the item exists and is done; then busy wins over comment mode.
QString SentDetailView::footerState() const
{
    const std::optional<SentStore::Sent> shown = item();
    if (!shown || shown->state != EditState::done)
        return QString();
    if (m_busy)
        return QStringLiteral("sending");
    return m_returning ? QStringLiteral("returning") : QStringLiteral("answering");
}

void SentDetailView::rebuild()
{
    // Focus is read before the field goes away with the old body.
    const bool fieldHadFocus = m_field && m_field->hasFocus();
    m_field.clear();
    if (m_body) {
        // A button of the old body may be the one being clicked.
        m_body->hide();
        // Unparenting takes the old body out of the layout at once, while deleteLater defers its
        // destruction until control returns to the event loop.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto* stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The old body has already left the layout, so it holds exactly one body.
    m_layout->addWidget(m_body);

    const std::optional<SentStore::Sent> shown = item();
    // Cleared here and set again by shots() only when screenshots are found.
    m_shownFolder.reset();
    if (shown) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("detailScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(22, 22, 22, 22);
        column->setSpacing(16);

        auto* header = new QVBoxLayout;
        header->setSpacing(6);
        auto* title = selectable(label(shown->title, 17, QFont::DemiBold));
        title->setObjectName(QStringLiteral("detailTitle"));
        header->addWidget(title);
        auto* line = label(shown->maker + QStringLiteral(" · ") + shown->label + QStringLiteral(" · ")
                               + ReviewLook::dateTime(shown->sentAt),
                           12);
        line->setObjectName(QStringLiteral("detailLine"));
        line->setWordWrap(true);
        paint(line, secondary(this));
        header->addWidget(line);
        header->addWidget(pill(shown->state, this), 0, Qt::AlignLeft);
        column->addLayout(header);

        if (shown->note) {
            auto* noteBox = new NoteBack;
            noteBox->setObjectName(QStringLiteral("makerNote"));
            auto* noteLayout = new QVBoxLayout(noteBox);
            noteLayout->setContentsMargins(12, 12, 12, 12);
            noteLayout->setSpacing(6);
            auto* caption = label(tr("What was done"), 12, QFont::DemiBold);
            paint(caption, secondary(this));
            noteLayout->addWidget(caption);
            auto* note = selectable(label(*shown->note, 14));
            note->setObjectName(QStringLiteral("noteText"));
            noteLayout->addWidget(note);
            column->addWidget(noteBox);
        }

        auto* sentCaption = label(tr("What you sent"), 12, QFont::DemiBold);
        paint(sentCaption, secondary(this));
        column->addWidget(sentCaption);
        column->addWidget(shots(*shown));
        // Pushes short content to the top of the scroll area.
        column->addStretch(1);
        scroll->setWidget(content);
        content->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        stack->addWidget(scroll, 1);

        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        paint(divider, textAt(this, 0.12));
        stack->addWidget(divider);
    } else {
        // The item went from the store: nothing to show, and still a way out.
        stack->addStretch(1);
    }
    buildFooter(shown);
    m_body->show();
    // Focus returns only when a field existed and had focus, and the new body has one too.
    if (m_field && fieldHadFocus)
        m_field->setFocus();
    // buildFooter creates its buttons enabled; this applies the busy and comment state to them.
    refresh();
}

QWidget* SentDetailView::shots(const SentStore::Sent& item)
{
    // A recorded folder needs no scan, so the directory is listed only when the item has no folder
    // name.
    const std::optional<QString> folder = keptFolder(item, m_archive, item.folder ? QStringList() : listing(m_archive),
                                                     m_session);
    // The chosen folder is loaded again here; keptFolder's loads are not kept.
    const std::optional<Session> kept = folder && m_session ? m_session(*folder) : std::nullopt;
    // No folder, no loader, a failed load and an empty session all show the same text.
    if (!kept || kept->entries.isEmpty()) {
        auto* gone = label(tr("The screenshots are kept for 30 days after sending; these are no longer on this computer."),
                           12);
        gone->setObjectName(QStringLiteral("shotsGone"));
        gone->setWordWrap(true);
        paint(gone, secondary(this));
        return gone;
    }
    m_shownFolder = folder;
    auto* list = new ShotList(kept->entries, *folder);
    list->setObjectName(QStringLiteral("shotList"));
    return list;
}

void SentDetailView::buildFooter(const std::optional<SentStore::Sent>& item)
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // The field is refilled from m_comment, so typed text survives each rebuild.
    if (item && m_returning) {
        auto* field = new GrowingText(2, 5, tr("What is still not right?"));
        field->setObjectName(QStringLiteral("comment"));
        field->setAccessibleName(tr("What is still not right?"));
        field->setFont(sized(13));
        field->setPlainText(m_comment);
        // Every edit goes through setComment, which refreshes whether Send back is enabled.
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] { setComment(field->toPlainText()); });
        layout->addWidget(field);
        m_field = field;
    }
    auto* errorLine = label(m_error.value_or(QString()), 12);
    errorLine->setObjectName(QStringLiteral("verdictError"));
    errorLine->setWordWrap(true);
    paint(errorLine, red());
    // Hidden when there is no error; refresh keeps text and visibility in step later.
    errorLine->setVisible(m_error.has_value());
    layout->addWidget(errorLine);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("close"));
    // Escape reaches the owner through close(); this view never hides itself.
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setAutoDefault(false);
    glassButton(close, false);
    connect(close, &QPushButton::clicked, this, &SentDetailView::close);
    row->addWidget(close);
    row->addStretch(1);
    // Verdict buttons appear only for done items; any other state gets Close alone.
    if (item && item->state == EditState::done) {
        if (m_returning) {
            auto* cancel = new QPushButton(tr("Cancel"));
            cancel->setObjectName(QStringLiteral("cancel"));
            cancel->setAutoDefault(false);
            glassButton(cancel, false);
            connect(cancel, &QPushButton::clicked, this, &SentDetailView::cancelReturn);
            row->addWidget(cancel);
            auto* send = new QPushButton(tr("Send back"));
            send->setObjectName(QStringLiteral("sendBack"));
            send->setAutoDefault(false);
            glassButton(send, false);
            connect(send, &QPushButton::clicked, this, [this] { verdict(false); });
            row->addWidget(send);
        } else {
            auto* notRightButton = new QPushButton(tr("Not right…"));
            notRightButton->setObjectName(QStringLiteral("notRight"));
            notRightButton->setAutoDefault(false);
            glassButton(notRightButton, false);
            connect(notRightButton, &QPushButton::clicked, this, &SentDetailView::notRight);
            row->addWidget(notRightButton);
            auto* accept = new QPushButton(tr("Accept"));
            accept->setObjectName(QStringLiteral("accept"));
            accept->setAutoDefault(false);
            glassButton(accept, true);
            connect(accept, &QPushButton::clicked, this, [this] { verdict(true); });
            row->addWidget(accept);
        }
    }
    layout->addLayout(row);
    // The footer goes under the scroll area and divider, or under the stretch when the item is
    // gone.
    m_body->layout()->addWidget(footer);
}

// Buttons are looked up by object name in the current body, and any that this mode did not build
// are skipped. Send back also needs a comment that is not blank after trimming: "  \n" leaves it
// disabled.
void SentDetailView::refresh()
{
    if (!m_body)
        return;
    if (auto* accept = m_body->findChild<QPushButton*>(QStringLiteral("accept")))
        accept->setEnabled(!m_busy);
    if (auto* send = m_body->findChild<QPushButton*>(QStringLiteral("sendBack")))
        send->setEnabled(!m_busy && !m_comment.trimmed().isEmpty());
    if (auto* errorLine = m_body->findChild<QLabel*>(QStringLiteral("verdictError"))) {
        errorLine->setText(m_error.value_or(QString()));
        errorLine->setVisible(m_error.has_value());
    }
}

// The rebuild creates the comment field, which then takes focus.
void SentDetailView::notRight()
{
    m_returning = true;
    rebuild();
    if (m_field)
        m_field->setFocus();
}

// Leaving comment mode discards the typed text.
void SentDetailView::cancelReturn()
{
    m_returning = false;
    m_comment.clear();
    rebuild();
}

void SentDetailView::setComment(const QString& text)
{
    m_comment = text;
    // The field is rewritten only when its text differs, and with signals blocked, so setting it
    // cannot call back into setComment.
    if (m_field && m_field->toPlainText() != text) {
        const QSignalBlocker quiet(m_field.data());
        m_field->setPlainText(text);
    }
    refresh();
}

// Ignored when the item is gone, a verdict is already pending or there is no callback; a send-back
// also needs comment mode and a non-blank comment. Accept passes an empty comment.
void SentDetailView::verdict(bool accept)
{
    const std::optional<SentStore::Sent> shown = item();
    if (!shown || m_busy || !m_onVerdict)
        return;
    if (!accept && (!m_returning || m_comment.trimmed().isEmpty()))
        return;
    // Busy is set and refreshed before the callback so no second click gets through while it runs.
    m_busy = true;
    m_error.reset();
    refresh();
    // The view may be destroyed before the result arrives; the guard skips the continuation then.
    // An empty result ends comment mode and clears the comment, while an error keeps the comment
    // so the send can be tried again.
    QPointer<SentDetailView> self(this);
    m_onVerdict(*shown, accept, accept ? QString() : m_comment)
        .then(this, [self](const std::optional<QString>& result) {
            if (!self)
                return;
            self->m_busy = false;
            self->m_error = result;
            if (!result) {
                self->m_returning = false;
                self->m_comment.clear();
            }
            self->rebuild();
        });
}

// Only forwards to the owner, and does nothing without a callback.
void SentDetailView::close()
{
    if (m_onClose)
        m_onClose();
}

} // namespace tolvan
