#include "platform/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace tolvan {

SoundPlayer::~SoundPlayer() = default;

struct CanberraSoundPlayer::Context {
    ca_context* handle = nullptr;
};

namespace {

// What canberra hands back to its callback: the caller's wish, owned until
// the sound ends.
struct Pending {
    std::function<void(bool)> finished;
};

void onFinished(ca_context*, uint32_t, int error, void* data)
{
    auto* pending = static_cast<Pending*>(data);
    if (pending->finished)
        pending->finished(error == CA_SUCCESS);
    delete pending;
}

// canberra's ALSA driver plays each sound on a thread it does not wait for,
// and destroying a context unloads the driver: a thread still on its way out
// then runs code that is no longer mapped, and the process crashes. Another
// reference to every driver loaded so far keeps them for the rest of the run.
void keepDriversLoaded()
{
    std::vector<std::string> drivers;
    // Collected first: the loader's list is not to be changed while walked.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libcanberra-"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        (void)dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (m_context) {
        // Destroying the context ends its sounds; their callbacks run first.
        ca_context_destroy(m_context->handle);
        delete m_context;
    }
}

bool CanberraSoundPlayer::play(const QString& file, std::function<void(bool played)> finished)
{
    if (!QFileInfo(file).isFile())
        return false;
    std::lock_guard guard(m_lock);
    if (!m_context && !m_failed) {
        ca_context* handle = nullptr;
        if (ca_context_create(&handle) == CA_SUCCESS
            && ca_context_change_props(handle, CA_PROP_APPLICATION_NAME, "Tolvan", CA_PROP_APPLICATION_ID,
                                       "tolvan", nullptr)
                == CA_SUCCESS
            && ca_context_open(handle) == CA_SUCCESS) {
            m_context = new Context{handle};
            keepDriversLoaded();
        } else {
            if (handle)
                ca_context_destroy(handle);
            // No sound output now means none for the rest of the run; asking
            // again at every shot would only repeat the failure.
            m_failed = true;
        }
    }
    if (!m_context)
        return false;

    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return false;
    const QByteArray path = QFile::encodeName(file);
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
    ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Screenshot taken");
    auto* pending = new Pending{std::move(finished)};
    const int result = ca_context_play_full(m_context->handle, m_nextId++, props, onFinished, pending);
    ca_proplist_destroy(props);
    if (result != CA_SUCCESS) {
        delete pending;
        return false;
    }
    return true;
}

} // namespace tolvan
