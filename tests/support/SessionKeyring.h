#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace tolvan::test {

// The desktop session's gnome-keyring as a user meets it after a fresh
// login: its login collection locked, and unlock prompts the user dismisses.
namespace SessionKeyring {

// The password tests/support/desktop-session gives the login keyring.
inline constexpr const char* password = "tolvan-test";

// The collection the "default" alias names; empty when none answers.
QString defaultCollection();
bool isLocked();
// Locks the default collection without asking anybody.
bool lock();
// Unlocks it with the password, without a prompt (the daemon's own
// interface for that), as the session's start did.
bool unlock(const QByteArray& secret = password);

} // namespace SessionKeyring

// While it lives, closes every window the keyring's prompter (gcr-prompter)
// puts up, as a user who dismisses the unlock prompt would; from a thread of
// its own, so that it acts while the program waits for the keyring. Made
// to leave them, it only counts them.
class PromptDismisser {
public:
    enum class Answer { dismiss, leave };

    explicit PromptDismisser(Answer answer = Answer::dismiss);
    ~PromptDismisser();
    PromptDismisser(const PromptDismisser&) = delete;
    PromptDismisser& operator=(const PromptDismisser&) = delete;

    // Prompts closed so far (counted, when left).
    int dismissed() const { return m_dismissed; }
    // Prompter windows on the screen now.
    int showing() const { return m_showing; }

private:
    void run();

    const Answer m_answer;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_showing = 0;
    std::atomic<int> m_dismissed = 0;
    std::thread m_thread;
};

} // namespace tolvan::test
