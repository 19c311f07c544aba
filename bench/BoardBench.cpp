// The "Edits" window's redraws. Goals (proposed): the board tab rebuilt
// after a store change (one card moved) with 500 cards in at most 16 ms, measured beside
// sorting the same cards into their columns alone; the inbox tab rebuilt
// with 20 packages of 40 images each in at most 16 ms, beside the bare
// header reads (QImageReader::size) of those images that each rebuild's
// token counts make.
#include "core/Clock.h"
#include "core/Preferences.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "review/BoardView.h"
#include "review/InboxView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

using namespace tolvan;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct World {
    QTemporaryDir dir;
    Preferences preferences{dir.path() + "/Tolvan.conf"};
    std::unique_ptr<BoardStore> board;
    std::unique_ptr<FeedbackInbox> boardInbox;
    std::unique_ptr<FeedbackInbox> inbox;
    QStringList images;

    World()
    {
        // 500 cards over all states, ten senders and five projects.
        const EditState states[] = {EditState::received, EditState::accepted, EditState::working, EditState::done,
                                    EditState::confirmed, EditState::returned, EditState::declined};
        QJsonArray cards;
        const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 500; ++i) {
            BoardStore::Card card;
            card.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            card.from = QStringLiteral("Sender %1").arg(i % 10);
            card.project = QStringLiteral("/home/me/project-%1").arg(i % 5);
            card.folder = *card.project + QStringLiteral("/.feedback/%1").arg(i);
            card.title = QStringLiteral("The footer jumps when the page scrolls past the fold, number %1").arg(i);
            card.images = 1 + i % 12;
            card.receivedAt = start.addSecs(i * 600);
            card.updatedAt = start.addSecs((i * 7919) % 50000);
            card.state = states[i % 7];
            if (card.state == EditState::done)
                card.note = QStringLiteral("Made the footer fixed and moved the links up.");
            card.replyKey = QStringLiteral("key");
            cards.append(card.toJson());
        }
        write(dir.path() + "/Board.json", QJsonDocument(cards).toJson());
        board = std::make_unique<BoardStore>(dir.path() + "/Board.json", Clock::system());
        boardInbox = std::make_unique<FeedbackInbox>(dir.path() + "/EmptyInbox",
                                                     FeedbackInbox::Services{nullptr, nullptr, &preferences, nullptr});

        // 20 packages of 40 screenshots, as the inbox keeps them.
        QImage image(1600, 1000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawText(QRect(0, 0, 1600, 1000), QStringLiteral("A screenshot of a page"));
        QByteArray png;
        {
            QImage small = image;
            const QString first = dir.path() + "/first.png";
            small.save(first);
            QFile file(first);
            file.open(QIODevice::ReadOnly);
            png = file.readAll();
        }
        const QString root = dir.path() + "/Inbox";
        for (int p = 0; p < 20; ++p) {
            FeedbackInbox::Item item;
            item.manifest.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            item.manifest.createdAt = start.addSecs(p * 60);
            item.manifest.from.name = QStringLiteral("Reviewer %1").arg(p);
            item.manifest.label = QStringLiteral("Shop");
            item.manifest.counts.images = 40;
            item.receivedAt = start.addSecs(p * 60);
            item.verified = p % 2 == 0;
            const QString folder = root + "/" + item.manifest.id;
            QDir().mkpath(folder);
            for (int i = 1; i <= 40; ++i) {
                const QString name = QStringLiteral("%1.png").arg(i, 2, 10, QChar('0'));
                write(folder + "/" + name, png);
                item.manifest.files.append({name, QString(), 0});
                images.append(folder + "/" + name);
            }
            write(folder + "/inbox.json", QJsonDocument(item.toJson()).toJson());
        }
        inbox = std::make_unique<FeedbackInbox>(root, FeedbackInbox::Services{nullptr, nullptr, &preferences, nullptr});
    }
};

World& world()
{
    static World made;
    return made;
}

void BM_BoardRebuild500Cards(benchmark::State& state)
{
    World& w = world();
    BoardView view(BoardView::Services{.board = *w.board, .inbox = *w.boardInbox, .inboxView = nullptr,
                                       .onInvite = {}, .fetch = {}, .reveal = {}, .move = {},
                                       .interval = std::chrono::hours(1)},
                   BoardView::Tab::board);
    view.resize(BoardView::ideal);
    view.setDeclinedShown(true);
    settle();
    // Each round one card moves, as the agent's status file or a verdict
    // would move it, and the view is built again.
    qsizetype round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const BoardStore::Card& card = w.board->cards()[round++ % w.board->cards().size()];
        // The store's own saving is not the view's time.
        w.board->move(card.id, card.state == EditState::working ? EditState::done : EditState::working);
        state.ResumeTiming();
        view.rebuild();
        settle();
    }
    state.counters["cards"] = double(w.board->cards().size());
}
BENCHMARK(BM_BoardRebuild500Cards)->Unit(benchmark::kMillisecond);

void BM_SortingThe500CardsAlone(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        const QList<BoardStore::Card> shown = BoardView::shown(w.board->cards(), {}, {});
        for (const BoardView::Column& column : BoardView::columns())
            benchmark::DoNotOptimize(BoardView::column(shown, column.states));
    }
}
BENCHMARK(BM_SortingThe500CardsAlone)->Unit(benchmark::kMillisecond);

void BM_InboxRebuild20Packages(benchmark::State& state)
{
    World& w = world();
    InboxView view(*w.inbox, w.preferences, InboxView::Callbacks{});
    view.resize(1136, 620);
    settle();
    for (auto _ : state) {
        view.rebuild();
        settle();
    }
    state.counters["packages"] = double(w.inbox->items().size());
}
BENCHMARK(BM_InboxRebuild20Packages)->Unit(benchmark::kMillisecond);

void BM_HeaderReadsOfThe800Images(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        for (const QString& image : w.images)
            benchmark::DoNotOptimize(QImageReader(image).size());
}
BENCHMARK(BM_HeaderReadsOfThe800Images)->Unit(benchmark::kMillisecond);

} // namespace
