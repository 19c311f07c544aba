// The menu's sections as the user meets them: the capture card and tiles,
// the project row, session card and move row, the recipient row, the draft
// card and the edits row, over real sessions in the test's private home.
#include "MenuFixture.h"

#include "menu/CaptureButton.h"
#include "menu/PanelRow.h"
#include "menu/QuickAction.h"
#include "menu/RecipientList.h"
#include "menu/RowLabel.h"
#include "menu/SectionFacts.h"
#include "menu/ShotCard.h"
#include "menu/Thumbnail.h"

#include "exchange/Invite.h"
#include "support/ScopedEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// Flattens a menu into its visible texts, writing each separator as "—", so a whole menu can be
// compared with one QStringList.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// Returns the first action whose text matches exactly, or nullptr; callers dereference it
// directly, so a missing entry crashes the test rather than failing it.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class MenuSectionsTest : public MenuFixture {
protected:
    // dynamic_cast yields null when the row exists but is another widget type. Tests use this to
    // tell a row's forms apart, such as a ShotCard draft versus the empty draft.
    template <typename Widget>
    Widget* row(const char* key)
    {
        return dynamic_cast<Widget*>(content().row(QString::fromUtf8(key)));
    }

    // Opens a row's pull-down (or a card's "…") and hands back the menu.
    QMenu* pullDown(RowLabel* label, const char* name)
    {
        // The click opens the menu as a child of the label; it is hidden at once. The QMenu object
        // stays, so its actions can still be read and triggered. Null comes back when no child has
        // that name.
        click(label);
        auto* menu = label->findChild<QMenu*>(QString::fromUtf8(name));
        if (menu)
            menu->hide();
        return menu;
    }
};

} // namespace

TEST(SectionFacts, KeysHintsAndTheNoteKey)
{
    using K = ModifierKey;
    // In the table, a pinned area gives the pinned line, with Shift named for either Option key
    // and Alt for the rest. Unpinned, clickTakesWindow alone picks window or whole screen.
    struct Hint {
        bool pinned;
        bool clickTakesWindow;
        K key;
        const char* line;
    };
    const Hint hints[] = {
        {true, true, K::rightCommand, "the pinned area is taken · with Alt — selection"},
        {true, false, K::leftControl, "the pinned area is taken · with Alt — selection"},
        {true, true, K::rightOption, "the pinned area is taken · with Shift — selection"},
        {true, true, K::leftOption, "the pinned area is taken · with Shift — selection"},
        {false, true, K::rightOption, "click without dragging — the window"},
        {false, false, K::rightCommand, "click without dragging — whole screen"},
    };
    for (const Hint& h : hints)
        EXPECT_EQ(SectionFacts::captureHint(h.pinned, h.clickTakesWindow, h.key), QString::fromUtf8(h.line));

    // Command keys are shown as Super and Option keys as Alt.
    const std::pair<K, const char*> caps[] = {{K::leftControl, "Ctrl"}, {K::rightShift, "Shift"},
                                              {K::leftCommand, "Super"}, {K::rightOption, "Alt"}, {K::fn, "fn"}};
    for (const auto& [key, cap] : caps)
        EXPECT_EQ(keyCapSymbol(key), QString::fromUtf8(cap));

    EXPECT_EQ(SectionFacts::noteKeyText("optionCommandN"), "Super+Alt+N");
    EXPECT_EQ(SectionFacts::noteKeyText("controlOptionCommandN"), "Ctrl+Super+Alt+N");
    EXPECT_EQ(SectionFacts::noteKeyText("controlCommandN"), "Ctrl+Super+N");
    // "off" has no text at all, rather than an empty one, so callers can drop the shortcut.
    EXPECT_EQ(SectionFacts::noteKeyText("off"), std::nullopt);
    EXPECT_EQ(SectionFacts::noteKeyText("hyperN"), "Super+Alt+N");
}

