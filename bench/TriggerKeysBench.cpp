// The trigger keys' hot paths.
//
//   RawEventToCallback   the bytes of an XI2 raw key release as read from
//                        the X connection → decode → state machine → the
//                        queued fire callback running (goal ≤ 1 ms);
//                        counters median_us and p99_us. Needs no desktop.
//   XTestPressToCallback a single tap typed with XTest on the desktop →
//                        the fire callback, through the real connection.
//   IdleWakeups          both monitors and the note key listening while
//                        nothing is typed for 10 s: the growth of the
//                        voluntary context switches of every thread but
//                        the measuring one (goal 0); counter wakeups.
// The last two need a desktop (DISPLAY) and skip without one.
#include "ThreadSwitches.h"
#include "platform/GlobalKeys.h"
#include "platform/Platform.h"
#include "capture/HotKey.h"
#include "capture/TriggerMonitor.h"
#include "platform/X11RawKeyDecoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvan;

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// A keymap with Super_R on keycode 134 in Mod4, as on a pc105 keyboard.
X11Keymap benchKeymap()
{
    constexpr quint8 first = 8;
    QList<quint32> keysyms(256 - first, 0);
    keysyms[134 - first] = KeySym::superR;
    QList<quint8> modifiers(8, 0);
    modifiers[6] = 134;
    return X11Keymap(first, 1, keysyms, 1, modifiers);
}

void RawEventToCallback(benchmark::State& state)
{
    constexpr quint8 opcode = 131;
    X11RawKeyDecoder decoder(opcode);
    decoder.setKeymap(benchKeymap());
    const QByteArray press = X11RawKeyDecoder::rawKeyEvent(opcode, 134, true);
    const QByteArray release = X11RawKeyDecoder::rawKeyEvent(opcode, 134, false);

    TriggerMonitor monitor([] { return tolvan::Platform::shared().globalKeys(); });
    Clock::time_point called;
    bool fired = false;
    {
        // Armed without a desktop: start() keeps the callback when it cannot
        // listen, and events are fed by hand below.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        monitor.start(Trigger::singleTap(ModifierKey::rightCommand), [&](bool) {
            called = Clock::now();
            fired = true;
        });
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
    }

    std::vector<double> samples;
    for (auto _ : state) {
        if (std::optional<KeyEvent> event = decoder.decode(press.constData()))
            monitor.handle(*event);
        fired = false;
        const Clock::time_point start = Clock::now();
        if (std::optional<KeyEvent> event = decoder.decode(release.constData()))
            monitor.handle(*event);
        while (!fired)
            QCoreApplication::processEvents();
        const double us = micros(called - start);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    report(state, samples);
}
BENCHMARK(RawEventToCallback)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The test's own X connection that types with XTest.
struct Typist {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    quint8 superR = 0;

    Typist()
    {
        if (xcb_connection_has_error(c))
            return;
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, KeySym::superR)) {
            superR = codes[0];
            std::free(codes);
        }
        xcb_key_symbols_free(syms);
    }
    ~Typist() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c) && superR; }
    void tap()
    {
        xcb_test_fake_input(c, XCB_KEY_PRESS, superR, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, superR, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
};

void XTestPressToCallback(benchmark::State& state)
{
    Typist typist;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !typist.ok()) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return;
    }
    TriggerMonitor monitor([] { return tolvan::Platform::shared().globalKeys(); });
    QEventLoop loop;
    Clock::time_point called;
    if (!monitor.start(Trigger::singleTap(ModifierKey::rightCommand), [&](bool) {
            called = Clock::now();
            loop.quit();
        })) {
        state.SkipWithError("no XInput 2.2 key events on this desktop");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        typist.tap();
        loop.exec();
        const double us = micros(called - start);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    report(state, samples);
}
BENCHMARK(XTestPressToCallback)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// Voluntary context switches of every thread of this process but `except`.
long long voluntarySwitches(pid_t except)
{
    return bench::voluntarySwitches([except](qint64 task) { return task != except; });
}

void IdleWakeups(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return;
    }
    TriggerMonitor trigger([] { return tolvan::Platform::shared().globalKeys(); });
    TriggerMonitor deleteKey([] { return tolvan::Platform::shared().globalKeys(); });
    HotKey note([] { return tolvan::Platform::shared().globalKeys(); });
    if (!trigger.start(Trigger::doubleTap(ModifierKey::rightCommand), [](bool) {})
        || !deleteKey.start(Trigger::doubleTap(ModifierKey::rightOption), [](bool) {})
        || !note.registerKey(HotKey::Choice::optionCommandN, [] {})) {
        state.SkipWithError("the key monitors or the note key could not start");
        return;
    }
    const int seconds = qEnvironmentVariableIntValue("TOLVAN_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TOLVAN_IDLE_SECONDS")
                            : 10;
    for (auto _ : state) {
        // The main thread sleeps in its event loop; another thread counts
        // the others' wake-ups and then ends the loop.
        QEventLoop loop;
        long long growth = 0;
        std::thread counter([&] {
            const pid_t self = pid_t(gettid());
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the loop settles
            const long long before = voluntarySwitches(self);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            growth = voluntarySwitches(self) - before;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        counter.join();
        state.counters["wakeups"] = double(growth);
        state.counters["idle_s"] = seconds;
    }
}
BENCHMARK(IdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
