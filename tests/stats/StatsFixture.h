#pragma once

#include "stats/StatsStore.h"
#include "support/LocalZone.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace tolvan {

// Readable failures for the store's records.
inline void PrintTo(const StatsStore::Day& day, std::ostream* out)
{
    *out << QJsonDocument(StatsStore::fileJson({{QStringLiteral("day"), day}}, std::nullopt))
                .toJson(QJsonDocument::Compact)
                .toStdString();
}

namespace test {

// A store file in its own temporary folder, local time in Berlin, and a
// "now" the test sets: 2025-03-14 11:00 local unless moved.
class StatsFixture : public ::testing::Test {
protected:
    std::unique_ptr<StatsStore> open()
    {
        return std::make_unique<StatsStore>(path, [this] { return now; });
    }

    // A store over a file holding these days (and mark).
    std::unique_ptr<StatsStore> openWith(const QJsonObject& days, const QString& sentThrough = {})
    {
        QJsonObject root{{QStringLiteral("days"), days}};
        if (!sentThrough.isEmpty())
            root.insert(QStringLiteral("sentThrough"), sentThrough);
        writeFile(path, QJsonDocument(root).toJson());
        return open();
    }

    QJsonObject fileObject() const { return QJsonDocument::fromJson(contents(path)).object(); }

    static QDateTime utc(int year, int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
    }

    LocalZone zone{"Europe/Berlin"};
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Tolvan/Stats.json");
    QDateTime now = utc(2025, 3, 14, 10);
};

} // namespace test
} // namespace tolvan
