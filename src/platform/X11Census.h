#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

// How many screens and shown windows the X display has, counted over a
// connection of the caller's own (opened and closed here). For the capture
// self-test; any thread.
namespace tolvan::X11Census {

struct Counts {
    int displays = 0; // the display's screens
    int windows = 0;  // viewable children of their root windows
    bool operator==(const Counts&) const = default;
};

// `display` empty: the one $DISPLAY names. The error text says what failed.
std::expected<Counts, QString> take(const QByteArray& display = {});

} // namespace tolvan::X11Census
