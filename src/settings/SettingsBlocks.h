#pragma once

#include "core/Preferences.h"

#include <QPalette>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace tolvan {

class Toggle;

namespace SettingsBlocks {

// A switch over one stored setting: it writes at once (then calls `after`,
// if given) and shows what the store holds when `setting` changes elsewhere.
Toggle* storedSwitch(Preferences& prefs, Preferences::Setting setting, bool (Preferences::*read)() const,
                     void (Preferences::*write)(const bool&), std::function<void()> after = {});

// A word after a check circle, both in green: a thing done or granted.
QWidget* doneMark(const QString& text);

// The rounded card behind a settings block, drawn just inside `widget`:
// `fill` under a 1-px outline of the text colour at `edgeAlpha`. Leaves the
// painter antialiased for what the caller draws on top.
void paintCard(QPainter& painter, const QWidget& widget, qreal radius, QPalette::ColorRole fill, float edgeAlpha);

// Takes away a widget the page no longer shows. It may be, or hold, the
// control whose signal led here, so it is hidden and unparented now and
// deleted once that signal has returned, or with the page it left when that
// goes first. Null is allowed.
void discard(QWidget* widget);

} // namespace SettingsBlocks

} // namespace tolvan
