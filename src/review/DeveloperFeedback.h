#pragma once

#include "core/EnumText.h"
#include "exchange/Invite.h"
#include "exchange/PackageFailure.h"
#include "mailbox/MailboxFailure.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>
#include <variant>

namespace tolvan {

// A message from a user to the program's developer: what it consists of and
// how it travels. The text is composed here, sealed like an edits package
// (kind "userFeedback", no images) for the developer's built-in recipient
// and posted to the developer's feedback inbox on the mailbox service, which
// the developer's own computer drains. Nothing is kept: every send stands
// alone. Main thread only.
namespace DeveloperFeedback {

// What a message is about. The raw value is the English title itself, which
// is what travels; the form shows the translated title.
enum class Topic { selection, marks, voice, notes, page, pinned, secrets, agent, chat, edits, settings, other };

// The raw value: the English title ("Selection and screenshots").
QString toString(Topic topic);

// Every topic, in the order the form shows them and a message lists them.
const QList<Topic>& allTopics();
// The topic's title in the interface language.
QString title(Topic topic);

inline constexpr qsizetype maxMessage = 5000; // user-perceived characters
inline constexpr qsizetype maxContact = 200;

// The first `limit` user-perceived characters of `text`; the text itself
// when it has no more.
QString cut(const QString& text, qsizetype limit);

// "Tolvan <version> (<build>) · <system>", and " · " with the device
// summary when there is one; "?" for a version or build that is unknown.
QString versionLine();
QString versionLine(const QString& version, const QString& build, const QString& system, const QString& summary);

// The text that reaches the developer: "About: " and the topics' raw values
// in declaration order, a blank line, the message trimmed and cut to 5000,
// "Contact: " and the contact trimmed and cut to 200 when not blank, and
// the version line, the parts apart by blank lines.
QString compose(const QString& message, const QList<Topic>& topics, const QString& contact,
                const QString& versionLine);

// Whether this copy can write to the developer at all: the mailbox's
// configuration names the feedback inbox and both of the developer's keys.
bool available();

// The developer's built-in recipient, from the mailbox's configuration.
Invite recipient();

// Why a send failed: sealing (the package's failure) or posting (the
// mailbox's error), unchanged.
struct Failure {
    std::variant<FeedbackPackage::Failure, Mailbox::Error> error;

    // The sentence the form shows: the daily limit in words of its own,
    // anything else as the package or the mailbox says it.
    QString message() const;
    // The service refused another message today ("too_many").
    bool tooMany() const;
    bool operator==(const Failure&) const = default;
};

using Result = std::expected<void, Failure>;

// Composes and seals on the spot, then posts. After a successful post the
// folder "Feedback/Draft" of the support folder is removed and the log says
// how long the text was; a failure leaves everything as it was.
// `senderName`: the name the developer sees.
QFuture<Result> send(const QString& message, const QList<Topic>& topics, const QString& contact,
                     const QString& senderName);

} // namespace DeveloperFeedback

// Exactly one raw value, compared case-sensitively; nothing for any other text.
template <>
std::optional<DeveloperFeedback::Topic> fromString<DeveloperFeedback::Topic>(QStringView text);

} // namespace tolvan