TEST(SectionFacts, RecipientFormsAndFingerprints)
{
    using F = SectionFacts::RecipientForm;
    // A false second argument gives the add form even with three recipients. With true, one
    // recipient gives the menu and two give the list.
    EXPECT_EQ(SectionFacts::recipientForm(0, false), F::add);
    EXPECT_EQ(SectionFacts::recipientForm(1, true), F::menu);
    EXPECT_EQ(SectionFacts::recipientForm(2, true), F::list);
    EXPECT_EQ(SectionFacts::recipientForm(3, false), F::add);
    // An undecodable or empty key gives an empty fingerprint, never an error.
    EXPECT_EQ(SectionFacts::keyFingerprint(rfcKey), "21FE 31DF A154 A261 626B");
    EXPECT_EQ(SectionFacts::keyFingerprint("not base64url!"), "");
    EXPECT_EQ(SectionFacts::keyFingerprint(""), "");
}

TEST(SectionFacts, ImagePathsStayInsideTheSession)
{
    QTemporaryDir dir;
    SessionEntry entry;
    // Rejected: empty names, dot entries, any name with a forward or back slash, and absolute
    // paths. Each yields "" rather than a path outside the directory.
    for (const char* bad : {"", ".", "..", "../x.webp", "/etc/passwd", "a/b.webp", "a\\b.webp"}) {
        entry.file = QString::fromUtf8(bad);
        EXPECT_EQ(SectionFacts::imagePath(dir.path(), entry), "") << bad;
    }
    entry.file = "01.webp";
    EXPECT_EQ(SectionFacts::imagePath(dir.path(), entry), dir.filePath("01.webp"));
    // A link in the session folder that points elsewhere is not followed.
    ASSERT_TRUE(QFile::link("/etc/hostname", dir.filePath("02.webp")));
    entry.file = "02.webp";
    EXPECT_EQ(SectionFacts::imagePath(dir.path(), entry), "");
}

