#include "platform/ReadFocus.h"

#include <algorithm>

namespace tolvan {

void ReadFocus::choose(QList<QRect> rects, Reach reach, Delivery delivered)
{
    std::lock_guard lock(m_mutex);
    if (m_chosen.chosen)
        return;
    m_chosen.rects = std::move(rects);
    m_chosen.reach = reach;
    m_chosen.chosen = true;
    m_delivery = std::move(delivered);
}

void ReadFocus::dropRest()
{
    std::lock_guard lock(m_mutex);
    m_chosen.restDropped = true;
}

void ReadFocus::abandon()
{
    m_abandoned.store(true, std::memory_order_relaxed);
}

ReadFocus::Chosen ReadFocus::chosen() const
{
    std::lock_guard lock(m_mutex);
    return m_chosen;
}

ReadFocus::Delivery ReadFocus::takeDelivery()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_delivery, {});
}

void ReadFocus::setProgress(qsizetype read, qsizetype total)
{
    std::lock_guard lock(m_mutex);
    // Readers finish out of order: the count only grows.
    m_progress.total = total;
    m_progress.read = std::max(m_progress.read, read);
}

ReadFocus::Progress ReadFocus::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

} // namespace tolvan
