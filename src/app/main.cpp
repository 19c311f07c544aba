// Tolvan's entry point.
#include "app/AppDelegate.h"
#include "app/AppMailboxPoll.h"
#include "app/TaskbarMenuTarget.h"
#include "app/OpenRouter.h"
#include "app/QuitSignals.h"
#include "app/Shutdown.h"
#include "app/SingleInstance.h"
#include "app/TrayIcon.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "core/Translations.h"
#include "core/Updates.h"
#include "foundation/ProcessTuning.h"
#include "island/ToastPresenter.h"
#include "mailbox/Mailbox.h"
#include "platform/Platform.h"
#include "platform/TextReader.h"
#include "speech/DictationController.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

QByteArray workingFolder()
{
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.constData());
}

QList<QByteArray> arguments(int argc, char** argv)
{
    QList<QByteArray> list;
    for (int i = 1; i < argc; ++i)
        list.append(QByteArray(argv[i]));
    return list;
}

// A launch's folder and arguments. A taskbar menu pick
// ("--taskbar-action=<item>") runs its item and is no link or file; what
// remains goes to the router. A later launch with nothing at all means
// "show yourself".
void handOn(tolvan::AppDelegate& delegate, const QByteArray& folder, QList<QByteArray> args, bool later)
{
    if (later && args.isEmpty()) {
        delegate.reopen();
        return;
    }
    for (qsizetype i = 0; i < args.size();) {
        if (const std::optional<QString> action = tolvan::TaskbarMenuTarget::actionOf(args[i])) {
            delegate.pickTaskbarAction(*action);
            args.removeAt(i);
        } else {
            ++i;
        }
    }
    if (!args.isEmpty())
        delegate.open(tolvan::OpenRouter::urlsFromArguments(args, folder));
}

// The application from its start to its end: its windows, the delegate and
// the event loop. The quit status.
int runApplication(int& argc, char** argv, tolvan::Platform& platform, tolvan::SingleInstance& instance)
{
    QApplication app(argc, argv);
    tolvan::installTranslations(app);
    QApplication::setApplicationName("Tolvan");
    QApplication::setOrganizationName("Tolvan");
    QApplication::setApplicationVersion(TOLVAN_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    tolvan::AppDelegate::handPlatformServices(platform);

    // What is left of the arguments once Qt took its own options.
    const QList<QByteArray> ownArguments = arguments(argc, argv);
    const QByteArray ownFolder = workingFolder();

    // Toasts grow out of the notch, or become bottom cards, from the first one on.
    tolvan::Toast::setPresenter(
        [](const QString& text, double seconds) { tolvan::ToastPresenter::shared().show(text, seconds); });
    // The mailbox client at the service this copy names, and the poll over
    // it, in place before the launch starts the poll. Made before the
    // delegate, so that it outlives the delegate's poller.
    tolvan::Mailbox::configure(tolvan::Mailbox::Config::standard());
    tolvan::AppMailboxPoll mailboxPoll;
    tolvan::MailboxPoll::install(&mailboxPoll);
    tolvan::AppDelegate delegate;
    tolvan::TrayIcon tray(tolvan::Preferences::shared());
    delegate.setTrayIcon(&tray);
    auto& updates = tolvan::Updates::shared();
    tray.setWaiting(updates.waiting().has_value());
    // The speech model loading shows as a ring on the icon.
    tray.setPreparing(delegate.dictation().preparing());
    QObject::connect(&delegate.dictation(), &tolvan::DictationController::preparingChanged, &tray,
                     [&tray, &delegate] { tray.setPreparing(delegate.dictation().preparing()); });
    QObject::connect(&updates, &tolvan::Updates::waitingChanged, &tray,
                     [&tray, &updates] { tray.setWaiting(updates.waiting().has_value()); });

    // Quitting runs the shutdown steps once, whatever asked for it: every
    // request arrives as the application's Quit event, which the shutdown
    // takes in place of Qt's closing of all windows.
    tolvan::Shutdown shutdown([&delegate] { delegate.applicationWillTerminate(); });
    tolvan::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tolvan::QuitSignals::requested, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });

    instance.listen();
    QObject::connect(&instance, &tolvan::SingleInstance::received, &delegate,
                     [&delegate](const QByteArray& folder, const QList<QByteArray>& args) {
                         handOn(delegate, folder, args, true);
                     });

    QTimer::singleShot(0, &delegate, [&delegate, ownArguments, ownFolder] {
        delegate.applicationDidFinishLaunching();
        handOn(delegate, ownFolder, ownArguments, false);
    });

    const int status = app.exec();
    delegate.applicationWillTerminate();
    // The text engines end now, while the statics of their library are
    // still there; a reading under way ends with them as Qt waits for its
    // threads on the way out, and one waiting for an engine to start stops.
    platform.textReader().close();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: each gets its arena under these limits.
    tolvan::ProcessTuning::fixHeapLimits();

    // Qt's glyph cache keeps its limit of 64 px (QT_MAX_CACHED_GLYPH_SIZE is
    // not raised here): above it the FreeType engine keeps glyphs as outlines
    // only, so a raster painter told to draw larger glyphs from the cache
    // gets none and the text is simply missing.

    // One copy per user, decided before anything else starts: a later launch
    // hands its arguments to the running copy and ends without touching the
    // display, the settings or the log.
    std::optional<tolvan::SingleInstance> instance(std::in_place);
    if (!instance->tryLock()) {
        if (tolvan::SingleInstance::send(workingFolder(), arguments(argc, argv)))
            return 0;
        std::fprintf(stderr, "Tolvan is already running but does not answer.\n");
        return 1;
    }

    // The platform family is chosen before Qt starts. Where no display at all
    // answers, Qt's desktop plugins would abort the program; it runs on the
    // offscreen plugin instead and its log says what it cannot do.
    tolvan::Platform& platform = tolvan::Platform::shared();
    if (!platform.choice().displayAnswers && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const int status = runApplication(argc, argv, platform, *instance);
    // An engine still starting cannot be stopped, and the statics of its
    // library must not go under it: the program ends here, without them.
    // Everything of the user's is written by now (every store writes
    // through, the shutdown saved what was open), and the log is flushed.
    if (platform.textReader().starting()) {
        instance.reset();
        tolvan::Log::flush();
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
