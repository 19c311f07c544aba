/*
 * Turns the user's message to the developer into a sealed feedback package and posts it through
 * the mailbox. The topic table gives each topic an English raw value, which serves as its string
 * form, its translation key and its listing order. compose builds the text from the chosen topics,
 * the trimmed and grapheme-limited message and contact, and a version line. send seals that text
 * for a recipient built from the mailbox configuration, posts it, and on success deletes the saved
 * draft and logs the length. Failures from sealing or posting come back as a Failure inside the
 * future.
 */
#include "review/DeveloperFeedback.h"

#include "core/BuildInfo.h"
#include "core/Device.h"
#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/FeedbackPackage.h"
#include "foundation/FileTree.h"
#include "foundation/Graphemes.h"
#include "mailbox/Mailbox.h"

#include <QCoreApplication>
#include <QDir>

#include <array>

namespace tolvan {

namespace {

struct Named {
    DeveloperFeedback::Topic topic;
    const char* raw;
};

// The raw values are the English titles; QT_TRANSLATE_NOOP lets the
// translation tools find them under the context title() looks them up in.
constexpr std::array names{
    Named{DeveloperFeedback::Topic::selection, QT_TRANSLATE_NOOP("DeveloperFeedback", "Selection and screenshots")},
    Named{DeveloperFeedback::Topic::marks, QT_TRANSLATE_NOOP("DeveloperFeedback", "Marks")},
    Named{DeveloperFeedback::Topic::voice, QT_TRANSLATE_NOOP("DeveloperFeedback", "Voice")},
    Named{DeveloperFeedback::Topic::notes, QT_TRANSLATE_NOOP("DeveloperFeedback", "Notes without a screenshot")},
    Named{DeveloperFeedback::Topic::page, QT_TRANSLATE_NOOP("DeveloperFeedback", "Whole page")},
    Named{DeveloperFeedback::Topic::pinned, QT_TRANSLATE_NOOP("DeveloperFeedback", "Pinned area")},
    Named{DeveloperFeedback::Topic::secrets, QT_TRANSLATE_NOOP("DeveloperFeedback", "Hiding keys")},
    Named{DeveloperFeedback::Topic::agent, QT_TRANSLATE_NOOP("DeveloperFeedback", "Agent and /tolvan")},
    Named{DeveloperFeedback::Topic::chat, QT_TRANSLATE_NOOP("DeveloperFeedback", "Ordinary chat")},
    Named{DeveloperFeedback::Topic::edits, QT_TRANSLATE_NOOP("DeveloperFeedback", "Edits and reviewers")},
    Named{DeveloperFeedback::Topic::settings, QT_TRANSLATE_NOOP("DeveloperFeedback", "Settings")},
    Named{DeveloperFeedback::Topic::other, QT_TRANSLATE_NOOP("DeveloperFeedback", "Something else")},
};

QString orUnknown(const QString& value)
{
    // Empty build facts show as "?" so the version line keeps its shape: version "" and build "42"
    // give "Tolvan ? (42)".
    return value.isEmpty() ? QStringLiteral("?") : value;
}

QString supportPath(const QString& relative)
{
    // A supportFile function set in the mailbox configuration takes precedence over the default
    // location.
    const auto& chosen = Mailbox::config().supportFile;
    return chosen ? chosen(relative) : supportFile(relative);
}

} // namespace

template <>
std::optional<DeveloperFeedback::Topic> fromString<DeveloperFeedback::Topic>(QStringView text)
{
    // Parsing goes through the same list as allTopics(), so only topics in the table can come
    // back.
    return caseNamed<DeveloperFeedback::Topic>(text, DeveloperFeedback::allTopics());
}

namespace DeveloperFeedback {

QString toString(Topic topic)
{
    // A linear search of the table; a topic not in it yields an empty string.
    for (const Named& named : names)
        if (named.topic == topic)
            return QString::fromLatin1(named.raw);
    return {};
}

const QList<Topic>& allTopics()
{
    // Built once on first use, in table order.
    static const QList<Topic> all = [] {
        QList<Topic> list;
        for (const Named& named : names)
            list.append(named.topic);
        return list;
    }();
    return all;
}

QString title(Topic topic)
{
    // Looks up the English raw value under the DeveloperFeedback context, so an untranslated topic
    // shows its English title.
    return QCoreApplication::translate("DeveloperFeedback", toString(topic).toLatin1().constData());
}

QString cut(const QString& text, qsizetype limit)
{
    // Fewer UTF-16 units than the limit cannot hold more characters.
    if (text.size() <= limit)
        return text;
    // Counts user-perceived characters, not UTF-16 units. With a limit of 10, a 12-unit text of 8
    // graphemes is kept whole, while one of 11 graphemes is cut at the offset where the eleventh
    // begins.
    const Graphemes characters(text);
    return characters.size() <= limit ? text : text.left(characters.offset(limit));
}

QString versionLine(const QString& version, const QString& build, const QString& system, const QString& summary)
{
    // An empty system name falls back to "Linux", and the summary is appended only when present.
    QString line = QStringLiteral("Tolvan %1 (%2) · %3")
                       .arg(orUnknown(version), orUnknown(build),
                            system.isEmpty() ? QStringLiteral("Linux") : system);
    if (!summary.isEmpty())
        line += QStringLiteral(" · ") + summary;
    return line;
}

QString versionLine()
{
    return versionLine(BuildInfo::version(), BuildInfo::build(), Device::facts().value(QStringLiteral("os")),
                       Device::summary());
}

QString compose(const QString& message, const QList<Topic>& topics, const QString& contact, const QString& versionLine)
{
    QString text;
    if (!topics.isEmpty()) {
        QStringList raw;
        // Topics are listed in table order whatever order the caller gave, a topic given twice
        // appears once, and the English raw values are used rather than translated titles: {voice,
        // marks} gives "About: Marks, Voice".
        for (const Topic topic : allTopics())
            if (topics.contains(topic))
                raw.append(toString(topic));
        text = QStringLiteral("About: ") + raw.join(QStringLiteral(", ")) + QStringLiteral("\n\n");
    }
    // The message is trimmed before it is cut, so surrounding whitespace does not count against
    // maxMessage.
    text += cut(message.trimmed(), maxMessage);
    const QString reach = cut(contact.trimmed(), maxContact);
    // A contact that is blank after trimming adds no line at all.
    if (!reach.isEmpty())
        text += QStringLiteral("\n\nContact: ") + reach;
    text += QStringLiteral("\n\n") + versionLine;
    return text;
}

bool available()
{
    const Mailbox::Config& config = Mailbox::config();
    // Sending needs all three values: the inbox and both developer keys.
    return !config.feedbackInbox.isEmpty() && !config.developerKey.isEmpty() && !config.developerSealKey.isEmpty();
}

Invite recipient()
{
    const Mailbox::Config& config = Mailbox::config();
    Invite invite;
    invite.v = 1;
    invite.name = QStringLiteral("Tolvan");
    invite.label = QStringLiteral("Tolvan");
    invite.inbox = config.feedbackInbox;
    invite.token = QString();
    invite.sealKey = config.developerSealKey;
    invite.signKey = config.developerKey;
    invite.agent = QStringLiteral("claudeCode");
    return invite;
}

QString Failure::message() const
{
    // Checked first, so a rate-limit error shows this fixed sentence instead of the mailbox's own
    // message.
    if (tooMany())
        return QCoreApplication::translate("DeveloperFeedback",
                                           "You have sent 10 messages today, the limit. Try again tomorrow.");
    if (const auto* package = std::get_if<FeedbackPackage::Failure>(&error))
        return package->message();
    // Any error that is not a package failure is read as a mailbox error.
    return std::get<Mailbox::Error>(error).message();
}

bool Failure::tooMany() const
{
    const auto* mailbox = std::get_if<Mailbox::Error>(&error);
    // Only a failure-kind mailbox error whose code is "too_many" counts.
    return mailbox && mailbox->kind == Mailbox::Error::Kind::failure && mailbox->failure.code == u"too_many";
}

QFuture<Result> send(const QString& message, const QList<Topic>& topics, const QString& contact,
                     const QString& senderName)
{
    const QString text = compose(message, topics, contact, versionLine());
    // The package has no images, so nothing is read from its folder.
    auto sealed = FeedbackPackage::seal({}, QDir::tempPath(), senderName, text, recipient(),
                                        QStringLiteral("userFeedback"));
    if (!sealed)
        return QtFuture::makeReadyFuture(Result(std::unexpected(Failure{sealed.error()})));
    // Counted before the package is moved into postFeedback. The log records only this length, not
    // the text.
    const qsizetype characters = Graphemes::count(text);
    return Mailbox::postFeedback(std::move(*sealed))
        .then(QCoreApplication::instance(), [characters](const Mailbox::Result<void>& posted) -> Result {
            if (!posted)
                return std::unexpected(Failure{posted.error()});
            if (const QString draft = supportPath(QStringLiteral("Feedback/Draft")); !draft.isEmpty())
                (void)FileTree::remove(draft);
            Log::write(Log::Level::info, Log::Category::output,
                       QStringLiteral("feedback to the developer sent · message %1 chars").arg(characters));
            return {};
        });
}

} // namespace DeveloperFeedback
} // namespace tolvan
