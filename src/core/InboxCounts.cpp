#include "core/InboxCounts.h"

#include <algorithm>

namespace tolvan {

InboxCounts& InboxCounts::shared()
{
    static InboxCounts counts;
    return counts;
}

InboxCounts::InboxCounts(QObject* parent)
    : QObject(parent)
{
}

void InboxCounts::setCounts(Counts counts)
{
    counts.inbox = std::max<qint64>(counts.inbox, 0);
    counts.returned = std::max<qint64>(counts.returned, 0);
    counts.sentDone = std::max<qint64>(counts.sentDone, 0);
    if (counts == m_counts)
        return;
    m_counts = counts;
    emit changed();
}

void InboxCounts::setInbox(qint64 count)
{
    Counts c = m_counts;
    c.inbox = count;
    setCounts(c);
}

void InboxCounts::setReturned(qint64 count)
{
    Counts c = m_counts;
    c.returned = count;
    setCounts(c);
}

void InboxCounts::setSentDone(qint64 count)
{
    Counts c = m_counts;
    c.sentDone = count;
    setCounts(c);
}

} // namespace tolvan
