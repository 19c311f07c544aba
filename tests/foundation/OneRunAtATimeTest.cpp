// Runs that must not overlap, driven by hand: each run's future is a
// promise the test keeps and finishes when it chooses.
#include "foundation/OneRunAtATime.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

namespace tolvan {
namespace {

using test::waitUntil;

// An operation whose runs the test ends: the n-th run's result is given by
// finish(n, value).
template <typename T>
struct HandRuns {
    QObject context;
    QList<std::shared_ptr<QPromise<T>>> runs;

    QFuture<T> start()
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        runs.append(promise);
        return promise->future();
    }
};

TEST(OneRunAtATimeTest, CallsDuringARunShareOneMoreRunThatStartsWhenItEnds)
{
    HandRuns<qint64> hand;
    OneRunAtATime<qint64> runs(&hand.context, [&] { return hand.start(); },
                               [](qint64 running, qint64 next) { return running + next; });

    const QFuture<qint64> first = runs.call();
    ASSERT_EQ(hand.runs.size(), 1);
    const QFuture<qint64> second = runs.call();
    const QFuture<qint64> third = runs.call();
    EXPECT_EQ(hand.runs.size(), 1) << "nothing starts beside a running run";

    hand.runs[0]->addResult(2);
    hand.runs[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return hand.runs.size() == 2; }));
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), 2);
    EXPECT_FALSE(second.isFinished()) << "the waiting calls get the next run";

    const QFuture<qint64> fourth = runs.call(); // during the next run: one more after it
    hand.runs[1]->addResult(3);
    hand.runs[1]->finish();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished() && third.isFinished(); }));
    EXPECT_EQ(second.result(), 5) << "what both runs brought";
    EXPECT_EQ(third.result(), 5);
    ASSERT_TRUE(waitUntil([&] { return hand.runs.size() == 3; }));
    hand.runs[2]->addResult(0);
    hand.runs[2]->finish();
    ASSERT_TRUE(waitUntil([&] { return fourth.isFinished(); }));
    EXPECT_EQ(fourth.result(), 3);

    // Idle again: a call starts its own run at once.
    ASSERT_TRUE(waitUntil([&] { return !runs.running(); }));
    const QFuture<qint64> fifth = runs.call();
    EXPECT_EQ(hand.runs.size(), 4);
    hand.runs[3]->addResult(7);
    hand.runs[3]->finish();
    ASSERT_TRUE(waitUntil([&] { return fifth.isFinished(); }));
    EXPECT_EQ(fifth.result(), 7);
    EXPECT_EQ(hand.runs.size(), 4);
}

TEST(OneRunAtATimeTest, ACallAfterARunEndedButBeforeItsWatcherSpokeDoesNotWaitForIt)
{
    HandRuns<qint64> hand;
    OneRunAtATime<qint64> runs(&hand.context, [&] { return hand.start(); },
                               [](qint64 running, qint64 next) { return running + next; });
    const QFuture<qint64> first = runs.call();
    hand.runs[0]->addResult(1);
    hand.runs[0]->finish(); // no turn of the event loop yet
    const QFuture<qint64> second = runs.call();
    ASSERT_EQ(hand.runs.size(), 2) << "a fresh run";
    hand.runs[1]->addResult(2);
    hand.runs[1]->finish();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), 2);

    // With a call waiting: the next run starts then, for both.
    ASSERT_TRUE(waitUntil([&] { return !runs.running(); }));
    const QFuture<qint64> third = runs.call();
    const QFuture<qint64> waiting = runs.call();
    hand.runs[2]->addResult(4);
    hand.runs[2]->finish();
    const QFuture<qint64> late = runs.call();
    ASSERT_EQ(hand.runs.size(), 4);
    hand.runs[3]->addResult(8);
    hand.runs[3]->finish();
    ASSERT_TRUE(waitUntil([&] { return waiting.isFinished() && late.isFinished() && !runs.running(); }));
    EXPECT_EQ(third.result(), 4);
    EXPECT_EQ(waiting.result(), 12);
    EXPECT_EQ(late.result(), 8);
    EXPECT_EQ(hand.runs.size(), 4) << "the old run's watcher starts nothing more";
}

TEST(OneRunAtATimeTest, AFailedOrFinishedAtOnceRunStillLetsTheNextOneGo)
{
    HandRuns<void> hand;
    OneRunAtATime<void> runs(&hand.context, [&] { return hand.start(); });

    // A run that ends without a result (its promise dropped: cancelled).
    const QFuture<void> first = runs.call();
    const QFuture<void> second = runs.call();
    hand.runs[0].reset();
    ASSERT_TRUE(waitUntil([&] { return hand.runs.size() == 2; }));
    EXPECT_TRUE(first.isCanceled());
    hand.runs[1]->finish();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_FALSE(second.isCanceled());

    // An operation that is done before it returns (nothing to do).
    HandRuns<qint64> none;
    OneRunAtATime<qint64> quick(&none.context, [] {
        QPromise<qint64> done;
        done.start();
        done.addResult(0);
        done.finish();
        return done.future();
    });
    const QFuture<qint64> a = quick.call();
    const QFuture<qint64> b = quick.call();
    ASSERT_TRUE(waitUntil([&] { return a.isFinished() && b.isFinished() && !quick.running(); }));
    EXPECT_EQ(b.result(), 0);
}

TEST(OneRunAtATimeTest, CallsWaitingWhenTheOwnerGoesAreCancelled)
{
    auto hand = std::make_unique<HandRuns<qint64>>();
    auto runs = std::make_unique<OneRunAtATime<qint64>>(&hand->context, [&] { return hand->start(); });
    const QFuture<qint64> first = runs->call();
    const QFuture<qint64> waiting = runs->call();
    runs.reset();
    hand.reset();
    EXPECT_TRUE(waitUntil([&] { return first.isFinished() && waiting.isFinished(); }));
    EXPECT_TRUE(waiting.isCanceled());
}

} // namespace
} // namespace tolvan
