#pragma once

#include <QMap>
#include <QString>

namespace tolvan {
class SystemFacts;
}

// A few plain facts about this computer and the running copy, cleaned so that
// they are safe to show and to send; the developer-feedback form puts their
// summary into its version line.
//
// Keys, each present only when its value is known and cleans to something:
//   "product"  the device tree's model, else the DMI product name
//   "chip"     the processor's model name
//   "mem"      installed memory in whole GiB
//   "os"       the distribution's pretty name
//   "app"      "<version> (<build>)", the build "?" when unknown
namespace tolvan::Device {

using Facts = QMap<QString, QString>;

// The system whose facts facts() reads: the application hands the
// platform's once at start-up, tests hand their own. Kept by reference.
void setSystem(const SystemFacts& system);

// The facts of this computer, read from the handed system on first use and
// kept for the process; empty (and not kept) while no system was handed.
const Facts& facts();

// The facts as read from `system` for a copy of `version` and `build`.
Facts facts(const SystemFacts& system, const QString& version, const QString& build);

// Product, chip and "<mem> GB", those present, joined by " · "; "" when none.
QString summary();
QString summary(const Facts& facts);

// A value made safe: control and format characters removed, the first 64
// characters kept, blanks and tabs trimmed at both ends.
QString clean(const QString& value);

// Whole GiB of a byte count, rounded down.
QString gibibytes(quint64 bytes);

} // namespace tolvan::Device
