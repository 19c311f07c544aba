#pragma once

#include <QString>
#include <QUrl>

// What this copy of the program is and where it came from: values fixed when
// it was built, plus the version the application object carries.
namespace tolvan::BuildInfo {

// The version the application was started with (QCoreApplication's
// applicationVersion), "" when none was set.
QString version();

// The build identifier: the one given at configure time (TOLVAN_BUILD), else
// the source's commit and that commit's date as git told them when the build
// was configured ("3f2a9c1d4e5b 2026-12-13", "-dirty" after the hash with
// changes not committed), else "no commit" and the day of configuring.
QString build();

// Whether this copy was compiled for debugging (assertions on, no
// optimisation), as opposed to a release build.
bool isDebugBuild();

// The update feed given at configure time (TOLVAN_UPDATE_FEED_URL); empty
// unless a release build names one.
QUrl updateFeedUrl();

// The mailbox service's base address given at configure time
// (TOLVAN_MAILBOX_URL, e.g. "https://mailbox.example/v1"); empty when the
// build names no service, which the clients treat as "no server".
QUrl mailboxBaseUrl();

// The product web site's base address given at configure time
// (TOLVAN_WEB_ADDRESS, e.g. "https://tolvan.example"), without a trailing
// slash; "" when the build names none.
QString webAddress();

// The developer's public signing key given at configure time
// (TOLVAN_DEVELOPER_KEY, unpadded base64url); "" when the build names none,
// and then no computer counts as the developer's.
QString developerKey();

// The developer's public sealing key given at configure time
// (TOLVAN_DEVELOPER_SEAL_KEY, unpadded base64url): what feedback to the
// developer is sealed for; "" when the build names none.
QString developerSealKey();

// The developer's feedback inbox on the mailbox service given at configure
// time (TOLVAN_FEEDBACK_INBOX, 22 base64url characters); "" when none.
QString feedbackInbox();

// The folder the program is installed into (TOLVAN_INSTALL_BINDIR), for
// telling an installed copy from one started out of a build folder.
QString installedBinDir();

} // namespace tolvan::BuildInfo
