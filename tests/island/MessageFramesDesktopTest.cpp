// The HUD's message on a real X server without a compositor, frame by frame,
// as a busy main thread shows it: time jumps 48 ms from one frame to the
// next, and the server is looked at right after each frame's outline has
// been set, before the frame that goes with it is painted, and again once it
// is. No look may find the message's light content cut by the island's
// outline, as the message comes, changes to a wider and a narrower one, and
// goes into the resting island or into the notch. Pictures of any cut go to
// /tmp/island-png/.
#include "IslandTestSupport.h"
#include "core/Preferences.h"
#include "island/NotchHUD.h"
#include "island/NotchLauncherSeam.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CutText.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace tolvan {
namespace {

using test::waitUntil;

// The desktop's colour below the island: no light colour, so that light
// content cut where it meets the desktop shows.
const QColor desktopColour(60, 140, 80);

// A window of another client below the island, filled by the server
// itself: where the island's window narrows the server shows it at once,
// as it shows a desktop whose program is not late.
struct DesktopBelow : test::ServerView {
    xcb_window_t window = XCB_NONE;
    void cover(const QRect& rect)
    {
        window = xcb_generate_id(m_c);
        const quint32 values[] = {quint32(desktopColour.rgb() & 0xffffff), 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, root(), qint16(rect.x()), qint16(rect.y()),
                          quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~DesktopBelow()
    {
        if (window != XCB_NONE) {
            xcb_destroy_window(m_c, window);
            xcb_flush(m_c);
        }
    }
};

// The launcher's resting island at the top centre, or none.
struct RestingIsland : NotchLauncherSeam {
    bool rests = false;
    std::optional<Notch::Form> closedForm(const ScreenFacts& screen) override
    {
        const std::optional<QRectF> notch = Notch::rect(screen);
        if (!rests || !notch)
            return std::nullopt;
        return Notch::Form{QRectF(notch->center().x() - 26, 0, 52, 16), 10, 8, Notch::Edge::top};
    }
    void setSuspended(bool) override {}
};

// A screenshot the size of a thumbnail: a light page with dark lines.
QImage lightShot()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(236, 232, 220));
    QPainter p(&image);
    for (int y = 30; y < 200; y += 24)
        p.fillRect(20, y, 200 + y, 8, QColor(70, 70, 90));
    return image;
}

struct FramesCase {
    const char* name;
    bool rests; // goes into the resting island (settles), else into the notch (shrinks)
};

class MessageFramesDesktopTest : public ::testing::TestWithParam<FramesCase> {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        ASSERT_TRUE(server.ok());
        if (Platform::shared().panelShapes().compositing())
            GTEST_SKIP() << "with a compositor the island's window is not cut";
        Preferences::shared().setNotchHUD(true);
        Preferences::shared().setNotchPill(true);
        resting.rests = GetParam().rests;
        NotchLauncherSeam::install(&resting);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        server.cover(QRect(screen.left(), screen.top(), screen.width(), 400));
        ASSERT_TRUE(waitUntil([&] { return server.viewable(server.window); }));
        hud = std::make_unique<NotchHUD>(IslandScreens::desktop());
    }

    void TearDown() override
    {
        hud.reset();
        NotchLauncherSeam::install(nullptr);
    }

    // Waits until the server has every request this program sent so far.
    static void sent()
    {
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // What the server shows of the panel once it has every request the
    // program sent so far: looked at by another client while the program
    // is stopped between its requests.
    void look(const QString& what)
    {
        sent();
        const auto shot = grabber->grab(hud->panel()->geometry());
        ASSERT_TRUE(shot.has_value());
        ++looks;
        const int row = test::rowWithCutContent(*shot, desktopColour);
        if (row >= 0) {
            const QString name = QStringLiteral("message-frames-%1-%2").arg(QString::fromLatin1(GetParam().name), what);
            test::savePicture(*shot, name);
            ADD_FAILURE() << "content cut by the outline at row " << row << ": /tmp/island-png/" << name.toStdString()
                          << ".png";
        }
    }

    // Runs the HUD's motions and fades to their end, 48 ms a frame, looking
    // before and after each frame is painted.
    void frames(const QString& phase, const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 40 && !done(); ++frame) {
            driver.jump(48);
            look(QStringLiteral("%1-%2-set").arg(phase).arg(frame, 2, 10, QLatin1Char('0')));
            QCoreApplication::processEvents();
            look(QStringLiteral("%1-%2-painted").arg(phase).arg(frame, 2, 10, QLatin1Char('0')));
        }
        EXPECT_TRUE(done()) << phase.toStdString();
        // Once still, the window is cut to the outline it shows, no wider.
        QCoreApplication::processEvents();
        sent();
        if (server.viewable(hud->panel()->windowNumber())) {
            const QRegion outline(hud->view()->presentedPath().toFillPolygon().toPolygon());
            EXPECT_EQ(server.shape(hud->panel()->windowNumber(), XCB_SHAPE_SK_BOUNDING), outline)
                << phase.toStdString();
        }
    }

    bool still() const { return !hud->view()->isMoving(); }

    test::StepDriver driver;
    DesktopBelow server;
    RestingIsland resting;
    std::unique_ptr<NotchHUD> hud;
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    int looks = 0;
};

TEST_P(MessageFramesDesktopTest, NoFrameShowsTheMessageCutByTheOutline)
{
    const QImage thumbnail = NotchHUD::thumbnail(lightShot());
    const NotchHUD::Message saved{QStringLiteral("Saved to the session"), QStringLiteral("3 shots · ≈1 200 tokens"),
                                  thumbnail, true, std::nullopt};
    const NotchHUD::Message wider{QStringLiteral("Сохранено в сессию: снимок экрана с пометками"),
                                  QStringLiteral("3 снимка · ≈1 200 токенов · текст скрыт"), thumbnail, true,
                                  std::nullopt};

    ASSERT_TRUE(hud->show(saved, 60));
    ASSERT_TRUE(waitUntil([&] { return server.viewable(hud->panel()->windowNumber()); }));
    frames(QStringLiteral("come"), [&] { return still() && hud->view()->contentAlpha() == 1; });

    ASSERT_TRUE(hud->show(wider, 60));
    frames(QStringLiteral("wider"), [&] { return still() && hud->view()->contentAlpha() == 1; });

    ASSERT_TRUE(hud->show(saved, 60));
    frames(QStringLiteral("narrower"), [&] { return still() && hud->view()->contentAlpha() == 1; });

    // Its time is up now: the HUD's own timer says so.
    auto* timeUp = hud->findChild<QTimer*>();
    ASSERT_TRUE(timeUp);
    timeUp->start(0);
    ASSERT_TRUE(waitUntil([&] { return !hud->showing(); }, 3000));
    frames(QStringLiteral("go"), [&] { return still() && hud->view()->contentAlpha() == 0; });
    EXPECT_GT(looks, 30);
}

INSTANTIATE_TEST_SUITE_P(Ends, MessageFramesDesktopTest,
                         ::testing::Values(FramesCase{"IntoTheRestingIsland", true}, FramesCase{"IntoTheNotch", false}),
                         [](const ::testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvan
