#pragma once

#include "session/SessionEntry.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvan {

// The read-only list of the screenshots of one set of edits: every image
// but the overview picture, numbered by its place in the list, with a
// preview that opens the full-size file and the note written for it. It
// keeps nothing between builds: each setEntries() reads the images again,
// decoded at the size they are shown. Main thread.
class ShotList : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize previewBox{600, 420};
    static constexpr int badge = 26;

    // What opens a preview's file; the desktop's default application unless
    // a test puts its own.
    using Opener = std::function<void(const QUrl& file)>;

    ShotList(const QList<SessionEntry>& entries, const QString& dir, QWidget* parent = nullptr);
    ~ShotList() override;

    // Builds the rows anew from these entries and this folder.
    void setEntries(const QList<SessionEntry>& entries, const QString& dir);
    void setOpener(Opener opener);

    // The entries that get a row, in the caller's order: all but overviews.
    static QList<SessionEntry> shown(const QList<SessionEntry>& entries);
    // The note as a row shows it: trimmed; empty when there is nothing left.
    static QString noteText(const SessionEntry& entry);
    // The preview's size for an image of `full` pixels: scaled to fit the
    // box with its aspect kept; empty for an invalid size.
    static QSize fitted(QSize full);
    // How many previews this process has decoded.
    static qint64 previewsDecoded();

private:
    QWidget* row(const SessionEntry& entry, int number);

    QString m_dir;
    Opener m_opener;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tolvan