TEST_F(MenuSectionsTest, CaptureCardAndTilesFollowTheSettings)
{
    // The settings are set before makePanel so the first opening reads them. Double tap gives two
    // caps.
    prefs.setTriggerKeyRaw("rightOption");
    prefs.setTriggerIsDoubleTap(true);
    makePanel();
    openPanel();
    auto* capture = row<CaptureButton>("capture");
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->caps(), QStringList({"Alt", "Alt"}));
    EXPECT_EQ(capture->hint(), "click without dragging — the window");
    EXPECT_GE(capture->height(), CaptureButton::minimumCardHeight);
    auto* quick = content().row("quick");
    QList<QuickAction*> tiles = quick->findChildren<QuickAction*>();
    ASSERT_EQ(tiles.size(), 4);
    // The note tile's tooltip carries the note key text, formatted as noteKeyText does.
    EXPECT_EQ(tiles[2]->toolTip(), "Note without a screenshot · Super+Alt+N");
    EXPECT_EQ(tiles[3]->title(), "Pin");

    // A pinned area, a single tap of fn, the note key off: one cap, the
    // pinned hint (Alt, as fn is not an Alt key), three tiles sharing the row.
    panel->close();
    // The panel is closed before changing settings. The test keeps the capture and tiles pointers
    // taken earlier, so reopening must update those same widgets.
    prefs.setPinnedArea(QRectF(10, 10, 200, 100));
    prefs.setTriggerKeyRaw("fn");
    prefs.setTriggerIsDoubleTap(false);
    prefs.setNoteHotKeyRaw("off");
    openPanel();
    EXPECT_EQ(capture->caps(), QStringList({"fn"}));
    EXPECT_EQ(capture->hint(), "the pinned area is taken · with Alt — selection");
    // Word key caps leave less room: the hint wraps rather than losing its end.
    EXPECT_EQ(capture->hintShown().join(' '), capture->hint());
    EXPECT_FALSE(tiles[2]->isVisible());
    EXPECT_EQ(tiles[3]->title(), "Unpin");
    // With the note tile hidden, the three tiles share the row evenly: equal widths whose sum
    // comes within 20 pixels of the row.
    EXPECT_EQ(tiles[0]->width(), tiles[3]->width());
    EXPECT_GT(tiles[0]->width() * 3, quick->width() - 20);

    // With a pinned area the card still asks for the ordinary selection.
    actions.calls.clear();
    // Clicking the card records only "capture" and closes the panel.
    click(capture);
    EXPECT_EQ(actions.calls, QStringList{"capture"});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(MenuSectionsTest, ProjectRowAndItsMenu)
{
    makePanel();
    openPanel();
    auto* project = row<RowLabel>("project");
    ASSERT_TRUE(project);
    // With no project the detail fits one line; the menu then offers only the folder chooser.
    EXPECT_EQ(project->title(), "No project — choose…");
    EXPECT_EQ(project->detail(), "Screenshots go to the clipboard — Ctrl+V in the agent");
    EXPECT_EQ(project->detailShown().size(), 1);
    QMenu* menu = pullDown(project, "projectMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), QStringList{"Choose project folder…"});
    panel->close();

    const QString shop = QDir::homePath() + "/code/shop";
    // shop is chosen last, so it is current and listed first.
    prefs.selectProject(QDir::homePath() + "/code/blog");
    prefs.selectProject(shop);
    openPanel();
    EXPECT_EQ(project->title(), "shop");
    EXPECT_EQ(project->detailShown(), QStringList{"Project · ~/code/shop"});
    menu = pullDown(project, "projectMenu");
    EXPECT_EQ(texts(menu), QStringList({"shop", "blog", "—", "Choose project folder…", "No project"}));
    EXPECT_TRUE(entry(menu, "shop")->isChecked());
    EXPECT_FALSE(entry(menu, "blog")->isChecked());
    actions.calls.clear();
    // Triggering the already checked project records nothing. "No project" is recorded as
    // switchProject with "-" in place of a path.
    entry(menu, "shop")->trigger(); // the checked one: nothing
    entry(menu, "blog")->trigger();
    entry(menu, "No project")->trigger();
    EXPECT_EQ(actions.calls, QStringList({"switchProject " + QDir::homePath() + "/code/blog", "switchProject -"}));
    // openAtCall holds one flag per recorded call. It is true for both switches and false for the
    // folder chooser.
    EXPECT_EQ(actions.openAtCall, QList<bool>({true, true}));
    entry(menu, "Choose project folder…")->trigger();
    EXPECT_EQ(actions.calls.last(), "chooseProject");
    EXPECT_FALSE(actions.openAtCall.last());
}

TEST_F(MenuSectionsTest, SessionCardCountsReadStateAndLastThreeShots)
{
    const QString project = dir.filePath("shop");
    prefs.selectProject(project);
    prefs.setAgentRaw("claudeCode");
    // Six shots: the last is the overview. The notes are "too small", " ", an empty one and none.
    // Shots 1–5 become 01–05.webp, and the overview's mark below says image 6.
    shot();
    shot(QStringLiteral("too small"));
    shot(QStringLiteral(" "));
    shot(QString());
    shot();
    const SessionStore::Saved overview = shot(std::nullopt, true);
    ASSERT_TRUE(service.sessions().addNote("text note", std::nullopt));
    makePanel();
    openPanel();
    auto* card = row<ShotCard>("session");
    ASSERT_TRUE(card);
    // The title takes the overview's session start time in local time, as HH:mm.
    EXPECT_EQ(card->title(), "Session since " + overview.session.createdAt.toLocalTime().toString("HH:mm"));
    ASSERT_TRUE(card->badge());
    // The badge text depends on the agent setting: claudeCode asks for /tolvan here, codex for
    // $tolvan below.
    EXPECT_EQ(card->badge()->text, "waiting for /tolvan");
    // Five shots (the overview is not one), the third to the fifth shown;
    // two notes on shots (spaces count, empty does not) and one text note.
    ASSERT_EQ(card->thumbnails().size(), 3);
    EXPECT_TRUE(card->thumbnails()[0]->path().endsWith("03.webp"));
    EXPECT_TRUE(card->thumbnails()[2]->path().endsWith("05.webp"));
    EXPECT_TRUE(card->counts().startsWith("5 screenshots · ≈"));
    EXPECT_TRUE(card->counts().endsWith(" tokens · 3 notes"));
    // Thumbnails load asynchronously, so the test waits for the third to decode before damaging
    // its file.
    ASSERT_TRUE(waitUntil([&] { return !card->thumbnails()[2]->image().isNull(); }));
    // A damaged image file: the placeholder, the card otherwise unchanged.
    {
        QFile damaged(card->thumbnails()[2]->path());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("RIFF\x10\0\0\0WEBPVP8 broken");
    }
    bool decoded = false;
    // loaded fires after the reload attempt, even when decoding fails, which is what lets the wait
    // below end.
    QObject::connect(card->thumbnails()[2], &Thumbnail::loaded, [&] { decoded = true; });
    panel->close();
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return decoded; }));
    EXPECT_TRUE(card->thumbnails()[2]->image().isNull());
    EXPECT_FALSE(card->thumbnails()[1]->image().isNull());
    EXPECT_EQ(card->thumbnails().size(), 3);

    // The agent's mark covering image 6 and note 1: read.
    QFile mark(overview.directory + "/.read");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    // A .read file in the session folder naming image 6 and note 1 covers the newest image and
    // note, which turns the badge to "read". Removing the file returns it to waiting.
    mark.write("image: 6\nnote: 1\n");
    mark.close();
    panel->close();
    prefs.setAgentRaw("codex");
    openPanel();
    EXPECT_EQ(card->badge()->text, "read by the agent");
    QFile::remove(overview.directory + "/.read");
    panel->close();
    openPanel();
    EXPECT_EQ(card->badge()->text, "waiting for $tolvan");

    // No project chosen: no badge.
    panel->close();
    // Both the selection and the stored path are cleared. The session row may then be absent, so
    // the badge is checked only if the card still exists.
    prefs.selectProject(std::nullopt);
    prefs.setProjectPath(QString());
    openPanel();
    if (ShotCard* here = row<ShotCard>("session")) {
        EXPECT_FALSE(here->badge());
    }
}

