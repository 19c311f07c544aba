#include "overlay/ElementProbeLoop.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvan {

ElementProbeLoop::ElementProbeLoop(std::shared_ptr<ElementChainSource> source, Deliver deliver, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_deliver(std::move(deliver))
{
    m_pool.setMaxThreadCount(1);
}

ElementProbeLoop::~ElementProbeLoop()
{
    m_pending.reset();
    m_pool.waitForDone();
}

void ElementProbeLoop::probe(QPointF point, QPointF global)
{
    if (!m_source)
        return;
    if (m_probing) {
        m_pending = std::pair{point, global};
        return;
    }
    m_probing = true;
    const std::shared_ptr<ElementChainSource> source = m_source;
    const QPointer<ElementProbeLoop> self(this);
    QtConcurrent::run(&m_pool, [source, global] { return source->chain(global); })
        .then(this, [self, point](const std::optional<ElementChain>& chain) {
            if (self)
                self->finished(chain, point);
        });
}

void ElementProbeLoop::finished(const std::optional<ElementChain>& chain, QPointF point)
{
    m_probing = false;
    if (m_pending) {
        const auto [view, global] = *m_pending;
        m_pending.reset();
        probe(view, global);
        return;
    }
    if (m_deliver)
        m_deliver(chain, point);
}

} // namespace tolvan
