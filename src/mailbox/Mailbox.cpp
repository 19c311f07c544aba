#include "mailbox/Mailbox.h"

#include "core/BuildInfo.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/Crypto.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "mailbox/MailboxRequest.h"

#include <QHostAddress>

namespace tolvan::Mailbox {
namespace {

std::optional<Config>& current()
{
    static std::optional<Config> config;
    return config;
}

// Whether this configuration's refused address was logged.
bool s_refusalLogged = false;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

Config Config::standard()
{
    Config config;
    const std::optional<QString> environment = environmentUrl();
    config.baseUrl = environment ? QUrl(*environment) : BuildInfo::mailboxBaseUrl();
    config.clock = &Clock::system();
    config.invites = []() -> InviteStore& { return InviteStore::shared(); };
    config.developerKey = BuildInfo::developerKey();
    config.feedbackInbox = BuildInfo::feedbackInbox();
    config.developerSealKey = BuildInfo::developerSealKey();
    config.supportFile = [](const QString& path) { return tolvan::supportFile(path); };
    config.webAddress = webBase(BuildInfo::webAddress(), config.baseUrl);
    return config;
}

QString Config::webBase(const QString& configured, const QUrl& mailbox)
{
    QString web = configured.trimmed();
    while (web.endsWith(u'/'))
        web.chop(1);
    if (!web.isEmpty())
        return web;
    // A build that names no web site would hand out "/i#…" links that
    // nobody can open. The mailbox's own address is the one place of the
    // deployment it knows, and Tolvan reads a link whatever its host.
    if (!mailbox.isValid() || mailbox.isRelative() || mailbox.scheme().isEmpty() || mailbox.host().isEmpty())
        return {};
    return mailbox.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

std::optional<QString> Config::environmentUrl()
{
    if (!qEnvironmentVariableIsSet("TOLVAN_MAILBOX_URL"))
        return std::nullopt;
    return qEnvironmentVariable("TOLVAN_MAILBOX_URL");
}

void configure(Config config)
{
    current() = std::move(config);
    s_refusalLogged = false;
    restartSigningTimes();
}

const Config& config()
{
    if (!current())
        current() = Config::standard();
    return *current();
}

Clock& clock()
{
    Clock* chosen = config().clock;
    return chosen ? *chosen : Clock::system();
}

InviteStore& invites()
{
    return config().invites ? config().invites() : InviteStore::shared();
}

bool isUsableAddress(const QUrl& address)
{
    // Qt reads almost any text as a relative URL; only an absolute one with
    // a host can be sent to.
    if (!address.isValid() || address.isRelative() || address.scheme().isEmpty() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(address.host()));
}

bool isAvailable()
{
    const QUrl& base = config().baseUrl;
    if (isUsableAddress(base))
        return true;
    // An address that names a host but may not be used is a mistake of the
    // build or of TOLVAN_MAILBOX_URL: said once, not at every poll.
    if (!s_refusalLogged && base.isValid() && !base.isRelative() && !base.host().isEmpty()) {
        s_refusalLogged = true;
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("mailbox: %1 refused: only https, or plain http to this computer, keeps invite "
                                  "tokens and keys from travelling in clear; no requests go")
                       .arg(base.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded)));
    }
    return false;
}

std::optional<QString> tokenHash(QStringView token)
{
    const std::optional<QByteArray> bytes = fromBase64url(token);
    if (!bytes)
        return std::nullopt;
    return base64url(Crypto::sha256(*bytes));
}

} // namespace tolvan::Mailbox
