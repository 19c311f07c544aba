#include "app/QuitSignals.h"

#include "core/Log.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvan {

namespace {

int pipeEnds[2] = {-1, -1};
constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (pipeEnds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        Log::write(Log::Level::error, Log::Category::app, QStringLiteral("signals: no pipe, quit signals not handled"));
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Once a quit signal came the program is ending: the rest of its
    // teardown runs without the pipe, and a second signal (a session
    // manager's repeat, an impatient kill) must not cut it short with the
    // signal's own status. Otherwise each signal gets its default back.
    struct sigaction action{};
    action.sa_handler = m_received ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

void QuitSignals::readPipe()
{
    char bytes[16];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            m_received = true;
            emit requested(int(bytes[i]));
        }
    }
}

} // namespace tolvan
