// The walkthrough's permissions and speech-model pages: they show what the
// permission watcher and the dictation controller publish and forward the
// user's presses to them.
#include "core/ModifierKey.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Trigger.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsRow.h"
#include "settings/WelcomeCard.h"
#include "settings/WelcomePages.h"
#include "settings/WelcomePermissionRow.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"
#include "speech/DictationController.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvan::welcome {

namespace {

// Zero margins and 14 px between blocks, the spacing every page in this file uses.
QVBoxLayout* column(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return layout;
}

// Muted, wrapped text at whatever pixel size the caller passes.
QLabel* secondary(const QString& text, int pixels)
{
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The screen permission's note that it takes effect only after a restart,
// with the button that restarts.
QWidget* restartBanner(WelcomeView& view)
{
    // Added only when screen capture is allowed but not yet in effect. The button calls the view's
    // relaunch action if one is wired and otherwise does nothing.
    auto* banner = new QWidget;
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(Symbols::glyph(Symbols::named("arrow.clockwise"), 14, QColor(255, 149, 0))));
    row->addWidget(icon);
    QLabel* text = secondary(
        QCoreApplication::translate("WelcomePages", "Allowed. The system applies screen capture only after a restart."), 12);
    row->addWidget(text, 1);
    auto* restart = new QPushButton(QCoreApplication::translate("WelcomePages", "Restart Tolvan"));
    QObject::connect(restart, &QPushButton::clicked, &view, [&view] {
        if (view.actions().onRelaunch)
            view.actions().onRelaunch();
    });
    row->addWidget(restart);
    return banner;
}

// Picks the speech model row's control from the model state read once at build time. Downloading
// shows a bar and a percentage; missing and failed show Download or Retry. Ready falls through to
// a busy bar while the controller prepares, and otherwise a Ready mark.
QWidget* modelControl(DictationController& dictation)
{
    using Kind = DictationController::ModelState::Kind;
    const DictationController::ModelState state = dictation.modelState();
    // A guarded pointer: a button that outlives the controller does nothing instead of calling
    // into a destroyed object.
    QPointer<DictationController> weak(&dictation);
    const auto download = [weak] {
        if (weak)
            weak->downloadModel();
    };
    switch (state.kind) {
    case Kind::downloading: {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* bar = new QProgressBar;
        // Steps of 0.1 %. The fraction is clamped, then truncated: 0.4567 gives 456, and anything
        // above 1 fills the bar.
        bar->setRange(0, 1000);
        bar->setValue(int(std::clamp(state.fraction, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        bar->setFixedWidth(90);
        row->addWidget(bar);
        // Truncated: 99.9 % is not yet 100 %.
        auto* percent = new QLabel(QStringLiteral("%1%").arg(int(std::floor(std::clamp(state.fraction, 0.0, 1.0) * 100))));
        percent->setObjectName(QStringLiteral("percent"));
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        digits.setPixelSize(11);
        percent->setFont(digits);
        row->addWidget(percent);
        return box;
    }
    case Kind::missing: {
        auto* button = new QPushButton(QCoreApplication::translate("WelcomePages", "Download"));
        // The button itself is the connection's context, so the connection ends with the button.
        QObject::connect(button, &QPushButton::clicked, button, download);
        return button;
    }
    case Kind::failed: {
        auto* button = new QPushButton(QCoreApplication::translate("WelcomePages", "Retry download"));
        QObject::connect(button, &QPushButton::clicked, button, download);
        return button;
    }
    // Every other kind has returned, so only a ready model reaches the checks below.
    case Kind::ready: break;
    }
    if (dictation.preparing()) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* busy = new QProgressBar;
        // A range of 0 to 0 makes Qt draw an indeterminate busy bar.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(40, 8);
        row->addWidget(busy);
        row->addWidget(new QLabel(QCoreApplication::translate("WelcomePages", "Getting ready…")));
        box->setObjectName(QStringLiteral("preparing"));
        box->setToolTip(QCoreApplication::translate(
            "WelcomePages", "The first time on this computer it takes up to a few minutes. Keep Tolvan open meanwhile."));
        return box;
    }
    QWidget* ready = SettingsBlocks::doneMark(QCoreApplication::translate("WelcomePages", "Ready"));
    ready->setObjectName(QStringLiteral("ready"));
    return ready;
}

} // namespace

// Builds three rows from the watcher's state at build time: the key listener, screen capture and
// the microphone. The restart banner goes between the last two when needed. Without a watcher the
// page is the title alone.
QWidget* permissionsPage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page);
    layout->addWidget(new Title(
        QCoreApplication::translate("WelcomePages", "Permissions"),
        QCoreApplication::translate("WelcomePages", "Tolvan checks these itself every second. When one stays missing, "
                                                    "press its button to see what to do.")));
    PermissionWatcher* watcher = view.permissions();
    if (!watcher) {
        layout->addStretch(1);
        return page;
    }
    // Every row action goes through this guarded pointer, so a press after the watcher is
    // destroyed does nothing.
    const QPointer<PermissionWatcher> weak(watcher);
    const QString allow = QCoreApplication::translate("WelcomePages", "Allow…");
    const QString openSettings = QCoreApplication::translate("WelcomePages", "Open system settings…");
    // Granted only when it works in this process; on X11 that is at once.
    const bool screenGranted = watcher->screenRecording() && !watcher->needsRelaunch();

