#pragma once

#include <QString>

#include <optional>

namespace tolvan {

class Preferences;
class SessionStore;

// A note typed without a screenshot (the note key's bar). It goes where the
// settings send it: the clipboard for a chat or for a clipboard delivery,
// else into the session the next shot joins, with the application that was
// in front. The words are the user's: a save that fails leaves them on the
// clipboard. Main thread.
class StandaloneNote {
public:
    StandaloneNote(SessionStore& sessions, const Preferences& prefs);

    // Saves or copies the note and tells the user where it went.
    void save(const QString& text, const std::optional<QString>& app) const;

private:
    SessionStore& m_sessions;
    const Preferences& m_prefs;
};

} // namespace tolvan
