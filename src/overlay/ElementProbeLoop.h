#pragma once

#include "capture/ElementChainSource.h"

#include <QObject>
#include <QPointF>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

// Asks an ElementChainSource for the chain under the pointer on one worker
// thread of its own, one question at a time: a point asked while one runs
// waits as the single pending point (a newer one replaces it), and when the
// running answer comes back with a point pending, that answer is dropped
// and the pending point is asked instead. Answers are delivered on the
// thread the loop lives on (the main thread).
class ElementProbeLoop : public QObject {
    Q_OBJECT

public:
    // An answer for the view point that was asked.
    using Deliver = std::function<void(const std::optional<ElementChain>& chain, QPointF point)>;

    ElementProbeLoop(std::shared_ptr<ElementChainSource> source, Deliver deliver, QObject* parent = nullptr);
    // Waits for a running question; its answer is not delivered.
    ~ElementProbeLoop() override;

    // `point` in view points, `global` the same point in top-left global points.
    void probe(QPointF point, QPointF global);
    // Forgets the pending point (a running question still answers).
    void dropPending() { m_pending.reset(); }

    bool isProbing() const { return m_probing; }
    bool hasPending() const { return m_pending.has_value(); }

private:
    void finished(const std::optional<ElementChain>& chain, QPointF point);

    std::shared_ptr<ElementChainSource> m_source;
    Deliver m_deliver;
    QThreadPool m_pool;
    bool m_probing = false;
    std::optional<std::pair<QPointF, QPointF>> m_pending; // view, global
};

} // namespace tolvan
