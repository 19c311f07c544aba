#pragma once

// What the settings tests share: a real settings file in a temporary folder,
// a permission watcher over a probe the test answers, and the two palettes
// the pictures are taken in.
#include "core/FakePermissionProbe.h"
#include "support/ManualClock.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "island/LauncherSlots.h"
#include "platform/Trash.h"
#include "settings/SettingsView.h"
#include "support/SettingsPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>

namespace tolvan::test {

class SettingsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    ManualClock clock;
    FakePermissionProbe* probe = nullptr;
    std::unique_ptr<PermissionWatcher> watcher;
    LauncherSlots slotOrder{prefs, clock};
    const Trash trash{};
    int triggerChanges = 0;

    SettingsFixture()
    {
        auto owned = std::make_unique<FakePermissionProbe>();
        probe = owned.get();
        watcher = std::make_unique<PermissionWatcher>(std::move(owned), prefs, clock);
    }

    SettingsView::Sources sources()
    {
        SettingsView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.launcherSlots = &slotOrder;
        s.actions.onTriggerChanged = [this] { ++triggerChanges; };
        s.trash = &trash;
        return s;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The page's content rendered to /tmp/settings-png/<name>.png; every
    // label that does not wrap shows its whole text.
    static void picture(QWidget& widget, const QString& name)
    {
        widget.show();
        settle();
        QImage image(widget.size(), QImage::Format_ARGB32);
        widget.render(&image);
        QDir().mkpath(QStringLiteral("/tmp/settings-png"));
        image.save(QStringLiteral("/tmp/settings-png/") + name + QStringLiteral(".png"));
        for (QLabel* label : widget.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&widget) || label->text().isEmpty())
                continue;
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }

    // The same picture and label checks for a walkthrough page, copied to
    // /tmp/welcome-png/<name>.png as well.
    static void welcomePicture(QWidget& widget, const QString& name)
    {
        picture(widget, name);
        QDir().mkpath(QStringLiteral("/tmp/welcome-png"));
        const QString target = QStringLiteral("/tmp/welcome-png/") + name + QStringLiteral(".png");
        QFile::remove(target);
        QFile::copy(QStringLiteral("/tmp/settings-png/") + name + QStringLiteral(".png"), target);
    }
};

} // namespace tolvan::test