TEST_F(MenuSectionsTest, ChatAnswersCountWithoutEstimateOrMoves)
{
    prefs.selectProject(dir.filePath("shop"));
    // In chat mode the project and move rows are gone and the card has no badge. The counts drop
    // the ≈ estimate, and the overview's tokens are added into the 200.
    prefs.setAgentRaw("chat");
    ASSERT_TRUE(prefs.sendsToChat());
    shot();
    shot(std::nullopt, true); // an overview's tokens count in the sum
    makePanel();
    openPanel();
    EXPECT_FALSE(content().row("project"));
    EXPECT_FALSE(content().row("move"));
    auto* card = row<ShotCard>("session");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->badge());
    EXPECT_EQ(card->counts(), "1 screenshot · 200 tokens · 0 notes");
    click(card->menuButton());
    ASSERT_TRUE(card->menu());
    // The menu button still builds a menu; it is just empty.
    EXPECT_TRUE(texts(card->menu()).isEmpty()); // no move, and no last shot in this run
}

TEST_F(MenuSectionsTest, SessionButtonsAndMenu)
{
    const QString shop = dir.filePath("shop");
    const QString blog = dir.filePath("blog");
    // blog then shop are chosen, so shop is current and only blog is offered as a move target.
    prefs.selectProject(blog);
    prefs.selectProject(shop);
    const SessionStore::Saved saved = shot();
    makePanel();
    openPanel();
    auto* card = row<ShotCard>("session");
    ASSERT_TRUE(card);
    ASSERT_EQ(card->buttons().size(), 2);
    EXPECT_EQ(card->buttons()[0]->text(), "Open folder");
    EXPECT_EQ(card->buttons()[1]->text(), "New session");
    EXPECT_EQ(card->menuButton()->toolTip(), "Move the session, delete or show its last screenshot");
    click(card->menuButton());
    QMenu* menu = card->menu();
    ASSERT_TRUE(menu);
    menu->hide();
    EXPECT_EQ(texts(menu), QStringList{"Move to another project"});
    QMenu* move = menu->actions().first()->menu();
    ASSERT_TRUE(move);
    EXPECT_EQ(texts(move), QStringList({"blog", "Other folder…"}));
    actions.calls.clear();
    entry(move, "blog")->trigger();
    EXPECT_EQ(actions.calls, QStringList{"moveLastSession " + blog});
    // Moving the session leaves the panel open.
    EXPECT_TRUE(panel->isVisible());

    // "New session" leaves the menu open; the card shows the old session
    // until the next shot.
    card->buttons()[1]->click();
    EXPECT_TRUE(panel->isVisible());
    turn();
    EXPECT_TRUE(row<ShotCard>("session"));
    shot();
    turn();
    ASSERT_TRUE(row<ShotCard>("session"));
    EXPECT_NE(service.sessions().currentDirectory(), saved.directory);
}

