#include "island/NotchShapeView.h"
#include "overlay/HUD.h"
#include "overlay/IslandCanvas.h"
#include "overlay/IslandLayout.h"
#include "overlay/NoteCard.h"
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayHints.h"
#include "overlay/SelectionView.h"
#include "ui/HUDPill.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using HUD::Run;

QString texts(const HUD::Line& line)
{
    QStringList parts;
    for (const Run& run : line)
        parts << (run.kind == Run::Kind::key ? "[" + run.text + "]" : run.text);
    return parts.join(u'|');
}

TEST(OverlayHints, LinesInLinuxWordsWithTabOnlyForTwoAreas)
{
    const QList<HUD::Line> single = OverlayHints::hintLines(false, 0, "", true, std::nullopt);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(texts(single[0]),
              "Drag to select an area · click — window · Alt click — whole screen|·|[Esc]|or right click — cancel");
    EXPECT_EQ(texts(OverlayHints::hintLines(false, 0, "", false, std::nullopt)[0]),
              "Drag to select an area · click — whole screen · Alt click — window|·|[Esc]|or right click — cancel");
    EXPECT_EQ(texts(OverlayHints::hintLines(true, 0, "", true, std::nullopt)[0]),
              "Select one or more areas · click — window · Alt click — whole screen|·|[Esc]|cancel");
    const QList<HUD::Line> one = OverlayHints::hintLines(true, 1, "1 area · 900 tokens", true, std::nullopt);
    ASSERT_EQ(one.size(), 6);
    EXPECT_EQ(texts(one[0]), "1 area · 900 tokens|·|[Enter]|done|[Esc]|cancel");
    EXPECT_EQ(texts(one[5]), "[Ctrl+1–Ctrl+4]|tools|[Ctrl+Z]|undo the last mark");
    EXPECT_EQ(texts(OverlayHints::hintLines(true, 2, "2 areas · 1800 tokens", true, std::nullopt)[0]),
              "2 areas · 1800 tokens|·|[Enter]|done|[Tab]|next|[Esc]|cancel");
}

