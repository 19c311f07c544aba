#pragma once

#include "platform/TextReader.h"

#include <QList>
#include <QRect>

#include <atomic>
#include <functional>
#include <mutex>

namespace tolvan {

// Steers one read under way from another thread: the parts of the image
// near chosen rectangles are read next, ahead of the rest, and their lines
// are handed over as soon as every line near them is read; the rest of the
// image may then be left unread. The lines handed over are exactly the
// ones a read of the whole image gives near the rectangles, in its order.
class ReadFocus {
public:
    // How far around a chosen rectangle lines still matter: in typical line
    // heights of the image above, below and to the sides, plus pixels.
    struct Reach {
        double above = 0;
        double below = 0;
        double sides = 0;
        int pixels = 0;
    };
    using Delivery = std::function<void(QList<TextReader::Line>)>;

    // Once, from any thread. `delivered` runs on a reading thread, at most
    // once; never when the read ends before (it fails, or it had read
    // everything already: the whole reading answers then).
    void choose(QList<QRect> rects, Reach reach, Delivery delivered);
    // Nothing asks for the rest: once the chosen part is handed over (at
    // once when none is chosen) the read stops and fails as stopped.
    void dropRest();
    // Nothing waits for this read any more (the shot went on without it):
    // it stops as soon as it can, the parts under way cancelled inside the
    // engine and the rest left unread, and fails as stopped. Its engines,
    // and the parts it read, stay for the next read. Any thread, any time.
    void abandon();
    // Cheap enough to ask between two words of a line.
    bool abandoned() const { return m_abandoned.load(std::memory_order_relaxed); }

    // For the reader.
    struct Chosen {
        QList<QRect> rects;
        Reach reach;
        bool chosen = false;
        bool restDropped = false;
    };
    Chosen chosen() const;
    // Takes the delivery, once; empty afterwards or when none was chosen.
    Delivery takeDelivery();

    // How far the read has come: parts of the image read, of how many.
    // The reader sets it as it goes (a reader that cannot leaves it at
    // nothing of nothing); any thread asks.
    struct Progress {
        qsizetype read = 0;
        qsizetype total = 0;
    };
    void setProgress(qsizetype read, qsizetype total);
    Progress progress() const;

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_abandoned{false};
    Chosen m_chosen;
    Delivery m_delivery;
    Progress m_progress;
};

} // namespace tolvan
