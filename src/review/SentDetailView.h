#pragma once

#include "inbox/SentStore.h"
#include "review/MyEditsView.h"
#include "session/Session.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvan {

// A close look at one sent edit, shown over the "My edits" window: its
// title, to whom and when it went, the state the maker last reported with
// the maker's note, the screenshots of the kept copy of the draft, and once
// the edit is done the verdict (accept, or send back with a comment). It
// reads its item from the store at every drawing, writes nothing itself and
// is drawn again whenever the store changes. Main thread.
class SentDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{1120, 800};

    // "Review/Sent" in the program's data folder, where sent drafts are kept.
    static QString archiveFolder();
    // The direct entries of `folder` in listing order, hidden ones too;
    // none when it cannot be listed.
    static QStringList listing(const QString& folder);
    // The folder that keeps the copy of `item`'s draft: the recorded name
    // inside `archive` (a recorded value that is not one plain name keeps
    // nothing), else of the `names` listed there the one whose session
    // holds as many screenshots as were sent and whose last activity lies
    // within the minute after sentAt or the day before it, the latest such,
    // the first listed of equals. Pure but for `session`.
    static std::optional<QString> keptFolder(const SentStore::Sent& item, const QString& archive,
                                             const QStringList& names, const MyEditsView::SessionLoader& session);

    SentDetailView(SentStore& sent, QString id, MyEditsView::SessionLoader session, MyEditsView::Verdict onVerdict,
                   std::function<void()> onClose, QWidget* parent = nullptr);
    ~SentDetailView() override;

    // "answering", "returning", "sending" or "" (no verdict offered), for tests.
    QString footerState() const;
    bool returning() const { return m_returning; }
    QString comment() const { return m_comment; }
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    // The folder the shots were read from, none when they are gone.
    std::optional<QString> shownFolder() const { return m_shownFolder; }

    void notRight();
    void cancelReturn();
    void setComment(const QString& text);
    void verdict(bool accept);
    void close();

    // Draws the item again from the store.
    void rebuild();

private:
    std::optional<SentStore::Sent> item() const;
    QWidget* shots(const SentStore::Sent& item);
    void buildFooter(const std::optional<SentStore::Sent>& item);
    void refresh();

    SentStore& m_sent;
    QString m_id;
    MyEditsView::SessionLoader m_session;
    MyEditsView::Verdict m_onVerdict;
    std::function<void()> m_onClose;
    QString m_archive;

    bool m_returning = false;
    QString m_comment;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_shownFolder;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QPlainTextEdit> m_field;
};

} // namespace tolvan