TEST_F(MenuSectionsTest, MoveRowForASessionOutsideTheProject)
{
    // The session lies in the save folder; then a project is chosen.
    const SessionStore::Saved saved = shot();
    const QString shop = dir.filePath("shop");
    const QString blog = dir.filePath("blog");
    prefs.selectProject(blog);
    prefs.selectProject(shop);
    makePanel();
    openPanel();
    auto* move = row<RowLabel>("move");
    ASSERT_TRUE(move);
    EXPECT_EQ(move->title(), "Move the session to another project");
    EXPECT_EQ(move->detail(), "The last session is in the folder without a project");
    QMenu* menu = pullDown(move, "moveMenu");
    ASSERT_TRUE(menu);
    // The first entry is a disabled heading. Both projects are listed here, the current one
    // included.
    EXPECT_EQ(texts(menu), QStringList({"From the folder without a project", "—", "shop", "blog", "Other folder…"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    actions.calls.clear();
    entry(menu, "Other folder…")->trigger();
    EXPECT_EQ(actions.calls, QStringList{"moveLastSessionToChosenFolder"});
    // Choosing another folder records its own call, with a false open flag.
    EXPECT_FALSE(actions.openAtCall.first());
    Q_UNUSED(saved);
}

TEST_F(MenuSectionsTest, RecipientFormsSwitchInTheOpenPanel)
{
    prefs.setModeRaw("review");
    makePanel();
    openPanel();
    // Review mode with no recipients shows the add form. The draft row exists but is not a
    // ShotCard.
    auto* add = row<RowLabel>("recipient");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->title(), "Add an invite…");
    EXPECT_EQ(add->detailShown().join(' '), "Ask the person whose work you check for an invite link");
    EXPECT_TRUE(content().row("draft"));
    EXPECT_FALSE(row<ShotCard>("draft")); // the empty draft card
    panel->close();

    const Invite maker = invite("Maker", "shop", "M");
    recipients.add(maker);
    openPanel();
    auto* menuForm = row<RowLabel>("recipient");
    ASSERT_TRUE(menuForm);
    EXPECT_EQ(menuForm->title(), "To Maker");
    // The key part shows keyFingerprint of the invite's key.
    EXPECT_EQ(menuForm->detailShown(), QStringList{"shop · key 21FE 31DF A154 A261 626B"});
    QMenu* menu = pullDown(menuForm, "recipientMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), QStringList({"Maker · shop", "—", "Add an invite…", "Remove Maker · shop"}));
    EXPECT_TRUE(menu->actions().first()->isChecked());
    // Removing asks nothing and leaves the panel open, which turns to the add form.
    entry(menu, "Remove Maker · shop")->trigger();
    EXPECT_TRUE(panel->isVisible());
    turn();
    EXPECT_EQ(row<RowLabel>("recipient")->title(), "Add an invite…");

    // An undecodable key shows "key" with nothing after it.
    recipients.add(invite("Ann", "blog", "A", "%%%"));
    turn();
    EXPECT_EQ(row<RowLabel>("recipient")->detailShown(), QStringList{"blog · key "});

    // Two recipients: the list; a click chooses and the panel stays.
    recipients.add(maker);
    turn();
    auto* list = row<RecipientList>("recipient");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->choices().size(), 2);
    EXPECT_FALSE(list->choices()[0].current);
    EXPECT_TRUE(list->choices()[1].current);
    click(list->choiceRow(0));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(recipients.current()->name, "Ann");
    turn();
    EXPECT_TRUE(row<RecipientList>("recipient")->choices()[0].current);
    actions.calls.clear();
    // The add row records "addInvite" with a false open flag.
    click(list->addRow());
    EXPECT_EQ(actions.calls, QStringList{"addInvite"});
    EXPECT_FALSE(actions.openAtCall.first());
}

TEST_F(MenuSectionsTest, DraftCardCountsAndButtons)
{
    prefs.setModeRaw("review");
    // Five shots and, counting the text note, three notes: "bigger", "   " (spaces count) and
    // "look here". Only the last three shots, 03–05, get thumbnails.
    recipients.add(invite("Dora", "drafts", "D"));
    shot();
    shot(QStringLiteral("bigger"));
    shot();
    shot(QStringLiteral("   "));
    shot();
    ASSERT_TRUE(service.sessions().addNote("look here", std::nullopt));
    makePanel();
    openPanel();
    auto* card = row<ShotCard>("draft");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), "Draft");
    EXPECT_EQ(card->badge()->text, "5 edits");
    ASSERT_EQ(card->thumbnails().size(), 3);
    EXPECT_TRUE(card->thumbnails()[0]->path().endsWith("03.webp"));
    EXPECT_EQ(card->counts(), "5 screenshots · 3 notes");
    ASSERT_EQ(card->buttons().size(), 2);
    // The draft card has two buttons and no "…" menu.
    EXPECT_FALSE(card->menuButton());
    actions.calls.clear();
    card->buttons()[1]->click();
    EXPECT_EQ(actions.calls, QStringList{"clearDraft"});
    EXPECT_FALSE(actions.openAtCall.first());
    // The panel is opened again before pressing the first button, which opens the send window.
    openPanel();
    card->buttons()[0]->click();
    EXPECT_EQ(actions.calls.last(), "showSendWindow");
}

TEST_F(MenuSectionsTest, ADraftOfNotesOnlyHasNoThumbnails)
{
    prefs.setModeRaw("review");
    recipients.add(invite("Nora", "notes", "N"));
    // Notes alone count as a draft with zero edits and no pictures.
    ASSERT_TRUE(service.sessions().addNote("one", std::nullopt));
    ASSERT_TRUE(service.sessions().addNote("two", std::nullopt));
    makePanel();
    openPanel();
    auto* card = row<ShotCard>("draft");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->badge()->text, "0 edits");
    EXPECT_TRUE(card->thumbnails().isEmpty());
    EXPECT_EQ(card->counts(), "0 screenshots · 2 notes");
}

TEST_F(MenuSectionsTest, EditsRowCountsTheInbox)
{
    makePanel();
    openPanel();
    EXPECT_EQ(row<PanelRow>("edits")->title(), "Edits");
    // The inbox count reaches the open panel after turn, changing the row's title.
    counts.setInbox(2);
    turn();
    EXPECT_EQ(row<PanelRow>("edits")->title(), "Edits waiting: 2");
}
