#pragma once

// What the store tests share: a keyring of their own in a temporary folder,
// restarted into the device keys, and file helpers.
#include "exchange/DeviceKeys.h"
#include "platform/FileKeyring.h"
#include "session/QtPrinters.h"
#include "support/RefusingKeyring.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvan::test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceKeys::shared().restart(m_keyring); }

    QString path(const QString& relative) const { return m_dir.path() + "/" + relative; }

    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    static QJsonObject json(const QString& file)
    {
        return QJsonDocument::fromJson(contents(file)).object();
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // Files in the folder other than the store file itself.
    QStringList asideFiles(const QString& file) const
    {
        const QFileInfo info(file);
        return QDir(info.absolutePath()).entryList({info.fileName() + ".unreadable-*"}, QDir::Files);
    }

    QTemporaryDir m_dir;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    RefusingKeyring m_keyring{m_files};
};

} // namespace tolvan::test
