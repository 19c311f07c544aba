// The element probe's rules: roles, texts, the owner of a point, the walk
// over a tree held in memory, and the preparation of browsers.
#include "capture/ElementProbe.h"
#include "support/FakeAccessibilityTree.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tolvan {
namespace {

using test::FakeAccessibilityTree;
using Texts = AccessibilityTree::Texts;
using States = AccessibilityTree::States;
using Node = AccessibilityTree::Node;

TEST(ElementProbeTest, RolesBecomeTheAXVocabularyAndItsWords)
{
    const struct {
        QString role;
        States states;
        QString ax;
    } cases[] = {
        {"frame", {}, "AXWindow"},           {"window", {}, "AXWindow"},
        {"dialog", {}, "AXWindow"},          {"file chooser", {}, "AXWindow"},
        {"document web", {}, "AXWebArea"},   {"document frame", {}, "AXWebArea"},
        {"scroll pane", {}, "AXScrollArea"}, {"viewport", {}, "AXScrollArea"},
        {"split pane", {}, "AXSplitGroup"},  {"layered pane", {}, "AXLayoutArea"},
        {"push button", {}, "AXButton"},     {"toggle button", {}, "AXButton"},
        {"entry", {}, "AXTextField"},        {"password text", {}, "AXTextField"},
        {"text", {false, true}, "AXTextField"}, {"text", {true, false}, "AXTextArea"},
        {"combo box", {true, false}, "AXComboBox"}, {"combo box", {}, "AXPopUpButton"},
        {"menu item", {}, "AXMenuItem"},     {"check menu item", {}, "AXMenuItem"},
        {"radio menu item", {}, "AXMenuItem"}, {"page tab", {}, "AXTab"},
        {"icon", {}, "AXImage"},             {"label", {}, "AXStaticText"},
        {"link", {}, "AXLink"},              {"check box", {}, "AXCheckBox"},
        {"application", {}, "AXApplication"}, {"menu bar", {}, "AXMenuBar"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementProbe::axRole(c.role, c.states), c.ax) << c.role.toStdString();

    const struct {
        QString ax, words;
    } spoken[] = {{"AXPopUpButton", "pop up button"}, {"AXStaticText", "static text"}, {"AXButton", "button"}, {"", ""}};
    for (const auto& c : spoken)
        EXPECT_EQ(ElementProbe::words(c.ax), c.words);
}

TEST(ElementProbeTest, TextsBecomeNameIdAndClasses)
{
    const auto texts = [](QString name, QString description, QString accessibleId, QHash<QString, QString> attrs) {
        return Texts{name, description, accessibleId, attrs};
    };
    const struct {
        const char* what;
        Texts texts;
        ElementInfo info;
    } cases[] = {
        {"name wins", texts("Save", "Saves", "", {}), {"button", "Save", "", ""}},
        {"description when no name", texts("", "Saves the file", "", {}), {"button", "Saves the file", "", ""}},
        {"quotes and line feeds", texts("say \"hi\"\nnow", "", "", {}), {"button", "say 'hi' now", "", ""}},
        {"80 characters", texts(QString(100, u'a'), "", "", {}), {"button", QString(80, u'a'), "", ""}},
        {"accessible id", texts("", "", "saveButton", {}), {"button", "", "saveButton", ""}},
        {"_NS: ids are none", texts("", "", "_NS:42", {}), {"button", "", "", ""}},
        {"an empty page id wins", texts("", "", "saveButton", {{"id", ""}}), {"button", "", "", ""}},
        {"page id and classes", texts("", "", "x", {{"id", "go"}, {"class", " btn  primary\tbig "}}),
         {"button", "", "go", "btn primary big"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementProbe::info(c.texts, "AXButton"), c.info) << c.what;
}

// A desktop of one 2× screen with an editor (pid 50) under a panel strip,
// our own overlay (pid 7) over all of it and the desktop behind.
WindowSnap::Desktop desktop()
{
    const auto window = [](quint32 id, QRect bounds, std::optional<qint32> pid,
                           std::optional<WindowList::Window::Type> type = std::nullopt) {
        WindowList::Window w;
        w.id = id;
        w.bounds = bounds;
        w.pid = pid;
        w.type = type;
        return w;
    };
    WindowSnap::Desktop d;
    d.windows = {window(900, {0, 0, 3840, 2160}, std::nullopt),
                 window(3, {0, 2000, 3840, 160}, 60, WindowList::Window::Type::dock),
                 window(1, {200, 200, 2000, 2000}, 50),
                 window(4, {2400, 200, 400, 400}, 7),
                 window(2, {0, 0, 3840, 2160}, 40, WindowList::Window::Type::desktop)};
    d.own = {7, {900}};
    d.screens.screens = {{QRect(0, 0, 3840, 2160), 2}};
    return d;
}

TEST(ElementProbeTest, TheOwnerIsTheFrontWindowOfAnotherApplication)
{
    const WindowSnap::Desktop d = desktop();
    EXPECT_EQ(ElementProbe::owner({500, 500}, d), 50) << "through our overlay";
    EXPECT_EQ(ElementProbe::owner({500, 1050}, d), std::nullopt) << "over the panel";
    EXPECT_EQ(ElementProbe::owner({1300, 500}, d), std::nullopt) << "over the desktop";
    EXPECT_EQ(ElementProbe::owner({1300, 200}, d), std::nullopt) << "over our own window";
}

// The editor's tree: a frame with a toolbar panel holding a button with a
// label inside it, all in desktop pixels (2× the points).
class Walk : public ::testing::Test {
protected:
    Walk()
    {
        app = tree.addApplication(50, "editor");
        frame = tree.add(app, "frame", QRect(200, 200, 2000, 2000), {"Editor", "", "", {}});
        scroll = tree.add(frame, "scroll pane", QRect(200, 200, 2000, 2000));
        panel = tree.add(scroll, "panel", QRect(220, 220, 800, 200));
        wrapper = tree.add(panel, "panel", QRect(240, 240, 400, 100));
        button = tree.add(wrapper, "push button", QRect(240, 240, 400, 100), {"Save", "", "", {}});
        label = tree.add(button, "label", QRect(250, 250, 100, 40));
    }
    std::optional<ElementChain> at(QPointF point) { return ElementProbe::chain(point, tree, desktop()); }

    FakeAccessibilityTree tree;
    Node app, frame, scroll, panel, wrapper, button, label;
};

TEST_F(Walk, FromTheInnermostElementOutToTheWindowInPoints)
{
    const std::optional<ElementChain> chain = at({130, 130});
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->elements.size(), 3);
    // The label, the button (its same-sized wrapper once), the panel; the
    // scroll area is skipped and the frame ends the walk.
    EXPECT_EQ(chain->elements[0].frame, QRectF(125, 125, 50, 20));
    EXPECT_EQ(chain->elements[0].info, (ElementInfo{"static text", "", "", ""}));
    EXPECT_EQ(chain->elements[1].frame, QRectF(120, 120, 200, 50));
    EXPECT_EQ(chain->elements[1].info, (ElementInfo{"button", "Save", "", ""}));
    EXPECT_EQ(chain->elements[2].frame, QRectF(110, 110, 400, 100));
    // The label has no name: the button is the first control.
    EXPECT_EQ(chain->start, 1);
    EXPECT_EQ(tree.visits(), 1);
}

TEST_F(Walk, SmallFramesNoControlsAndTheTenElementLimit)
{
    // A 5 × 40 point element is left out; a chain without control, id or
    // name starts at 0.
    tree.element(label).extents = QRect(250, 250, 10, 80);
    tree.element(button).role = "filler";
    tree.element(button).texts = {};
    std::optional<ElementChain> chain = at({126, 130});
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->elements.size(), 2);
    EXPECT_EQ(chain->elements[0].info.role, "filler");
    EXPECT_EQ(chain->start, 0);

    // Twelve nested panels: ten are looked at.
    Node deepest = label;
    for (int i = 0; i < 12; ++i)
        deepest = tree.add(deepest, "panel", QRect(250, 250, 100 - i * 2, 40 - i));
    chain = at({126, 126});
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->elements.size(), 10);
}

TEST_F(Walk, NothingWhereNoOtherApplicationAnswers)
{
    EXPECT_EQ(at({500, 1050}), std::nullopt) << "over the panel";
    EXPECT_EQ(at({1300, 500}), std::nullopt) << "over the desktop";
    // The point in the window but in no element of it: only the frame.
    EXPECT_EQ(at({900, 900}), std::nullopt);
    // No application of that process in the tree.
    tree.element(app).pid = 51;
    EXPECT_EQ(at({130, 130}), std::nullopt);
}

TEST_F(Walk, AHangingApplicationEndsTheWalkAtTheFirstTimeOut)
{
    // Stopped on the way down: nothing, after one time-out.
    tree.element(wrapper).hangs = true;
    EXPECT_EQ(at({130, 130}), std::nullopt);
    EXPECT_EQ(tree.timeouts(), 1);
    const int downCalls = tree.calls();
    EXPECT_LE(downCalls, 12);

    // Stopped on the way out: what was found so far is kept.
    tree.element(wrapper).hangs = false;
    tree.element(button).parentHangs = true;
    const std::optional<ElementChain> chain = at({130, 130});
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->elements.size(), 2);
    EXPECT_EQ(chain->elements[1].info.name, "Save");
    EXPECT_EQ(chain->start, 1);
    EXPECT_EQ(tree.timeouts(), 2);
}

