#pragma once

#include "session/SessionEntry.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace tolvan::bench {

// `count` shots of `bytes` random bytes each ("01.png" …) in `folder`.
inline QList<SessionEntry> writeNoiseShots(const QString& folder, int count, qsizetype bytes)
{
    QDir().mkpath(folder);
    QList<SessionEntry> entries;
    for (int i = 1; i <= count; ++i) {
        QByteArray image(bytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
        SessionEntry entry;
        entry.index = i;
        entry.file = SessionEntry::fileName(i, "png");
        entry.capturedAt = QDateTime::currentDateTimeUtc();
        QFile file(folder + "/" + entry.file);
        file.open(QIODevice::WriteOnly);
        file.write(image);
        entries.append(entry);
    }
    return entries;
}

} // namespace tolvan::bench