TEST(OverlayHints, TheRecipientComesFirstInReviewOnlyOnOneCleanLine)
{
    const std::pair<QString, QString> anna{"Anna", "Shop app"};
    EXPECT_FALSE(OverlayHints::recipientLine(false, anna));
    EXPECT_FALSE(OverlayHints::recipientLine(true, std::nullopt));
    const auto line = OverlayHints::recipientLine(true, anna);
    ASSERT_TRUE(line);
    EXPECT_EQ(texts(*line), "Edits for Anna · Shop app");
    EXPECT_EQ(texts(OverlayHints::hintLines(true, 0, "", true, line)[0]), "Edits for Anna · Shop app");
    // Line breaks, controls and 10,000 characters: one short line.
    const auto odd = OverlayHints::recipientLine(true, std::pair{QString("An\nna\t\u0007x"), QString(10'000, u'L')});
    ASSERT_TRUE(odd);
    const QString text = odd->front().text;
    EXPECT_FALSE(text.contains(u'\n'));
    EXPECT_FALSE(text.contains(QChar(7)));
    EXPECT_TRUE(text.startsWith("Edits for An na x · LLL"));
    EXPECT_LT(text.size(), 120);
}

TEST(HUD, RunsMeasureWithCapsDotsAndGaps)
{
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFont font = OverlayDrawing::viewFont(13, QFont::Medium, &device);
    const double plain = HUD::width({Run::plain("Esc")}, HUD::keyFont(&device), &device);
    EXPECT_DOUBLE_EQ(HUD::width({Run::keyCap("Esc")}, font, &device), plain + 12);
    EXPECT_DOUBLE_EQ(HUD::width({Run::hearing()}, font, &device), 18);
    EXPECT_DOUBLE_EQ(HUD::width({Run::dotOf(Qt::red), Run::hearing()}, font, &device), 8 + 18 + 6);
    EXPECT_EQ(HUD::width({}, font, &device), 0);
    EXPECT_EQ(texts(HUD::split("Microphone off — tap Ctrl once to talk", "Ctrl")),
              "Microphone off — tap|[Ctrl]|once to talk");
    EXPECT_EQ(texts(HUD::split("Listening…", "Ctrl")), "Listening…");
    // The first token count of a text is found, spaces grouped or not.
    EXPECT_EQ(HUD::tokenCount("2 areas · ≈1 234 tok, then 56 tok"), (std::pair<qsizetype, qsizetype>{10, 6}));
    EXPECT_EQ(HUD::tokenCount("3 areas · 7 ток"), (std::pair<qsizetype, qsizetype>{10, 1}));
    EXPECT_EQ(HUD::tokenCount("no count"), (std::pair<qsizetype, qsizetype>{-1, 0}));
}

TEST(OverlayHints, ThePillMovesOffTheWorkAndFadesWhenBothPlacesAreTaken)
{
    const QRectF bounds(0, 0, 1000, 800);
    auto never = [](const QRectF&) { return false; };
    OverlayHints::Placement p = OverlayHints::place(400, 3, bounds, 56, false, never);
    EXPECT_EQ(p.rect, QRectF(284, 56, 432, 3 * 20 + 2 * 4 + 16));
    EXPECT_EQ(p.alpha, 1);
    // The pointer on the hint: it jumps to the bottom.
    const std::optional<QPointF> pointer = QPointF(500, 70);
    p = OverlayHints::place(400, 3, bounds, 56, false,
                            [&](const QRectF& r) { return OverlayHints::blocked(r, pointer, std::nullopt, {}); });
    EXPECT_TRUE(p.flipped);
    EXPECT_TRUE(p.atBottom);
    EXPECT_EQ(p.rect.bottom(), 760);
    // Areas over both places: it stays and fades to 0.18.
    const QList<QRectF> areas{{0, 0, 1000, 200}, {0, 600, 1000, 200}};
    p = OverlayHints::place(400, 3, bounds, 56, false,
                            [&](const QRectF& r) { return OverlayHints::blocked(r, std::nullopt, std::nullopt, areas); });
    EXPECT_FALSE(p.flipped);
    EXPECT_FALSE(p.atBottom);
    EXPECT_EQ(p.alpha, 0.18);
}

IslandLayout::Measure measureBy(const QPaintDevice* device)
{
    IslandLayout::Measure m;
    const QFont e = OverlayDrawing::viewFont(12.5, QFont::Medium, device);
    const QFont hint = OverlayDrawing::viewFont(13, QFont::Medium, device);
    const QFont row = OverlayDrawing::viewFont(12, QFont::Normal, device);
    m.ear = [=](const HUD::Line& l) { return HUD::width(l, e, device); };
    m.hint = [=](const HUD::Line& l) { return HUD::width(l, hint, device); };
    m.row = [=](const HUD::Line& l) { return HUD::width(l, row, device); };
    m.title = [=](const QString& t) {
        return QFontMetricsF(OverlayDrawing::viewFont(11, QFont::DemiBold, device), device).horizontalAdvance(t);
    };
    return m;
}

TEST(IslandLayout, EarsHoldTheirWidthAndTheContentMovesDownOffAnArea)
{
    const QImage device(1, 1, QImage::Format_RGB32);
    const IslandLayout::Measure measure = measureBy(&device);
    IslandLayout::Inputs in;
    in.notch = QRectF(800, 0, 0, 32);
    in.bounds = QRectF(0, 0, 1600, 900);
    in.areas = {QRectF(100, 500, 300, 200)};
    in.areasShown = "1 area · 1234 tokens";
    in.areasWidest = "1 area · 1235 tokens";
    IslandLayout::Result r = IslandLayout::layout(in, measure);
    // Pointer away, no card, no extra line: only the ears, as high as the notch.
    EXPECT_EQ(r.body, 0);
    EXPECT_EQ(r.top.height(), 32);
    EXPECT_EQ(r.openWidth, std::ceil(r.closedWidth));
    EXPECT_EQ(r.held.areas, 1);
    // A shorter total keeps the ear as wide as before for the same count.
    in.held = r.held;
    in.areasShown = in.areasWidest = "1 area · 9 tokens";
    EXPECT_EQ(IslandLayout::layout(in, measure).held.width, r.held.width);
    in.areas.append(QRectF(600, 500, 100, 100));
    EXPECT_LT(IslandLayout::layout(in, measure).held.width, r.held.width + 200);
    EXPECT_EQ(IslandLayout::layout(in, measure).held.areas, 2);

    // A card opens the island down to the card; an area right under the
    // notch sends the content to the bottom island.
    in.card = true;
    in.cardTextHeight = 500; // a long note: 200 at most
    in.areas = {QRectF(600, 40, 400, 200)};
    r = IslandLayout::layout(in, measure);
    EXPECT_EQ(r.cardHeight, 238);
    EXPECT_TRUE(r.down);
    EXPECT_EQ(r.top.height(), 32);
    ASSERT_TRUE(r.cardFrame);
    EXPECT_EQ(r.cardFrame->top(), r.bottom.top() + 4 + 2);
    EXPECT_EQ(r.signature.section(u'|', -1), "true");
    // An area near the bottom as well: the content stays at the top, which
    // covers an area and, with a card shown, stays opaque.
    in.areas.append(QRectF(600, 500, 400, 399));
    r = IslandLayout::layout(in, measure);
    EXPECT_FALSE(r.down);
    EXPECT_EQ(r.topAlpha, 1);
    in.card = false;
    in.voice = HUD::Line{Run::plain("Listening…")};
    r = IslandLayout::layout(in, measure);
    EXPECT_FALSE(r.down);
    EXPECT_EQ(r.topAlpha, 0.18);
}

TEST(IslandLayout, HintsShowNearThePointerAndTheFirstOutlineGrowsFromRest)
{
    const QImage device(1, 1, QImage::Format_RGB32);
    IslandLayout::Inputs in;
    in.notch = QRectF(700, 0, 200, 32);
    in.bounds = QRectF(0, 0, 1600, 900);
    in.notchOpen = true;
    IslandLayout::Result r = IslandLayout::layout(in, measureBy(&device));
    EXPECT_TRUE(r.hintsOn);
    EXPECT_TRUE(r.grid.isEmpty());
    EXPECT_EQ(r.hints.size(), 1);
    in.areas = {QRectF(100, 500, 300, 200)};
    r = IslandLayout::layout(in, measureBy(&device));
    EXPECT_EQ(r.grid.size(), 3);
    EXPECT_EQ(r.gridRows, 6);
    in.pressed = true;
    EXPECT_FALSE(IslandLayout::layout(in, measureBy(&device)).hintsOn);
    // A single-area drag fades the island and lays out nothing.
    in.multiRegion = false;
    in.drag = QRectF(10, 10, 50, 50);
    EXPECT_TRUE(IslandLayout::layout(in, measureBy(&device)).fadeOut);

    const Notch::Form resting{QRectF(760, 0, 80, 28), 10, 8, Notch::Edge::top};
    EXPECT_EQ(IslandLayout::startForm(resting, in.notch), resting);
    EXPECT_EQ(IslandLayout::startForm(std::nullopt, in.notch).body, in.notch);
    EXPECT_EQ(IslandLayout::startForm(std::nullopt, QRectF(800, 0, 0, 32)).body, QRectF(799, 0, 2, 2));
}

void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

std::unique_ptr<SelectionView> shownView(bool dark)
{
    QImage picture(1200, 700, QImage::Format_RGB32);
    picture.fill(dark ? QColor(32, 34, 40) : QColor(226, 230, 236));
    auto view = std::make_unique<SelectionView>(QSize(1200, 700), picture, ImageBudget{}, true, OverlayOptions{});
    view->show();
    return view;
}

TEST(OverlayHintsView, ThePillJumpsAwayFromThePointerAndFadesBackIn)
{
    auto view = shownView(false);
    ASSERT_FALSE(view->hintPill()->isHidden());
    EXPECT_FALSE(view->hintAtBottom());
    const QPointF onHint = view->hintRect().center();
    mouse(view.get(), QEvent::MouseMove, onHint, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(view->hintAtBottom());
    EXPECT_LT(view->hintAlpha(), 0.5);
    EXPECT_TRUE(test::waitUntil([&] { return view->hintAlpha() > 0.99; }, 2000));
    // The voice line sits above the hint at the bottom.
    view->setVoiceStatus(VoiceStatus::Kind::listening);
    EXPECT_FALSE(view->voicePill()->isHidden());
    EXPECT_EQ(view->voicePill()->geometry().bottom() + 1, int(view->hintRect().top() - 12));

    QDir().mkpath("/tmp/overlay-png");
    for (const bool dark : {false, true}) {
        auto shown = shownView(dark);
        shown->setVoiceStatus(VoiceStatus::Kind::noPermission);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown->grab(QRect(0, 40, 1200, 140))
                        .save(QString("/tmp/overlay-png/hint-%1.png").arg(dark ? "dark" : "light")));
    }
}

TEST(OverlayHintsView, TheIslandCarriesTheCardAndLetsBackgroundClicksThrough)
{
    for (const bool dark : {false, true}) {
        auto view = shownView(dark);
        view->setNotch(QRectF(600, 0, 0, 32));
        view->setVoiceStatus(VoiceStatus::Kind::listening);
        view->setTapKeyName("Ctrl");
        ASSERT_TRUE(view->notchView());
        EXPECT_TRUE(view->hintPill()->isHidden());
        EXPECT_FALSE(view->notchView()->isHidden());
        mouse(view.get(), QEvent::MouseButtonPress, {200, 300}, Qt::LeftButton, Qt::LeftButton);
        mouse(view.get(), QEvent::MouseMove, {400, 450}, Qt::NoButton, Qt::LeftButton);
        mouse(view.get(), QEvent::MouseButtonRelease, {600, 600}, Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(view->model().regions().size(), 1);
        // The card moves into the top island on the next turn of the loop.
        ASSERT_TRUE(test::waitUntil(
            [&] { return view->noteCard()->parentWidget() == static_cast<QWidget*>(view->notchCanvas()); }, 2000));
        EXPECT_TRUE(view->noteCard()->isPlain());
        EXPECT_EQ(view->noteCard()->geometry().top(), 32 + 2);
        view->noteCard()->field()->setPlainText("The total is wrong");
        ASSERT_TRUE(test::waitUntil([&] { return !view->notchView()->isMoving(); }, 3000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->grab(QRect(200, 0, 800, 200))
                        .save(QString("/tmp/overlay-png/island-card-%1.png").arg(dark ? "dark" : "light")));
        // The pointer at the island opens its tool hints under the card.
        mouse(view.get(), QEvent::MouseMove, {600, 10}, Qt::NoButton, Qt::NoButton);
        EXPECT_TRUE(view->notchOpen());
        EXPECT_EQ(view->island().grid.size(), 3);
        ASSERT_TRUE(test::waitUntil([&] { return !view->notchView()->isMoving(); }, 3000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->grab(QRect(0, 0, 1200, 320))
                        .save(QString("/tmp/overlay-png/island-hints-%1.png").arg(dark ? "dark" : "light")));
        mouse(view.get(), QEvent::MouseMove, {900, 650}, Qt::NoButton, Qt::NoButton);
        EXPECT_FALSE(view->notchOpen());
        // A press on the island's background outside the card reaches the
        // overlay: it is a press in no area, so a drag there makes an area.
        const QRect island = view->notchCanvas()->body().toAlignedRect();
        const QPointF beside(island.left() + 4, island.bottom() - 3);
        const QPointF inView = view->notchCanvas()->mapTo(view.get(), beside);
        mouse(view->notchCanvas(), QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton);
        mouse(view.get(), QEvent::MouseMove, inView + QPointF(40, 40), Qt::NoButton, Qt::LeftButton);
        mouse(view.get(), QEvent::MouseButtonRelease, inView + QPointF(80, 80), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(view->model().regions().size(), 2);
        ASSERT_TRUE(test::waitUntil([&] { return !view->notchView()->isMoving(); }, 3000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->grab(QRect(200, 0, 800, 200))
                        .save(QString("/tmp/overlay-png/island-%1.png").arg(dark ? "dark" : "light")));
    }
}

} // namespace
} // namespace tolvan
