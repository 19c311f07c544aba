#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace tolvan {

class WindowFocus;

// The dialogs of the program's actions: alerts and file panels. The program
// has one Prompts, whose runners show real dialogs; tests swap the runners
// and answer themselves. Dialogs are application-modal and never block the
// event loop: the answer arrives through a callback. A key that closes every
// modal window (the delete key over an alert) ends them without an answer.
// Main thread only.
class Prompts {
public:
    struct Alert {
        QString message;
        QString informative;
        // The first is the default (Return), the last answers Escape.
        QStringList buttons;
        // Shown under the texts; the dialog takes it over.
        QWidget* accessory = nullptr;
        bool critical = false;
        // Bring this program to the front, with the keyboard, before it shows.
        bool activate = true;
    };
    struct SavePanel {
        QString message;
        QString suggestedName;
        std::optional<QString> startIn;
        bool operator==(const SavePanel&) const = default;
    };
    struct FolderPanel {
        QString message;
        QString prompt;
        std::optional<QString> startIn;
        bool operator==(const FolderPanel&) const = default;
    };

    // `done` gets the index of the button chosen, -1 when the alert ended
    // without an answer.
    using AlertRunner = std::function<void(const Alert& alert, std::function<void(int)> done)>;
    // `done` gets the file or folder chosen, none when cancelled.
    using SaveRunner = std::function<void(const SavePanel& panel, std::function<void(std::optional<QString>)> done)>;
    using FolderRunner
        = std::function<void(const FolderPanel& panel, std::function<void(std::optional<QString>)> done)>;

    Prompts();
    ~Prompts();
    Prompts(const Prompts&) = delete;
    Prompts& operator=(const Prompts&) = delete;

    // The program's one.
    static Prompts& program();

    void alert(const Alert& alert, std::function<void(int)> done);
    void save(const SavePanel& panel, std::function<void(std::optional<QString>)> done);
    void folder(const FolderPanel& panel, std::function<void(std::optional<QString>)> done);

    // An empty runner brings the real dialog back.
    void setAlertRunner(AlertRunner runner);
    void setSaveRunner(SaveRunner runner);
    void setFolderRunner(FolderRunner runner);
    // Where the window manager needs asking to give a window the keyboard;
    // without one, raising and activating is all.
    void setFocus(std::unique_ptr<WindowFocus> focus);

    // Shows the window (restored when it is minimized, moved here from
    // another workspace), raises it and gives it the keyboard, also while
    // another program has it.
    void bringForward(QWidget* window) const;
    // Whether the user still has the window (OnScreen::held, asking the
    // window manager too): then it is brought forward, never replaced.
    bool held(const QWidget* window) const;

    // The real alert on screen now, none when there is none.
    QMessageBox* openAlert() const;

private:
    void realAlert(const Alert& alert, std::function<void(int)> done);

    AlertRunner m_alertRunner;
    SaveRunner m_saveRunner;
    FolderRunner m_folderRunner;
    std::unique_ptr<WindowFocus> m_focus;
    QPointer<QMessageBox> m_alert;
};

} // namespace tolvan
