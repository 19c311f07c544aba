#include "overlay/NoteCard.h"
#include "overlay/NoteCardPlacement.h"
#include "overlay/NoteHeader.h"
#include "overlay/OverlayDrawing.h"
#include "overlay/SelectionView.h"
#include "overlay/VoiceTexts.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using Kind = VoiceStatus::Kind;

TEST(NoteCardPlacement, WidthHeightAndPlaceFollowTheArea)
{
    EXPECT_EQ(NoteCardPlacement::width(40, 300), 360);
    EXPECT_EQ(NoteCardPlacement::width(500, 300), 500);
    EXPECT_EQ(NoteCardPlacement::width(1500, 300), 640);
    EXPECT_EQ(NoteCardPlacement::width(1500, 700), 700); // the header needs more
    EXPECT_EQ(NoteCardPlacement::fieldCap(1000), 450);
    EXPECT_EQ(NoteCardPlacement::fieldCap(150), 80);

    const QRectF screen(0, 0, 1000, 800);
    const struct {
        QRectF area;
        bool multi;
        QRectF card;
    } cases[] = {
        {{100, 100, 200, 100}, false, {100, 212, 360, 64}},  // below
        {{100, 100, 200, 100}, true, {100, 248, 360, 64}},   // 36 more for chips
        {{100, 700, 200, 80}, true, {100, 628, 360, 64}},    // above at the bottom
        {{0, 0, 1000, 800}, true, {8, 728, 640, 64}},        // inside a full-screen area
        {{900, 100, 90, 100}, false, {632, 212, 360, 64}},   // 8 from the right edge
        {{0, 0, 1000, 800}, true, {8, 8, 640, 900}},         // taller than the screen: top kept at 8
    };
    for (const auto& c : cases) {
        const QRectF card = NoteCardPlacement::place(c.area, screen, NoteCardPlacement::width(c.area.width(), 0),
                                                     c.card.height(), c.multi);
        EXPECT_EQ(card, c.card) << c.area.x() << "," << c.area.y();
    }
}

