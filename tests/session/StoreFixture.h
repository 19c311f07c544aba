#pragma once

#include "support/ManualClock.h"
#include "LocalZone.h"

#include "core/Preferences.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/XdgPaths.h"
#include "session/SessionStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

namespace tolvan::test {

// A store over real folders: a project in a temporary folder, settings of
// its own, a clock moved by hand and a local zone that is not UTC. Session
// folders and the Trash share the private home's file system.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The home Trash lives under the data folder.
        ASSERT_FALSE(XdgPaths::makePrivateDir(XdgPaths::dataHome()));
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        project = temp.path() + "/shop";
        ASSERT_TRUE(QDir().mkpath(project));
        prefs->selectProject(project);
        root = project + "/.screenshots";
        store = makeStore();
    }

    std::unique_ptr<SessionStore> makeStore()
    {
        auto made = std::make_unique<SessionStore>(*prefs, clock, trash);
        made->setSeriesCounter([this](const QDateTime& day) { counted.append(day); });
        return made;
    }

    SessionStore::Saved save(const QByteArray& bytes = "image", const QString& ext = "webp", SessionEntry entry = {})
    {
        const auto saved = store->addImage(bytes, ext, std::move(entry));
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().caseName().toStdString());
        return saved.value_or(SessionStore::Saved{});
    }

    void wait(double seconds) { clock.advance(std::chrono::milliseconds(qint64(seconds * 1000))); }

    // The folder names in a root (real folders only), sorted.
    static QStringList folders(const QString& root)
    {
        QStringList names;
        for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            if (FileSystem::isRealFolder(root + "/" + name))
                names.append(name);
        return names;
    }

    static QString latest(const QString& root) { return FileSystem::readLink(root + "/latest").value_or("<none>"); }

    static void put(const QString& path, const QByteArray& bytes = {})
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    static QByteArray content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Writes the agent's read mark, dated `at`.
    static void markRead(const QString& folder, const QDateTime& at, const QByteArray& text = {})
    {
        put(folder + "/.read", text);
        ASSERT_TRUE(FileSystem::setModified(folder + "/.read", at));
    }

    // Whether the item once at `path` is in the home Trash: an info record
    // naming it and the item itself under the name the record has.
    static bool inTrash(const QString& path)
    {
        const QString trash = XdgPaths::dataHome() + "/Trash";
        const QByteArray line = "Path=" + QUrl::toPercentEncoding(path, "/");
        for (const QFileInfo& info : QDir(trash + "/info").entryInfoList({"*.trashinfo"}, QDir::Files)) {
            if (content(info.filePath()).split('\n').contains(line))
                return existsAny(trash + "/files/" + info.completeBaseName());
        }
        return false;
    }

    static bool existsAny(const QString& path) { return QFileInfo(path).exists() || FileSystem::isSymlink(path); }

    LocalZone zone; // before anything formats a local time
    QTemporaryDir temp;
    ManualClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC)};
    const Trash trash{};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SessionStore> store;
    QString project;
    QString root;
    QList<QDateTime> counted;
};

} // namespace tolvan::test
