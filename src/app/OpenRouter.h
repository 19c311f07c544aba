#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace tolvan {

// Decides what each link or file handed to the program is: an invite link of
// the "tolvan" scheme or an edits package (a file ending ".tolvanfeedback").
// Everything else is ignored without a word. The two callbacks belong to the
// review workflow; until it fills them, a routed item is logged as unhandled.
class OpenRouter {
public:
    OpenRouter();

    // The invite link as text (its absolute string).
    std::function<void(const QString& text)> acceptInvite;
    // The package file, an absolute path.
    std::function<void(const QString& path)> receivePackage;

    // Each URL in order, independently.
    void open(const QList<QUrl>& urls) const;

    // What one item is; `none` for everything that is ignored.
    enum class Kind { none, invite, package };
    static Kind kind(const QUrl& url);

    // The command-line arguments of a launch as URLs: "tolvan:" links as
    // text, "file:" URIs as they are, anything else as a path relative to
    // `workingDir`. Arguments and folder are raw bytes, so names that are not
    // UTF-8 keep their bytes (percent-encoded in the URL).
    static QList<QUrl> urlsFromArguments(const QList<QByteArray>& arguments, const QByteArray& workingDir);
};

} // namespace tolvan
