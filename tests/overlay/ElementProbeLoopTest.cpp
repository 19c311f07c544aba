#include "overlay/ElementProbeLoop.h"
#include "overlay/SelectionView.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// A chain source that answers from a script: one element named after the
// point asked, after the test lets the question through.
class ScriptedChains : public ElementChainSource {
public:
    std::optional<ElementChain> chain(QPointF global) override
    {
        {
            QMutexLocker lock(&mutex);
            asked.append(global);
            threads.insert(QThread::currentThread());
        }
        gate.acquire();
        if (global.x() < 0)
            return std::nullopt;
        ElementChain chain;
        chain.elements = {{QRectF(global - QPointF(10, 10), QSizeF(20, 20)), {"button", QString::number(global.x()), "", ""}},
                          {QRectF(global - QPointF(50, 50), QSizeF(100, 100)), {"group", "", "", ""}}};
        return chain;
    }

    QMutex mutex;
    QList<QPointF> asked;
    QSet<QThread*> threads;
    QSemaphore gate;
};

TEST(ElementProbeLoop, OneQuestionAtATimeAndTheNewestPointWins)
{
    auto source = std::make_shared<ScriptedChains>();
    QList<std::pair<std::optional<ElementChain>, QPointF>> answers;
    ElementProbeLoop loop(source, [&answers](const std::optional<ElementChain>& chain, QPointF point) {
        answers.append({chain, point});
    });
    // The pointer runs over many elements while the first question blocks.
    loop.probe({1, 1}, {101, 1});
    for (int x = 2; x <= 40; ++x)
        loop.probe({double(x), 1}, {100.0 + x, 1});
    EXPECT_TRUE(loop.isProbing());
    EXPECT_TRUE(loop.hasPending());
    source->gate.release(2);
    ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty() && !loop.isProbing(); }));
    // The first answer was for an outdated point: dropped. Only the last
    // point was asked next, and its answer is the one shown.
    EXPECT_EQ(source->asked, (QList<QPointF>{{101, 1}, {140, 1}}));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].second, QPointF(40, 1));
    EXPECT_EQ(answers[0].first->elements[0].info.name, "140");
    EXPECT_FALSE(source->threads.contains(QThread::currentThread()));
}

void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST(ElementProbeLoop, TheViewHighlightsTheElementUnderTheLastPointer)
{
    auto source = std::make_shared<ScriptedChains>();
    source->gate.release(100);
    SelectionView view(QSize(800, 600), QImage(800, 600, QImage::Format_RGB32), ImageBudget{}, true, OverlayOptions{});
    view.setGlobalOrigin({100, 0});
    view.setElementChainSource(source);
    ASSERT_TRUE(view.model().smartBoxOn());
    // An area, then the box tool over it.
    mouse(&view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseButtonRelease, {500, 500}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view.model().regions().size(), 1);
    ASSERT_TRUE(view.chooseToolByKey(1)); // the box
    mouse(&view, QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.model().hoverRect().has_value(); }));
    EXPECT_EQ(view.model().hoverRect()->first, QRectF(240, 240, 20, 20));
    // The wheel takes the enclosing element.
    QWheelEvent wheel(QPointF(250, 250), view.mapToGlobal(QPointF(250, 250)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.model().hoverRect()->first, QRectF(200, 200, 100, 100));
    // Without a source the box tool highlights nothing.
    view.setElementChainSource(nullptr);
    EXPECT_FALSE(view.model().smartBoxOn());
}

} // namespace
} // namespace tolvan
