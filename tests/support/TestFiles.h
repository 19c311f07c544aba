#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Reading, writing and looking at real files in a test's temporary folder.
namespace tolvan::test {

// The whole file; empty when it cannot be read.
inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's non-empty lines; none when it cannot be read.
inline QStringList nonEmptyLines(const QString& path)
{
    return QString::fromUtf8(contents(path)).split(u'\n', Qt::SkipEmptyParts);
}

// Writes the file whole, making its missing folders; a failure fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size()) << qPrintable(path);
}

// The permission bits (07777) of what the path names, links followed; 0
// when there is nothing to look at.
inline mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace tolvan::test
