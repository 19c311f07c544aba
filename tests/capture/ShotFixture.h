#pragma once

// A capture service over real settings, sessions and statistics in a
// temporary folder, with a backend and an overlay the test scripts.
#include "capture/CaptureBackend.h"
#include "capture/ScreenshotService.h"
#include "capture/SelectionOverlay.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/XdgPaths.h"
#include "session/Session.h"
#include "stats/StatsStore.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tolvan::test {

// An overlay that waits until the test (or the service) closes it.
class ScriptedOverlay : public SelectionOverlay {
public:
    QFuture<QList<SelectedRegion>> run(QScreen*, const QImage&, const ImageBudget&, bool, DictationController*,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>>) override
    {
        promise.start();
        return promise.future();
    }
    void cancel(CloseReason reason) override
    {
        reasons.append(reason);
        // A retrigger keeps what was drawn; every other reason drops it.
        close(reason == CloseReason::retrigger ? drawn : QList<SelectedRegion>{});
    }
    void toggleMicrophone() override { ++taps; }
    void close(const QList<SelectedRegion>& areas)
    {
        if (closed)
            return;
        closed = true;
        promise.addResult(areas);
        promise.finish();
    }

    QPromise<QList<SelectedRegion>> promise;
    QList<SelectedRegion> drawn;
    QList<CloseReason> reasons;
    int taps = 0;
    bool closed = false;
};

// A backend that freezes a picture the test painted: for an interactive
// request it runs the scripted overlay, otherwise it returns `areas`.
class ScriptedBackend : public CaptureBackend {
public:
    QFuture<Outcome> capture(const CaptureRequest& request, bool multiRegion) override
    {
        ++calls;
        lastMultiRegion = multiRegion;
        if (failure)
            return QtFuture::makeReadyFuture<Outcome>(std::unexpected(*failure));
        if (request.kind != CaptureRequest::Kind::interactive)
            return QtFuture::makeReadyFuture<Outcome>(make(areas));
        overlay = std::make_unique<ScriptedOverlay>();
        return overlay->run(nullptr, frozen, {}, multiRegion, nullptr, std::nullopt)
            .then([this](const QList<SelectedRegion>& chosen) { return make(chosen); });
    }
    SelectionOverlay* activeOverlay() const override
    {
        return overlay && !overlay->closed ? overlay.get() : nullptr;
    }

    Outcome make(const QList<SelectedRegion>& chosen) const
    {
        if (chosen.isEmpty())
            return std::optional<Captured>();
        Captured captured;
        captured.regions = X11CaptureBackend::cut(chosen, frozen, QRectF(QPointF(0, 0), screen));
        captured.frozen = frozen;
        captured.screenSize = screen;
        captured.scale = frozen.width() / screen.width();
        for (Captured::Region& region : captured.regions)
            region.context = CaptureContext{QStringLiteral("Editor"), QStringLiteral("main.cpp"), captured.scale, {}, {}};
        captured.scanStop = [stops = scanStops] { ++*stops; };
        return captured;
    }

    // 400×300 pixels of a 200×150-point screen: blue, a white square at 40,40.
    static QImage picture()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(20, 40, 200));
        QPainter(&image).fillRect(QRect(40, 40, 80, 80), Qt::white);
        return image;
    }

    QImage frozen = picture();
    QSizeF screen{200, 150};
    QList<SelectedRegion> areas;
    std::optional<Error> failure;
    std::unique_ptr<ScriptedOverlay> overlay;
    int calls = 0;
    bool lastMultiRegion = false;
    // How often a capture's secret reading was told to stop.
    std::shared_ptr<int> scanStops = std::make_shared<int>(0);
};

inline SelectedRegion area(const QRectF& rect, const QString& note = {})
{
    SelectedRegion region;
    region.rect = rect;
    region.note = note;
    return region;
}

class ShotFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Review drafts live in the support folder the whole test program
        // shares, and a draft has no idle limit: start each test clean.
        ASSERT_TRUE(QDir(XdgPaths::supportDir() + "/Review").removeRecursively());
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setSaveDirectoryPath(root());
        prefs->setCopyToClipboard(false);
        stats = std::make_unique<StatsStore>(temp.path() + "/Stats.json", [] { return QDateTime::currentDateTime(); });
        auto scripted = std::make_unique<ScriptedBackend>();
        backend = scripted.get();
        service = std::make_unique<ScreenshotService>(std::move(scripted), prefs.get());
        service->setPreflight([this] { return allowed; });
        service->setShotCounter([this](qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets) {
            stats->addShot(areas, tokensSaved, seconds, secrets);
        });
    }

    QString root() const { return temp.path() + "/shots"; }

    // Runs one request to its end.
    void shoot(const CaptureRequest& request)
    {
        service->capture(request);
        ASSERT_TRUE(service->isCapturing());
        ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));
    }

    // Runs a save to its answer.
    std::expected<void, ScreenshotService::Failure> saveNow(const Captured& capture, bool alongPage)
    {
        QFuture<std::expected<void, ScreenshotService::Failure>> answer =
            service->save(capture, std::chrono::steady_clock::now(), alongPage);
        if (!waitUntil([&] { return answer.isFinished(); }, 30000) || answer.resultCount() == 0)
            return std::unexpected(ScreenshotService::Failure{QStringLiteral("no answer"), {}});
        return answer.result();
    }

    // The session of the last shot, read back from disk.
    Session lastSession() const
    {
        const std::optional<Session> session = Session::load(service->sessions().currentDirectory());
        return session.value_or(Session{});
    }

    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<StatsStore> stats;
    ScriptedBackend* backend = nullptr;
    std::unique_ptr<ScreenshotService> service;
    bool allowed = true;
};

} // namespace tolvan::test
