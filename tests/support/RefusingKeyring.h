#pragma once

#include "platform/Keyring.h"

#include <QSet>
#include <QString>

namespace tolvan::test {

// A keyring that refuses on demand: every call goes to a real keyring until
// the test says refuse, then the refused calls answer `status` (denied
// unless told otherwise) and touch nothing.
class RefusingKeyring final : public Keyring {
public:
    explicit RefusingKeyring(Keyring& inner)
        : m_inner(inner)
    {
    }

    // Refuses the adds of every account, or of the accounts named.
    void refuseAdds(QSet<QString> accounts = {}, Status status = Status::denied)
    {
        m_refuseAllAdds = accounts.isEmpty();
        m_refusedAccounts = std::move(accounts);
        m_status = status;
    }
    void refuseReads(Status status = Status::denied)
    {
        m_refuseReads = true;
        m_status = status;
    }
    // Where the keyring says its calls go (Keyring::place()).
    void setPlace(Place place) { m_place = place; }
    void allow()
    {
        m_refuseAllAdds = m_refuseReads = false;
        m_refusedAccounts.clear();
    }

    std::expected<QByteArray, Status> read(const QString& service, const QString& account) override
    {
        if (m_refuseReads)
            return std::unexpected(m_status);
        return m_inner.read(service, account);
    }
    Status add(const QString& service, const QString& account, const QByteArray& secret) override
    {
        if (m_refuseAllAdds || m_refusedAccounts.contains(account))
            return m_status;
        return m_inner.add(service, account, secret);
    }
    Status remove(const QString& service, const QString& account) override
    {
        return m_inner.remove(service, account);
    }
    Place place() override { return m_place; }

private:
    Keyring& m_inner;
    bool m_refuseAllAdds = false;
    bool m_refuseReads = false;
    QSet<QString> m_refusedAccounts;
    Status m_status = Status::denied;
    Place m_place = Place::open;
};

} // namespace tolvan::test
