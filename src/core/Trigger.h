#pragma once

#include "core/ModifierKey.h"

#include <QString>

namespace tolvan {

// A screenshot-key gesture: one or two clean taps of one modifier key.
// Not stored as such: the settings keep the key and a double-tap flag.
struct Trigger {
    enum class Taps { doubleTap, singleTap };

    Taps taps = Taps::doubleTap;
    ModifierKey key = ModifierKey::rightCommand;

    static Trigger doubleTap(ModifierKey key) { return {Taps::doubleTap, key}; }
    static Trigger singleTap(ModifierKey key) { return {Taps::singleTap, key}; }

    bool isDoubleTap() const { return taps == Taps::doubleTap; }

    // "doubleTap(rightCommand)" or "singleTap(leftOption)": for log lines
    // and the start-up report, never translated.
    QString logName() const;
    // The key as people read it, " ×2" after it for a double tap.
    QString shownName() const;

    bool operator==(const Trigger&) const = default;
};

} // namespace tolvan
