#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

namespace tolvan {
class PermissionProbe;
}

// The capture self-test: one test shot taken in independent ways — over the
// X protocol as the capture backend does (plain and through shared memory)
// and with the X tools' own "xwd" — with what happened at each step written
// to the log. It shows nothing; the settings' About page offers it and then
// opens the log.
namespace tolvan::CaptureDiagnostics {

struct Options {
    // Whether the screen may be read now; asked on the calling thread
    // before anything else. None: a probe from the handed maker is asked.
    std::function<bool()> preflight;
    // The dump tool, looked up on PATH unless it names a file.
    QString xwd = QStringLiteral("xwd");
};

// How the probe run() asks when no preflight is given is made: the program
// hands the platform's once at start-up, tests hand their own. Without one
// the screen counts as not readable.
void setPermissionProbeMaker(std::function<std::unique_ptr<PermissionProbe>()> make);

// The lines a run collects, in order, without the "diagnostics: " prefix.
// Blocking; any thread but the main one.
QStringList collect(bool preflight, const QString& xwd);

// Runs the test off the main thread, then logs every line, in order, as
// "diagnostics: <line>" (info, capture). Never fails. The temporary dump
// file is removed in every case.
QFuture<void> run(const Options& options = {});

} // namespace tolvan::CaptureDiagnostics
