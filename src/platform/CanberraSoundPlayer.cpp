#include "platform/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvan {

SoundPlayer::~SoundPlayer() = default;

// canberra may tell the end of one sound twice: its ALSA driver's player
// thread checks, without a lock, that the sound is still wanted and then
// calls back, while destroying (or cancelling) marks every sound that has
// not called back yet as ended and calls back for it at once. A sound that
// ends as the context goes is told from both threads. So a callback carries
// nothing it owns: it names its sound by id, and the first word for an id
// takes the caller's wish out of this table; any later word finds nothing.
struct CanberraSoundPlayer::Context {
    ca_context* handle = nullptr;
    // Never held while calling into canberra: canberra calls back from its
    // own threads, and from inside its own calls.
    std::mutex lock;
    std::unordered_map<uint32_t, std::function<void(bool)>> waiting;

    std::function<void(bool)> take(uint32_t id)
    {
        std::lock_guard guard(lock);
        const auto it = waiting.find(id);
        if (it == waiting.end())
            return {};
        std::function<void(bool)> finished = std::move(it->second);
        waiting.erase(it);
        return finished;
    }
};

namespace {

void onCanberraFinished(ca_context*, uint32_t id, int error, void* data)
{
    if (const auto finished = static_cast<CanberraSoundPlayer::Context*>(data)->take(id))
        finished(error == CA_SUCCESS);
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
    if (!m_context)
        return;
    // Destroying the context ends its sounds and returns once every
    // callback has run; none comes after.
    ca_context_destroy(m_context->handle);
    // A sound that ended inside the play call itself may never be told (the
    // PulseAudio driver drops the callback then): its caller hears now.
    for (auto& waiting : m_context->waiting)
        waiting.second(false);
    delete m_context;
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
            m_context = new Context;
            m_context->handle = handle;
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
    const uint32_t id = m_nextId++;
    const bool told = bool(finished);
    if (told) {
        // In the table before the sound starts: it may end before the play
        // call returns.
        std::lock_guard waiting(m_context->lock);
        m_context->waiting.emplace(id, std::move(finished));
    }
    const int result = ca_context_play_full(m_context->handle, id, props, told ? onCanberraFinished : nullptr,
                                            told ? m_context : nullptr);
    ca_proplist_destroy(props);
    if (result != CA_SUCCESS) {
        // Not started: no word comes, and the caller learns it from false.
        m_context->take(id);
        return false;
    }
    return true;
}

} // namespace tolvan
