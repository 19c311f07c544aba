#include "core/BuildInfo.h"

#include <QCoreApplication>

// The build system passes these as compile definitions; a build without them
// is a developer's build: no build identifier, no update feed and no mailbox
// service.
#ifndef TOLVAN_BUILD
#define TOLVAN_BUILD ""
#endif
#ifndef TOLVAN_UPDATE_FEED_URL
#define TOLVAN_UPDATE_FEED_URL ""
#endif
#ifndef TOLVAN_MAILBOX_URL
#define TOLVAN_MAILBOX_URL ""
#endif
#ifndef TOLVAN_DEVELOPER_KEY
#define TOLVAN_DEVELOPER_KEY ""
#endif
#ifndef TOLVAN_DEVELOPER_SEAL_KEY
#define TOLVAN_DEVELOPER_SEAL_KEY ""
#endif
#ifndef TOLVAN_FEEDBACK_INBOX
#define TOLVAN_FEEDBACK_INBOX ""
#endif
#ifndef TOLVAN_INSTALL_BINDIR
#define TOLVAN_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace tolvan::BuildInfo {

QString version()
{
    return QCoreApplication::applicationVersion();
}

QString build()
{
    return QStringLiteral(TOLVAN_BUILD);
}

bool isDebugBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

QUrl updateFeedUrl()
{
    return QUrl(QStringLiteral(TOLVAN_UPDATE_FEED_URL));
}

QUrl mailboxBaseUrl()
{
    return QUrl(QStringLiteral(TOLVAN_MAILBOX_URL));
}

QString webAddress()
{
    QString address = QStringLiteral(TOLVAN_WEB_ADDRESS);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString developerKey()
{
    return QStringLiteral(TOLVAN_DEVELOPER_KEY);
}

QString developerSealKey()
{
    return QStringLiteral(TOLVAN_DEVELOPER_SEAL_KEY);
}

QString feedbackInbox()
{
    return QStringLiteral(TOLVAN_FEEDBACK_INBOX);
}

QString installedBinDir()
{
    return QStringLiteral(TOLVAN_INSTALL_BINDIR);
}

} // namespace tolvan::BuildInfo