TEST(ElementProbePrepare, OncePerProcessForLifeAndOnlyForBrowsersAndElectron)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An Electron app: resources.pak and resources/app.asar beside the executable.
    const QString electron = dir.filePath("electron");
    QDir().mkpath(electron + "/resources");
    QFile(electron + "/resources.pak").open(QIODevice::WriteOnly);
    QFile(electron + "/resources/app.asar").open(QIODevice::WriteOnly);
    const QString plain = dir.filePath("plain");
    QDir().mkpath(plain);
    QFile(plain + "/resources.pak").open(QIODevice::WriteOnly);

    auto tree = std::make_shared<FakeAccessibilityTree>();
    tree->addApplication(20, "Code");
    const Node browser = tree->addApplication(30, "Chromium");
    const Node window = tree->add(browser, "frame", QRect(0, 0, 800, 600));
    tree->add(window, "document web", QRect(0, 40, 800, 560));

    ElementProbe::Preparer preparer(tree, 7, [&](qint32 pid) -> std::optional<QString> {
        return pid == 20 ? electron : pid == 7 ? std::nullopt : std::optional(plain);
    });
    test::LogCapture log;
    const ElementProbe::App code{20, {"code"}, "Code"};
    const ElementProbe::App chromium{30, {"chromium", "Chromium"}, "Chromium"};
    const ElementProbe::App editor{40, {"gedit"}, "Text Editor"};
    const ElementProbe::App opera{41, {"opera"}, ""};

    preparer.prepare(code, false);
    EXPECT_TRUE(preparer.prepared().isEmpty()) << "no trust, nothing";
    preparer.prepare(code, true);
    preparer.prepare(code, true);
    preparer.prepare(chromium, true);
    preparer.prepare(editor, true);
    preparer.prepare(opera, true);
    preparer.prepare({7, {"chromium"}, "us"}, true);
    preparer.settle();
    EXPECT_EQ(preparer.prepared(), (QSet<qint32>{20, 30, 41}));
    // The Electron app and Opera show no page: said once each; the browser
    // with a page says nothing.
    const QStringList lines = log.entries().filter("element probe:");
    EXPECT_EQ(lines,
              (QStringList{"INFO capture: element probe: no page tree in Code — start it with "
                           "--force-renderer-accessibility",
                           "INFO capture: element probe: no page tree in an app — start it with "
                           "--force-renderer-accessibility"}));
    // A process that is neither is not remembered: a later call looks again.
    EXPECT_FALSE(preparer.prepared().contains(40));
}

} // namespace
} // namespace tolvan
