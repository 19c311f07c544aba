#pragma once

#include "platform/ScriptableBrowser.h"

#include <QFuture>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <optional>

namespace tolvan::test {

// A headed Chromium on the test desktop: one page in an app window at the
// desktop's top-left, in a profile of its own, with or without a debugging
// port. `title` is a part of the page's title, by which its window and tab
// are found.
class HeadedChromium {
public:
    HeadedChromium(const QUrl& page, const QString& title, QSize windowSize, bool debuggingPort = true);
    ~HeadedChromium();
    HeadedChromium(const HeadedChromium&) = delete;
    HeadedChromium& operator=(const HeadedChromium&) = delete;

    qint32 pid() const;
    QString profile() const;

    // Ends the browser, and its debugging endpoint with it.
    void close();

    // The page's window once it shows the page at about its full height:
    // its client area on the desktop (device pixels); none after 20 s.
    std::optional<QRect> window();

    // Scripts in the page's tab over the port the browser wrote into its
    // profile. A headed Chromium rewrites its command line into one string,
    // in which the browser's own look-up does not find its switches; going
    // to the port directly lets everything else run for real. Without a
    // port the answer is `notAllowed`, as for a browser that has none.
    std::function<QFuture<ScriptableBrowser::Answer>(const QString&)> script() const;

    // The answer of one script, empty when none came within 15 s.
    QString run(const QString& text) const;

private:
    QString m_title;
    QSize m_size;
    QTemporaryDir m_profile;
    QProcess m_process;
};

} // namespace tolvan::test