    QList<QWidget*> rows;
    // Once asked before, the key and screen buttons offer the system settings instead of asking
    // again.
    rows.append(new PermissionRow(
        QCoreApplication::translate("WelcomePages", "Screenshot key"),
        QCoreApplication::translate("WelcomePages",
                                    "Lets Tolvan notice %1. It only listens — it never blocks or records your typing.")
            .arg(prefs.trigger().shownName()),
        watcher->accessibility(), prefs.askedAccessibility() ? openSettings : allow, [weak] {
            if (weak)
                weak->requestAccessibility();
        }));
    rows.append(new PermissionRow(QCoreApplication::translate("WelcomePages", "Screen capture"),
                                  QCoreApplication::translate("WelcomePages", "Required to take screenshots at all."),
                                  screenGranted, prefs.askedScreenRecording() ? openSettings : allow, [weak] {
                                      if (weak)
                                          weak->requestScreenRecording();
                                  }));
    // Allowed but not yet in effect: the screen row above shows a ring and a button, and this
    // banner offers the restart that makes it count.
    if (watcher->screenRecording() && watcher->needsRelaunch())
        rows.append(restartBanner(view));
    // The microphone row always offers Allow…, whether it was asked before or not.
    rows.append(new PermissionRow(
        QCoreApplication::translate("WelcomePages", "Microphone — for voice notes"),
        QCoreApplication::translate("WelcomePages", "Say what is wrong while selecting. Speech is turned into text on "
                                                    "this computer; audio is never saved or sent."),
        watcher->microphone(), allow, [weak] {
            if (weak)
                weak->requestMicrophone();
        }));
    layout->addWidget(new Card(rows));
    layout->addStretch(1);
    return page;
}

// Without a dictation controller only the title shows. Otherwise a card gives the model size and
// modelControl's control. Below it comes either a note that the download goes on in the background
// or, after a failure with a reason, that reason.
QWidget* voicePage(WelcomeView& view)
{
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page);
    layout->addWidget(new Title(
        QCoreApplication::translate("WelcomePages", "Voice"),
        QCoreApplication::translate("WelcomePages",
                                    "Saying what is wrong is faster than typing it. Speech becomes text right on this "
                                    "computer, with no internet and no audio sent anywhere — for that Tolvan needs a "
                                    "speech model.")));
    DictationController* dictation = view.dictation();
    if (!dictation) {
        layout->addStretch(1);
        return page;
    }
    // A whisper.cpp model is used as downloaded: what comes down is what
    // stays on disk.
    const qint64 megabytes = std::llround(double(dictation->engine().downloadSize()) / (1024.0 * 1024.0));
    layout->addWidget(new Card({new SettingsRow(
        QCoreApplication::translate("WelcomePages", "Speech model"),
        QCoreApplication::translate("WelcomePages",
                                    "%1 MB to download, about %2 MB on disk once prepared. You can do it later in "
                                    "Settings → Voice.")
            .arg(megabytes)
            .arg(megabytes),
        modelControl(*dictation))}));
    // The state is read again from the controller, separately from the read inside modelControl.
    if (dictation->modelState().kind == DictationController::ModelState::Kind::downloading) {
        QLabel* note = secondary(
            QCoreApplication::translate("WelcomePages", "You can go on: the download continues in the background."), 12);
        note->setObjectName(QStringLiteral("backgroundNote"));
        layout->addWidget(note);
    } else if (dictation->modelState().kind == DictationController::ModelState::Kind::failed
               && !dictation->modelState().reason.isEmpty()) {
        // Why the download failed, beside the button that tries again.
        QLabel* reason = secondary(dictation->modelState().reason, 12);
        reason->setObjectName(QStringLiteral("downloadFailure"));
        // WindowText instead of the muted role, so the failure reason stands out from the page's
        // other notes.
        reason->setForegroundRole(QPalette::WindowText);
        layout->addWidget(reason);
    }
    layout->addStretch(1);
    return page;
}

} // namespace tolvan::welcome
