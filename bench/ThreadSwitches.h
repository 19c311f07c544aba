#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Wake-ups counted by the kernel: the voluntary context switches of this
// process's threads, read from /proc/self/task/<tid>/status.
namespace tolvan::bench {

// The switches summed over the threads whose id `counted(tid)` accepts.
template <typename Filter>
qint64 voluntarySwitches(Filter counted)
{
    qint64 sum = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!counted(task.toLongLong()))
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(24).trimmed().toLongLong();
    }
    return sum;
}

// Of every thread.
inline qint64 voluntarySwitches()
{
    return voluntarySwitches([](qint64) { return true; });
}

} // namespace tolvan::bench
