// Two shots in the built program as a user takes them, in English and in
// Russian: the message after each save shows whole on a desktop without a
// compositor, also while the island grows from one message to a longer one
// (no text runs into the island's edge), and the
// statistics page opened afterwards draws a share picture whose cells carry
// their numbers above their labels. Pictures go to /tmp/two-shots-png/.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CutText.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

const QString pictures = QStringLiteral("/tmp/two-shots-png");

// A light page of text-like stripes under everything, so that what the
// program paints stands out.
class Page : public QWidget {
public:
    Page()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(236, 232, 220));
        for (int y = 340; y < height(); y += 24)
            painter.fillRect(40, y, (y * 7) % 600 + 300, 10, QColor(70, 70, 90));
    }
};

struct Desk : test::ServerView {
    // The program's viewable top-level windows.
    QList<quint64> windowsOf(qint64 pid)
    {
        QList<quint64> found;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const quint64 id = children[i];
            if (viewable(id) && property(id, "_NET_WM_PID") == QList<quint32>{quint32(pid)})
                found.append(id);
        }
        std::free(tree);
        return found;
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Case {
    const char* name;
    const char* language; // LANGUAGE
    const char* lang;     // LANG
};

class TwoShotsDesktopTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_TRUE(desk.ok());
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
        logPath = home + "/.local/state/Tolvan/tolvan.log";
        QDir().mkpath(pictures);
        screen = QGuiApplication::primaryScreen()->geometry();
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TMPDIR", home + "/tmp");
        env.insert("LANGUAGE", QString::fromLatin1(GetParam().language));
        env.insert("LANG", QString::fromLatin1(GetParam().lang));
        env.insert("LC_ALL", QString::fromLatin1(GetParam().lang));
        env.remove("QT_QPA_PLATFORM");
        return env;
    }

    QString log() const { return QString::fromUtf8(readAll(logPath)); }
    qsizetype logCount(const QString& part) const { return log().count(part); }

    QImage grab(const QRect& rect)
    {
        const auto shot = grabber->grab(rect);
        return shot ? shot->convertToFormat(QImage::Format_RGB32) : QImage();
    }

    QString save(const QImage& image, const QString& what) const
    {
        const QString path = pictures + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(GetParam().name), what);
        image.save(path);
        return path;
    }

    Desk desk;
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    QTemporaryDir temp;
    QString home, project, logPath;
    QRect screen;
    QProcess app;
};

TEST_P(TwoShotsDesktopTest, MessagesShowWholeAndTheSharePictureHasItsNumbers)
{
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.selectProject(project);
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    Page page;
    page.setGeometry(screen);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.isVisible(); }));
    waitUntil([] { return false; }, 300);

    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    app.setProcessEnvironment(environment());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return logCount("[INFO] trigger: listening:") > 0; }, 15000)) << log().toStdString();
    waitUntil([] { return false; }, 1500);

    const QRect top(0, 0, screen.width(), 300);
    const QString root = project + "/.screenshots";
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const qsizetype shown = logCount("overlay shown");
        ASSERT_TRUE(hands.shoot(QPoint(200, 400), QPoint(700 + n * 40, 620),
                                [&] { return logCount("overlay shown") > shown; }));
        const QString file = QStringLiteral("/0%1.webp").arg(n);
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (QFileInfo::exists(root + "/" + name + file))
                        return true;
                return false;
            },
            20000))
            << log().toStdString();
        // The message as it shows after the save.
        for (int i = 0; i < 28; ++i) {
            waitUntil([] { return false; }, 250);
            const QImage strip = grab(top);
            const QString path =
                save(strip, QStringLiteral("shot%1-message%2").arg(n).arg(i, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(test::rowWithCutText(strip), -1) << path.toStdString();
        }
    }

    // The settings from a second launch, then its statistics page: the
    // sidebar's last page is About, the one above it Statistics.
    page.hide();
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(test::tolvanProgram(), {QStringLiteral("--taskbar-action=settings")});
    ASSERT_TRUE(second.waitForFinished(15000));
    quint64 settings = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Managed windows: the window manager's frames hold them.
            for (const quint32 id : desk.property(desk.root(), "_NET_CLIENT_LIST"))
                if (desk.geometry(id).width() > 600 && desk.geometry(id).height() > 400)
                    settings = id;
            return settings != 0;
        },
        15000));
    waitUntil([] { return false; }, 800);
    const QRect frame = desk.geometry(settings);
    hands.click(frame.topLeft() + QPoint(80, frame.height() - 20));
    hands.tapKey(0xff57); // End
    hands.tapKey(0xff52); // Up
    const QString card = home + "/runtime/Tolvan/Tolvan-stats.png";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(card); }, 10000))
        << save(grab(frame), QStringLiteral("settings")).toStdString();
    waitUntil([] { return false; }, 800);
    save(grab(frame), QStringLiteral("statistics"));
    const QImage picture = QImage(card).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    save(picture, QStringLiteral("share-picture"));

    // The time saved, large and in ember, in the upper half.
    int ember = 0;
    for (int y = 0; y < picture.height() * 5 / 8; ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            ember += p.red() > 230 && p.green() > 100 && p.green() < 150 && p.blue() < 90 ? 1 : 0;
        }
    EXPECT_GT(ember, 500);
    // The first cell of the grid: the number (2) above its label, two
    // separate bands of light ink in the left column of the lower part.
    const int left = picture.width() * 56 / 1200, right = picture.width() / 3;
    int bands = 0;
    bool inBand = false;
    for (int y = picture.height() * 6 / 10; y < picture.height() * 5 / 6; ++y) {
        bool inked = false;
        for (int x = left; x < right && !inked; ++x) {
            const QRgb p = picture.pixel(x, y);
            inked = std::min({qRed(p), qGreen(p), qBlue(p)}) > 140;
        }
        bands += inked && !inBand ? 1 : 0;
        inBand = inked;
    }
    EXPECT_EQ(bands, 2) << "the number and its label";
}

INSTANTIATE_TEST_SUITE_P(Languages, TwoShotsDesktopTest,
                         ::testing::Values(Case{"en", "en", "en_US.UTF-8"}, Case{"ru", "ru", "ru_RU.UTF-8"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
