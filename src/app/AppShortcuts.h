#pragma once

#include <QObject>

#include <functional>

namespace tolvan {

// The program's own shortcuts in every window of it: Ctrl+, opens the
// settings. A window that has a shortcut of its own for the same keys keeps
// it (the menu panel closes itself first). Lives as long as it is installed.
class AppShortcuts : public QObject {
    Q_OBJECT

public:
    explicit AppShortcuts(std::function<void()> showSettings, QObject* parent = nullptr);
    ~AppShortcuts() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_showSettings;
};

} // namespace tolvan
