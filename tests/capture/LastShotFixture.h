#pragma once

// A capture service whose note bar the test drives, and the toasts it shows.
#include "ShotFixture.h"

#include "capture/ShotNoteBar.h"
#include "core/Toast.h"
#include "platform/XdgPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QUrl>

namespace tolvan::test {


// The note bar's window lives above this layer; the service sees it only
// through this seam, so the test stands in for the user typing.
struct RecordingBar : ShotNoteBar {
    void show(const QRectF& area, const std::optional<QString>& key,
              std::function<void(const QString&)> commit) override
    {
        shownNear = area;
        keyName = key;
        onCommit = std::move(commit);
        shown = true;
    }
    void dismiss(bool commit, bool flush) override
    {
        dismissals.append({commit, flush});
        shown = false;
    }
    bool isShown() const override { return shown; }
    void tapped() override {}

    std::optional<QRectF> shownNear;
    std::optional<QString> keyName;
    std::function<void(const QString&)> onCommit;
    QList<std::pair<bool, bool>> dismissals;
    bool shown = false;
};

struct Toasts {
    Toasts()
    {
        Toast::setPresenter([this](const QString& text, double seconds) { shown.append({text, seconds}); });
    }
    ~Toasts() { Toast::setPresenter({}); }
    QStringList texts() const
    {
        QStringList all;
        for (const auto& [text, seconds] : shown)
            all.append(text);
        return all;
    }
    QList<std::pair<QString, double>> shown;
};

inline bool inTrash(const QString& path)
{
    const QString trash = XdgPaths::dataHome() + "/Trash";
    const QByteArray line = "Path=" + QUrl::toPercentEncoding(path, "/");
    QDirIterator it(trash + "/info", {"*.trashinfo"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line))
            return true;
    }
    return false;
}

class LastShotFixture : public ShotFixture {
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        service->setNoteBarMaker([this] {
            auto made = std::make_unique<RecordingBar>();
            bar = made.get();
            return made;
        });
        service->noteBar();
    }

    RecordingBar* bar = nullptr;
};

} // namespace tolvan::test
