#pragma once

// A selection overlay on the offscreen screen with its own settings, time
// limits the test chooses, a voice the test drives and helpers that press,
// drag and type as the user does.
#include "core/Preferences.h"
#include "support/OverlayDesktopOf.h"
#include "overlay/OverlayPanel.h"
#include "speech/OverlayVoice.h"
#include "overlay/SelectionOverlayController.h"
#include "overlay/SelectionView.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPromise>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace tolvan::test {

// A dictation controller that records what the overlay asks of it.
class FakeVoice : public OverlayVoice {
public:
    bool isAvailable() const override { return available; }
    VoiceStatus availability() const override { return available ? VoiceStatus::Kind::idle : VoiceStatus::Kind::off; }
    void start(Target t, Deliver d, OnStatus s) override
    {
        onStatus = std::move(s);
        start(std::move(t), std::move(d));
    }
    void start(Target t, Deliver d) override
    {
        ++starts;
        target = std::move(t);
        deliver = std::move(d);
        microphone = true;
    }
    bool isDelivering() const override { return bool(deliver); }
    bool isMicrophoneOpen() const override { return microphone; }
    void pause() override { microphone = false; }
    void openMicrophone() override { microphone = true; }
    QFuture<void> stop(bool flush) override
    {
        stops.append(flush);
        microphone = false;
        if (!flush) {
            deliver = nullptr;
            return QtFuture::makeReadyFuture();
        }
        flushing = std::make_unique<QPromise<void>>();
        flushing->start();
        return flushing->future();
    }
    // The last phrase arrived: the flush ends.
    void endFlush()
    {
        deliver = nullptr;
        flushing->finish();
    }
    void adoptPending(const QUuid& area) override { adopted.append(area); }
    void restart(const QUuid& area) override { restarted.append(area); }

    bool available = true;
    bool microphone = false;
    int starts = 0;
    QList<bool> stops;
    QList<QUuid> adopted, restarted;
    Target target;
    Deliver deliver;
    OnStatus onStatus;
    std::unique_ptr<QPromise<void>> flushing;
};

class OverlayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        frozen = QImage(screen->geometry().size() * screen->devicePixelRatio(), QImage::Format_RGB32);
        frozen.fill(QColor(200, 200, 200));
    }

    // Opens an overlay; the future resolves when it closes.
    QFuture<QList<SelectedRegion>> open(bool multiRegion = true, OverlayTimings timings = quick(),
                                        std::optional<QFuture<QList<TextTokens::FrameWord>>> words = {})
    {
        overlay = std::make_unique<SelectionOverlayController>(test::overlayDesktop(), voice.get(), prefs.get(), timings);
        QFuture<QList<SelectedRegion>> future =
            overlay->run(screen, frozen, ImageBudget{}, multiRegion, nullptr, std::move(words));
        view = overlay->view();
        panel = overlay->panel();
        return future;
    }

    static OverlayTimings quick()
    {
        OverlayTimings t;
        t.fade = std::chrono::milliseconds(0);
        return t;
    }

    static void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }
    // A drag with the left button held, in a few steps.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (int i = 1; i <= 4; ++i)
            mouse(view, QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(view, QEvent::MouseButtonPress, at, button, button);
        mouse(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // A key typed into the overlay's window, as the platform delivers it.
    bool key(int code, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(panel->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(panel->windowHandle(), &release);
        return press.isAccepted();
    }

    static QList<SelectedRegion> result(QFuture<QList<SelectedRegion>>& future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.isFinished() && future.resultCount() ? future.result() : QList<SelectedRegion>{};
    }

    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FakeVoice> voice;
    QScreen* screen = nullptr;
    QImage frozen;
    std::unique_ptr<SelectionOverlayController> overlay;
    QPointer<SelectionView> view;
    QPointer<OverlayPanel> panel;
};

} // namespace tolvan::test
