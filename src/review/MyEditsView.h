#pragma once

#include "inbox/EditState.h"
#include "inbox/SentStore.h"
#include "session/Session.h"

#include <QFont>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolvan {

class SentDetailView;

// The reviewer's board of the edits they sent: one card per sent item in
// the column of its state, narrowed to one project on demand, a check for
// replies by hand, the detail of a card in a sheet, and the verdict on an
// edit the maker reports done (accept it, or send it back with a comment
// in the window's one send-back box). It reads the store at every drawing
// and is drawn again whenever the store changes; the verdict and the store
// update are the owner's work. Main thread.
class MyEditsView : public QWidget {
    Q_OBJECT

public:
    // Sends a verdict: none once it went out, else the sentence to show.
    using Verdict = std::function<QFuture<std::optional<QString>>(const SentStore::Sent&, bool accept, const QString&)>;
    // The session kept in an archived draft folder; none when it does not read.
    using SessionLoader = std::function<std::optional<Session>(const QString& folder)>;

    struct Column {
        EditState key;
        QList<EditState> holds;
    };
    // The five columns in display order.
    static const std::array<Column, 5>& columns();

    // The picker's projects: every label of the store once, whatever its
    // state, in code-point order ("B" before "a").
    static QStringList projects(const QList<SentStore::Sent>& items);
    // The cards of a column: the items of `project` (empty: all) in the
    // column's states, newest sentAt first, equal ones in store order.
    static QList<SentStore::Sent> cards(const QList<SentStore::Sent>& items, const Column& column,
                                        const QString& project);

    MyEditsView(SentStore& sent, Verdict onVerdict, SessionLoader session, QWidget* parent = nullptr);
    ~MyEditsView() override;

    // What "Check now" runs: the store's fetch unless set (the program asks
    // the keyring first).
    void setFetch(std::function<QFuture<void>()> fetch) { m_fetch = std::move(fetch); }

    // The view's state, for its window and tests.
    QString project() const { return m_project; }
    std::optional<QString> returning() const { return m_returning; }
    std::optional<QString> opened() const { return m_opened; }
    QString comment() const { return m_comment; }
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    bool refreshing() const { return m_refreshing; }
    // The sheet while an item is open.
    SentDetailView* detail() const;
    // How many times the board was built.
    qint64 builds() const { return m_builds; }

    // What the controls do.
    void setProject(const QString& project);
    void checkNow();
    void open(const QString& id);
    void closeDetail();
    void notRight(const QString& id);
    void cancelReturn();
    void setComment(const QString& text);
    void verdict(const QString& id, bool accept);

    // Builds the board from the store again.
    void rebuild();

private:
    void build();
    void fillProjects();
    QWidget* column(const Column& column, const QList<SentStore::Sent>& items);
    QWidget* card(const SentStore::Sent& item);
    QWidget* verdictControls(const SentStore::Sent& item);
    // The enabled states and texts that follow busy, comment, error and refreshing.
    void refresh();

    SentStore& m_sent;
    Verdict m_onVerdict;
    SessionLoader m_session;

    std::optional<QString> m_returning;
    std::optional<QString> m_opened;
    QString m_comment;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_refreshing = false;
    std::function<QFuture<void>()> m_fetch;
    QString m_project;
    qint64 m_builds = 0;
    // Made once: every card uses them.
    struct Fonts {
        QFont title;
        QFont small;
        QFont tiny;
    } m_fonts;
    QImage m_sentBackGlyph;

    QComboBox* m_picker = nullptr;
    QPushButton* m_check = nullptr;
    QHBoxLayout* m_columns = nullptr;
    QWidget* m_board = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<SentDetailView> m_detail;
    QPointer<QPlainTextEdit> m_box;
};

} // namespace tolvan
