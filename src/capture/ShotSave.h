#pragma once

#include "capture/Captured.h"
#include "capture/ImagePipeline.h"
#include "capture/ShotStatus.h"
#include "session/SessionStore.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace tolvan {

class ChatCopy;
class LastShotActions;
class Preferences;
class ShotText;

// Writes a shot into the session: its overview parts and areas, each
// encoded for the agent's budget, then the statistics, the clipboard, the
// last result, the history record, the reading of the areas' text and the
// message that tells the user where the shot went. Main thread.
class ShotSave : public QObject {
    Q_OBJECT

public:
    using Failure = ShotStatus::Failure;

    // What the island shows after a shot. The island lies above this layer:
    // the application hands the message on to its HUD.
    struct HudMessage {
        QString title;
        std::optional<QString> detail;
        QImage thumbnail; // null: none
        bool check = false;
        std::optional<QString> lead;
        bool operator==(const HudMessage&) const = default;
    };
    // Shows a message for some seconds; false when the island cannot show
    // it (no notch area, island off).
    using Hud = std::function<bool(const HudMessage& message, double seconds)>;
    // Counts a saved shot in the statistics: its areas, the tokens it saved,
    // the seconds of work it is reckoned to save and the secrets it hid.
    using ShotCounter = std::function<void(qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets)>;

    ShotSave(SessionStore& sessions, Preferences& prefs, ShotStatus& status, ChatCopy& chat, LastShotActions& last,
             ShotText& text, QObject* parent = nullptr);
    ~ShotSave() override;

    void setHud(Hud hud) { m_hud = std::move(hud); }
    // Unset, nothing is counted.
    void setShotCounter(ShotCounter count) { m_countShot = std::move(count); }

    // Its images are prepared on worker threads, all at once, and written in
    // their order as each is ready; the answer comes on the main thread
    // once the shot is saved or has failed.
    QFuture<std::expected<void, Failure>> save(const Captured& captured,
                                               std::chrono::steady_clock::time_point started, bool alongPage);
    // Tells the user where a saved shot went and what it costs.
    void announce(const QList<Captured::Region>& areas, qint64 tokens, bool copied);

    // The area's picture with its marks drawn in, sized for the budget's fit.
    static QImage marked(const Captured::Region& region, const ImageBudget& budget);
    // A project folder's name as the after-shot message leads with it.
    static QString leadText(const QString& projectName);
    // A save's failures in the shot's own words.
    static Failure storeFailure(const SessionStore::Error& error);
    static Failure pipelineFailure(const ImagePipeline::Error& error);

private:
    // One save in progress and its steps.
    struct SaveRun;
    void saveNext(const std::shared_ptr<SaveRun>& run);
    bool saveImage(SaveRun& run);
    void saveCounted(SaveRun& run);
    void saveFinished(SaveRun& run);

    SessionStore& m_sessions;
    Preferences& m_prefs;
    ShotStatus& m_status;
    ChatCopy& m_chat;
    LastShotActions& m_last;
    ShotText& m_text;
    ImagePipeline m_pipeline;
    Hud m_hud;
    ShotCounter m_countShot;
    // The saves waiting on their images, and the threads those images are
    // prepared on (made with the first save).
    QList<std::shared_ptr<SaveRun>> m_saves;
    std::unique_ptr<QThreadPool> m_saveWorkers;
};

} // namespace tolvan
