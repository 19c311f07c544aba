// The menu's rebuild after the session store announces a change, with a
// 50-entry session as the current one: the content reads the session from
// disk and updates its rows in place. Beside it, for scale, what the rebuild
// cannot avoid: decoding that session.json and the agent's .read mark.
#include "core/Clock.h"
#include "core/Preferences.h"
#include "menu/MenuActions.h"
#include "menu/MenuBarContent.h"
#include "session/ReadMark.h"
#include "session/Session.h"
#include "session/SessionStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

// Nothing the menu asks for is carried out here.
class IdleActions final : public MenuActions {
public:
    void setMode(AppMode) override {}
    void showSettings() override {}
    void showWelcome(const std::optional<QString>&) override {}
    void showDeveloperFeedback() override {}
    void checkForUpdates() override {}
    void showInbox() override {}
    void showMyEdits() override {}
    void addEarlierShots() override {}
    void relaunch() override {}
    void quit() override {}
    void capture() override {}
    void capturePage() override {}
    void startPageReview() override {}
    void note() override {}
    void pinArea() override {}
    void unpinArea() override {}
    void chooseProject() override {}
    void moveLastSessionToChosenFolder() override {}
    void addInvite() override {}
    void showSendWindow() override {}
};

struct Fixture {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    SessionStore store{prefs, Clock::system()};
    QString folder;

    Fixture()
    {
        const QString project = dir.filePath(QStringLiteral("shop"));
        QDir().mkpath(project);
        prefs.selectProject(project);
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        for (int i = 0; i < 50; ++i) {
            (void)store.nextIndex();
            SessionEntry entry;
            entry.note = QStringLiteral("Make the button bigger and move it next to the total.");
            const auto saved = store.addImage(png, QStringLiteral("png"), entry);
            if (saved)
                folder = saved->directory;
            store.endShot();
        }
        QFile read(folder + QStringLiteral("/.read"));
        if (read.open(QIODevice::WriteOnly))
            read.write("image 40\nnote 3\n");
    }
};

void MenuRebuild(benchmark::State& state)
{
    Fixture f;
    IdleActions actions;
    MenuSources sources;
    sources.preferences = &f.prefs;
    sources.sessions = &f.store;
    MenuBarContent content(sources, actions);
    content.show();
    QCoreApplication::processEvents();
    if (!content.content().find(MenuRow::sessionCard)) {
        state.SkipWithError("the session did not show");
        return;
    }
    for (auto _ : state) {
        const int before = content.rebuildCount();
        emit f.store.changed();
        while (content.rebuildCount() == before)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(MenuRebuild)->Unit(benchmark::kMillisecond);

void SessionJsonDecode(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Session::load(f.folder));
        benchmark::DoNotOptimize(ReadMark::load(f.folder));
    }
}
BENCHMARK(SessionJsonDecode)->Unit(benchmark::kMillisecond);

} // namespace
