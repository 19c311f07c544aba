#pragma once

#include "exchange/InviteStore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvan {

class Preferences;
class Prompts;

// The maker's settings page of the people who review and the links nobody
// has opened yet, project label by project label: a name and role of the
// maker's own for each person, revoking one invite or every unopened link,
// and whether the agent assesses each received edit. Keeps nothing of its
// own: it is built again from the invite store and the settings whenever
// either changes. Main thread only.
class ReviewersPage : public QWidget {
    Q_OBJECT

public:
    ReviewersPage(InviteStore& store, Preferences& prefs, Prompts& prompts, QWidget* parent = nullptr);
    ~ReviewersPage() override;

    // What the page asks of the program; the defaults are the program's own.
    // Tells the mailbox what was revoked; the outcome is not looked at.
    std::function<void()> syncInvites;
    // Rewrites the project's fixes skill when its variant no longer matches.
    std::function<void(const QString& project)> updateSkill;

    // The live invites grouped by label, groups in the file manager's order
    // (case aside, numbers by value), invites in store order.
    static QList<QPair<QString, QList<InviteStore::Made>>> groups(const QList<InviteStore::Made>& live);
    // "Alias · Role": the maker's name, else the signed one, else "Reviewer".
    static QString personTitle(const InviteStore::Made& invite);
    // What a row says under its title.
    static QString detail(const InviteStore::Made& invite);

    // Builds the page from the stores now (the changes of the stores ask
    // for it on the next turn of the event loop).
    void rebuild();

private:
    void rebuildLater();
    QWidget* personRow(const InviteStore::Made& invite);
    QWidget* linkRow(const InviteStore::Made& invite);
    void editPerson(const InviteStore::Made& invite);
    void revoke(const InviteStore::Made& invite);
    void revokeUnopened(const QList<InviteStore::Made>& invites);
    void setAssessEdits(bool on);

    InviteStore& m_store;
    Preferences& m_prefs;
    Prompts& m_prompts;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_rebuildAsked = false;
};

} // namespace tolvan