TEST(NoteCard, FieldHeightGrowsWithTheTextUpToItsCapEvenForHugeNotes)
{
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFont font = OverlayDrawing::viewFont(14, QFont::Normal, &device);
    // One line of 14 px text and the padding: just over the 26 floor.
    const double empty = NoteField::heightFor("", 360, font, 360);
    EXPECT_GE(empty, 26);
    EXPECT_LE(empty, 30);
    const double one = NoteField::heightFor("Short", 360, font, 360);
    const double three = NoteField::heightFor("one\ntwo\nthree", 360, font, 360);
    EXPECT_GT(three, one);
    const QString wrapped(300, u'w');
    EXPECT_GT(NoteField::heightFor(wrapped, 360, font, 360), one);
    // 100,000 characters, with and without line breaks, stop at the cap.
    EXPECT_EQ(NoteField::heightFor(QString(100'000, u'x'), 640, font, 80), 80);
    EXPECT_EQ(NoteField::heightFor(QString("line\n").repeated(20'000), 640, font, 360), 360);
}

TEST(NoteHeader, ChipsAndVoiceLinesFollowTheStatus)
{
    EXPECT_FALSE(NoteHeader::chip(Kind::off, false));
    EXPECT_FALSE(NoteHeader::chip(Kind::idle, true));
    EXPECT_EQ(NoteHeader::chip(VoiceStatus::downloading(5), false)->text, "Model downloading · 5 %");
    EXPECT_EQ(NoteHeader::chip(Kind::hearing, false)->text, "Listening");
    EXPECT_EQ(NoteHeader::chip(Kind::noModel, true)->text, "Speech model not downloaded");
    EXPECT_EQ(NoteHeader::rightWidth(Kind::off, "Ctrl", nullptr), 0);
    // The key adds to the right part only while voice listens or waits.
    EXPECT_GT(NoteHeader::rightWidth(Kind::listening, "Ctrl", nullptr),
              NoteHeader::rightWidth(Kind::listening, "", nullptr));
    EXPECT_EQ(NoteHeader::rightWidth(Kind::transcribing, "Ctrl", nullptr),
              NoteHeader::rightWidth(Kind::transcribing, "", nullptr));

    EXPECT_EQ(VoiceTexts::noteHint(Kind::off), "What's wrong here? Optional");
    EXPECT_EQ(VoiceTexts::noteHint(VoiceStatus::downloading(40)),
              "The voice model is downloading — type the note meanwhile");
    EXPECT_EQ(VoiceTexts::noteHint(Kind::loading), "Voice in a minute or two — type the note meanwhile");
    EXPECT_FALSE(VoiceTexts::voiceLine(Kind::off, "Ctrl", true));
    EXPECT_EQ(VoiceTexts::voiceLine(Kind::muted, "Ctrl", true)->text, "Microphone off — tap Ctrl once to talk");
    EXPECT_EQ(VoiceTexts::voiceLine(Kind::muted, "Ctrl", false)->text, "Select an area — then tap Ctrl to talk");
    EXPECT_EQ(VoiceTexts::voiceLine(Kind::listening, "", true)->text, "Speak — the text goes into the selected area");
    EXPECT_EQ(VoiceTexts::voiceLine(VoiceStatus::downloading(7), "", true)->text,
              "Voice: the speech model is downloading — 7 %. Meanwhile, type the note");
}

// A shown multi-area view with one area drawn, counting its paints.
class NoteCardView : public testing::Test {
protected:
    void SetUp() override
    {
        QImage picture(1000, 700, QImage::Format_RGB32);
        picture.fill(QColor(200, 205, 210));
        view = std::make_unique<SelectionView>(QSize(1000, 700), picture, ImageBudget{}, true, OverlayOptions{});
        view->onFinish = [this](const QList<SelectedRegion>& areas, SelectionOverlay::CloseReason reason) {
            finishes.append({areas, reason});
        };
        view->onUserEdit = [this](const QUuid& id) { userEdits.append(id); };
        view->show();
        dragArea({100, 100}, {400, 300});
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void dragArea(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void type(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(view->noteCard()->field(), &press);
    }
    void typeText(const QString& text)
    {
        for (const QChar c : text)
            type(0, QString(c));
    }

    std::unique_ptr<SelectionView> view;
    QList<std::pair<QList<SelectedRegion>, SelectionOverlay::CloseReason>> finishes;
    QList<QUuid> userEdits;
};

TEST_F(NoteCardView, TypedTextIsTheNoteAndReturnCommitsIt)
{
    NoteCard* card = view->noteCard();
    ASSERT_FALSE(card->isHidden());
    const int height = int(NoteCard::heightFor(NoteField::heightFor("", 360, card->field()->font(), 315)));
    EXPECT_EQ(card->geometry(), QRect(100, 348, 360, height));
    typeText("Save is cut off");
    EXPECT_EQ(view->model().regions()[0].note, "Save is cut off");
    type(Qt::Key_Return);
    ASSERT_EQ(finishes.size(), 1);
    EXPECT_EQ(finishes[0].second, SelectionOverlay::CloseReason::committed);
    EXPECT_EQ(finishes[0].first[0].note, "Save is cut off");
    EXPECT_TRUE(card->field()->toPlainText() == "Save is cut off"); // Return typed no line break
}

TEST_F(NoteCardView, TabCtrlBackspaceAndEscapeInTheField)
{
    typeText("first");
    dragArea({500, 100}, {700, 300});
    ASSERT_EQ(view->model().active(), 1);
    EXPECT_TRUE(view->noteCard()->field()->toPlainText().isEmpty());
    // Tab goes round to the first area and its note.
    type(Qt::Key_Tab);
    EXPECT_EQ(view->model().active(), 0);
    EXPECT_EQ(view->noteCard()->field()->toPlainText(), "first");
    // Ctrl+Backspace with text deletes text, not the area.
    type(Qt::Key_Backspace, {}, Qt::ControlModifier);
    EXPECT_EQ(view->model().regions().size(), 2);
    EXPECT_TRUE(view->noteCard()->field()->toPlainText().isEmpty());
    // … and in the empty field it deletes the area.
    type(Qt::Key_Backspace, {}, Qt::ControlModifier);
    EXPECT_EQ(view->model().regions().size(), 1);
    type(Qt::Key_Escape);
    ASSERT_EQ(finishes.size(), 1);
    EXPECT_EQ(finishes[0].second, SelectionOverlay::CloseReason::escape);
    EXPECT_TRUE(finishes[0].first.isEmpty());
}

TEST_F(NoteCardView, SpeechFillsTheFieldAndTypingStartsItAfresh)
{
    const QUuid id = view->model().regions()[0].id;
    view->setVoiceStatus(Kind::hearing);
    view->applyDictation("the menu overlaps", 1, id);
    EXPECT_EQ(view->noteCard()->field()->toPlainText(), "the menu overlaps");
    EXPECT_EQ(view->noteCard()->field()->extraSelections().size(), 1); // the pending tail is dimmed
    EXPECT_TRUE(view->noteCard()->isAnimating());
    typeText("!");
    EXPECT_EQ(userEdits, QList<QUuid>{id});
    EXPECT_TRUE(view->noteCard()->field()->extraSelections().isEmpty());
    view->setVoiceStatus(Kind::transcribing);
    EXPECT_FALSE(view->noteCard()->isAnimating());
}

TEST_F(NoteCardView, AHugeNoteKeepsTheCardCappedAndTheStatusOnlyRedrawsWhenItChanges)
{
    view->applyDictation(QString(100'000, u'y') + "\n" + QString("z\n").repeated(500), 1,
                         view->model().regions()[0].id);
    EXPECT_LE(view->noteCard()->height(), int(0.45 * 700) + 38);

    int paints = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    view->installEventFilter(&counter);
    view->setVoiceStatus(VoiceStatus::downloading(5));
    QCoreApplication::processEvents();
    const int afterFirst = paints;
    EXPECT_GT(afterFirst, 0);
    view->setVoiceStatus(VoiceStatus::downloading(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, afterFirst);
    view->setVoiceStatus(VoiceStatus::downloading(6));
    QCoreApplication::processEvents();
    EXPECT_GT(paints, afterFirst);
    view->removeEventFilter(&counter);
}

// The card as it shows over a light and a dark screen, listening and idle.
TEST(NoteCard, RenderedCardsShowHeaderFieldAndChip)
{
    QDir().mkpath("/tmp/overlay-png");
    for (const bool dark : {false, true}) {
        QImage image(420, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(28, 30, 34) : QColor(240, 241, 244));
        int y = 10;
        for (const VoiceStatus status : {VoiceStatus(Kind::hearing), VoiceStatus(Kind::off)}) {
            NoteCard card;
            card.field()->setFont(OverlayDrawing::viewFont(14, QFont::Normal, &card));
            QPalette colours = card.field()->palette();
            colours.setColor(QPalette::Text, Qt::white);
            QColor placeholder(Qt::white);
            placeholder.setAlphaF(0.45f);
            colours.setColor(QPalette::PlaceholderText, placeholder);
            card.field()->setPalette(colours);
            card.field()->setPlaceholderText(VoiceTexts::noteHint(status));
            if (status.kind == Kind::hearing)
                card.field()->setPlainText("The Save button is cut off on the right");
            card.setHeader([status](QPainter& painter, const QRectF& rect, double phase) {
                NoteHeader::draw(painter, 2, status, "Ctrl", rect, phase + 1, false, QColor(53, 132, 228));
            });
            card.resize(400, 64 + (status.kind == Kind::hearing ? 20 : 0));
            card.render(&image, QPoint(10, y), QRegion(), QWidget::DrawChildren);
            y += card.height() + 10;
        }
        EXPECT_TRUE(image.save(QString("/tmp/overlay-png/note-card-%1.png").arg(dark ? "dark" : "light")));
    }
}

} // namespace
} // namespace tolvan
